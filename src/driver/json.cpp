// Writing the JSON objects of --json.
#include "driver/json.hpp"

#include "syntax/message_text.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

// Builds each file's object by appending text to the sink, so the order of calls is the order of
// the members. The constructor opens the object, entries follow, and end() must come last, once.
// Three flags record which parts are already out, letting later steps fill in a skipped form or an
// empty findings list. The differences array is instead built whole as a string, fit to pass to
// member().
std::string_view form_name(Form form) { return form == Form::Text ? "text" : "binary"; }

}  // namespace

JsonFile::JsonFile(ByteSink& out, std::string_view file) : out_(out) {
  std::string head = "{\"file\":";
  append_json_string(head, file);
  out_.write(head);
}

void JsonFile::form(std::optional<Form> form) {
  // The first call wins: add_entry() and close_findings() pass nullopt, which writes null only if
  // no form came earlier.
  if (form_written_) return;
  form_written_ = true;
  std::string text = ",\"form\":";
  if (form) {
    append_json_string(text, form_name(*form));
  } else {
    text.append("null");
  }
  out_.write(text);
}

void JsonFile::add_entry(const Message& message, const Setting* setting) {
  form(std::nullopt);
  // The first entry opens the array, later ones need just a comma. None may come after
  // close_findings(), as nothing reopens it.
  std::string entry = findings_open_ ? "," : ",\"findings\":[";
  findings_open_ = true;
  entry.append("{\"line\":");
  if (message.line != 0) {
    append_decimal(entry, static_cast<long long>(message.line));
  } else {
    entry.append("null");
  }
  entry.append(",\"key\":");
  if (setting != nullptr) {
    append_json_string(entry, setting->key);
  } else {
    entry.append("null");
  }
  entry.append(",\"message\":");
  append_json_string(entry, format(message));
  entry.push_back('}');
  out_.write(entry);
}

void JsonFile::close_findings() {
  form(std::nullopt);
  if (findings_closed_) return;
  findings_closed_ = true;
  out_.write(findings_open_ ? "]" : ",\"findings\":[]");
}

void JsonFile::member(std::string_view name, std::string_view json) {
  close_findings();
  std::string text = ",";
  append_json_string(text, name);
  text.push_back(':');
  // Inserted unescaped, so it must already be valid JSON.
  text.append(json);
  out_.write(text);
}

void JsonFile::end(int status) {
  close_findings();
  std::string text = ",\"status\":";
  append_decimal(text, status);
  text.append("}\n");
  out_.write(text);
}

std::string json_differences(std::span<const RowDifference> rows, const Record& before, const Record& after) {
  std::string out = "[";
  // A row's line without its key, as the canonical text writes it; null
  // where that text leaves the row out.
  const auto value = [&](const std::string& line) {
    if (line.empty()) {
      out.append("null");
      return;
    }
    // Cuts at the first '=' only: "a=b=c" gives "b=c".
    append_json_string(out, std::string_view(line).substr(line.find('=') + 1));
  };
  for (const RowDifference& row : rows) {
    if (out.size() > 1) out.push_back(',');
    out.append("{\"key\":");
    append_json_string(out, key_of(*row.setting, row.row));
    out.append(",\"before\":");
    value(row.before);
    out.append(",\"after\":");
    value(row.after);
    // Equal texts, or two nulls, would show no difference by themselves.
    if (row.before == row.after) {
      out.append(",\"before_stored\":");
      append_json_string(out, stored_entries(before, *row.setting, row.row));
      out.append(",\"after_stored\":");
      append_json_string(out, stored_entries(after, *row.setting, row.row));
    }
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

}  // namespace sysconv
