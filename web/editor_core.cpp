// The converter's core as the browser editor calls it: the setting rows,
// opening a file, the values of the open record, a value set as a line of a
// text form sets it, and the two files a conversion writes. Every answer is
// JSON or bytes; no rule of the text form is known on the page's side.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/check.hpp"
#include "textform/codec.hpp"
#include "textform/document.hpp"
#include "textform/names.hpp"
#include "textform/reader.hpp"
#include "textform/settings.hpp"
#include "textform/writer.hpp"

namespace sysconv::web {
namespace {

// Headings over the settings, each before the key it names; the rows keep
// the order of the canonical text.
struct Group {
  std::string_view first_key;
  std::string_view title;
};
constexpr Group kGroups[] = {
    {"SYSTEM_MODE", "Classic test"},
    {"BAUDRATE", "Connections and printer"},
    {"TRACK_LED_MODE", "LED colours"},
    {"LARGE_FONT", "Printer fonts"},
    {"PAPER_WIDTH", "Ticket layout"},
    {"IDLE_LED_MODE", "LED behaviour"},
    {"DIRECTION", "Language, timing and print direction"},
    {"PROT_ATTENUATION", "Hearing-protection test"},
    {"TERM_NAME", "Terminal"},
};

constexpr bool groups_follow_the_rows() {
  std::size_t next = 0;
  for (const Setting& setting : kSettings) {
    if (next < std::size(kGroups) && setting.key == kGroups[next].first_key) ++next;
  }
  return next == std::size(kGroups) && kSettings.front().key == kGroups[0].first_key;
}
static_assert(groups_follow_the_rows(), "a group heading names a key that is not there, or out of order");

// Writes JSON in order: a value after a key or an item(), keys and items
// apart by commas.
class Json {
 public:
  Json& raw(std::string_view text) {
    out_.append(text);
    fresh_ = false;
    return *this;
  }
  Json& string(std::string_view text) {
    quote(text);
    fresh_ = false;
    return *this;
  }
  Json& number(long long value) {
    append_decimal(out_, value);
    fresh_ = false;
    return *this;
  }
  Json& boolean(bool value) { return raw(value ? "true" : "false"); }
  Json& key(std::string_view name) {
    comma();
    quote(name);
    out_.push_back(':');
    fresh_ = true;
    return *this;
  }
  // An element of an array.
  Json& item() {
    comma();
    fresh_ = true;
    return *this;
  }
  Json& open(char bracket) {
    out_.push_back(bracket);
    fresh_ = true;
    return *this;
  }
  Json& close(char bracket) {
    out_.push_back(bracket);
    fresh_ = false;
    return *this;
  }
  Json& strings(const std::vector<std::string>& texts) {
    open('[');
    for (const std::string& text : texts) item().string(text);
    return close(']');
  }
  std::string& text() { return out_; }

 private:
  void comma() {
    if (!fresh_) out_.push_back(',');
  }
  void quote(std::string_view text) {
    out_.push_back('"');
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_.push_back('\\');
        out_.push_back(c);
      } else if (byte < 0x20 || byte == 0x7F) {
        constexpr char kHex[] = "0123456789abcdef";
        out_.append("\\u00").push_back(kHex[byte >> 4]);
        out_.push_back(kHex[byte & 15]);
      } else {
        out_.push_back(c);
      }
    }
    out_.push_back('"');
  }
  std::string out_;
  bool fresh_ = true;
};

std::size_t shown_rows(const Setting& setting) {
  return setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
}

std::size_t entries_per_row(const Setting& setting) {
  return info(setting.field).type == FieldType::Text ? 1 : info(setting.field).columns;
}

std::string shown_value(const Setting& setting, std::size_t row, const Record& record) {
  std::string value;
  IgnoredMessages ignored;
  append_value(setting, row, record, value, ignored);
  return value;
}

std::size_t index_of(const Setting& setting) { return static_cast<std::size_t>(&setting - kSettings.data()); }

// A message as the page takes it: which message, its line, the setting it
// concerns (-1 for none) and its text, formatted here once.
void put_message(Json& json, const Message& message, const Setting* setting = nullptr) {
  json.item().open('{');
  json.key("id").string(name_of(message.id));
  json.key("line").number(static_cast<long long>(message.line));
  json.key("setting").number(setting == nullptr ? -1 : static_cast<long long>(index_of(*setting)));
  json.key("text").string(format(message));
  json.close('}');
}

void put_messages(Json& json, std::string_view name, const std::vector<Message>& messages) {
  json.key(name).open('[');
  for (const Message& message : messages) put_message(json, message);
  json.close(']');
}

// The page's state: the record as the last file and the edits since made it.
struct Session {
  Record record;
  std::string output;  // the last answer, alive until the next call
  std::string bytes;   // the last file written
};
Session& session() {
  static Session state;
  return state;
}

const char* answer(std::string text) {
  session().output = std::move(text);
  return session().output.c_str();
}

// The line the canonical text of `record` gives the row, from 1; 0 where it
// writes none (an empty Threshold row).
std::uint64_t line_of(const Setting& setting, std::size_t row, const Record& record) {
  IgnoredMessages ignored;
  const std::string text = text_form_of(record, ignored);
  const std::string start = key_of(setting, row) + "=";
  std::uint64_t line = 1;
  for (std::size_t at = 0; at < text.size(); ++line) {
    if (std::string_view(text).substr(at, start.size()) == start) return line;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0;
}

// The text of one line that sets the row to `value`, standing at the line
// the saved text form will give it, so that a message names that line. A
// value is one line: what follows a line end in it is not taken.
std::string line_text(const Setting& setting, std::size_t row, std::string_view value, const Record& record) {
  value = value.substr(0, value.find('\n'));
  const std::uint64_t line = line_of(setting, row, record);
  std::string text(line > 1 ? line - 1 : 0, '\n');
  text.append(key_of(setting, row)).append("=").append(value).append("\n");
  return text;
}

// A column that names no entry: the value is the whole row's.
constexpr std::size_t kWholeRow = static_cast<std::size_t>(-1);

// Reads the line into the record and returns what the reader said about
// it. The completion pass the reading ends with is run again at every edit,
// so its warnings (about no line), which the state reports, are left out.
std::vector<Message> apply_line(const Setting& setting, std::size_t row, std::string_view value,
                                Record& record) {
  MessageList said;
  read_text_form(line_text(setting, row, value, record), record, said);
  std::vector<Message> own;
  for (const Message& message : said.messages()) {
    if (message.line != 0) own.push_back(message);
  }
  return own;
}

std::string_view control_name(Control control) {
  switch (control) {
    case Control::Number: return "number";
    case Control::List: return "list";
    case Control::Flag: return "flag";
    case Control::Choice: return "choice";
    case Control::Text: return "text";
  }
  return "number";
}

// What one entry of the field can hold.
void put_entry_range(Json& json, const Setting& setting) {
  const EntryRange range = entry_range(setting);
  const bool text = info(setting.field).type == FieldType::Text;
  json.key(text ? "characters" : "min").number(text ? 0 : range.least);
  json.key("max").number(range.most);
}

bool row_changed(const Setting& setting, std::size_t row, const Record& record) {
  const Record defaults;
  if (info(setting.field).type == FieldType::Text) return record.text(setting.field) != defaults.text(setting.field);
  const std::size_t columns = entries_per_row(setting);
  const std::size_t count = setting.row_key == RowKey::None ? entry_count(setting.field) : columns;
  for (std::size_t i = row * columns; i < row * columns + count; ++i) {
    if (record.raw(setting.field, i) != defaults.raw(setting.field, i)) return true;
  }
  return false;
}

void put_findings(Json& json, const std::vector<Finding>& findings, bool whole_file_too) {
  json.key("findings").open('[');
  for (const Finding& finding : findings) {
    if (finding.message.line == 0 && finding.setting == nullptr && !whole_file_too) continue;
    put_message(json, finding.message, finding.setting);
  }
  json.close(']');
}

// The value of a row's line: `value` itself, or for `column` below the
// list's entries, every entry of the row with that one replaced. nullopt
// for a setting, row or column that is not there.
std::optional<std::string> value_of_row(std::size_t index, std::size_t row, std::size_t column,
                                        std::string_view value) {
  if (index >= kSettings.size()) return std::nullopt;
  const Setting& setting = kSettings[index];
  if (row >= shown_rows(setting)) return std::nullopt;
  const std::size_t columns = entries_per_row(setting);
  if (column == kWholeRow) return std::string(value);
  if (control_of(setting) != Control::List || column >= columns) return std::nullopt;
  std::string line;
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) line.push_back(',');
    if (i == column) {
      line.append(value);
    } else {
      append_decimal(line, session().record.number(setting.field, row * columns + i));
    }
  }
  return line;
}

// What the check finds of the row's line set to `value`, read in the
// canonical text of `record` in place of the line written there (or after
// its last setting, for a row that text leaves out), so that what the line
// does is judged among the others.
std::vector<Finding> findings_of_line(const Setting& setting, std::size_t row, std::string_view value,
                                      const Record& record) {
  IgnoredMessages ignored;
  std::string text = text_form_of(record, ignored);
  const std::string line = key_of(setting, row) + "=" + std::string(value.substr(0, value.find('\n')));
  std::uint64_t number = line_of(setting, row, record);
  std::size_t at = 0;
  if (number == 0) {
    number = 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    text.append(line).push_back('\n');
  } else {
    for (std::uint64_t n = 1; n < number; ++n) at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, line);
  }
  std::vector<Finding> findings = check_text_form(text);
  std::erase_if(findings, [number](const Finding& finding) { return finding.message.line != number; });
  return findings;
}

}  // namespace
}  // namespace sysconv::web

using namespace sysconv;
using namespace sysconv::web;

extern "C" {

// Every setting row with what the page needs to show it.
EMSCRIPTEN_KEEPALIVE const char* sysconv_settings() {
  Json json;
  json.open('[');
  std::size_t group = 0;
  for (const Setting& setting : kSettings) {
    if (group < std::size(kGroups) && setting.key == kGroups[group].first_key) ++group;
    const FieldInfo& field = info(setting.field);
    json.item().open('{');
    json.key("key").string(setting.key);
    json.key("group").string(kGroups[group - 1].title);
    json.key("control").string(control_name(control_of(setting)));
    json.key("rowKeys").open('[');
    for (std::size_t row = 0; row < shown_rows(setting); ++row) json.item().string(key_of(setting, row));
    json.close(']');
    json.key("rows").number(static_cast<long long>(shown_rows(setting)));
    json.key("entries").number(static_cast<long long>(entries_per_row(setting)));
    json.key("zeroEnded").boolean(field.list_end == ListEnd::AtZero);
    json.key("omitEmptyRows").boolean(setting.omit_empty_rows);
    put_entry_range(json, setting);
    json.key("choices").strings(choices_of(setting));
    json.key("description").string(setting.description);
    json.key("valueForm").string(describe_value(setting));
    const Record defaults;
    json.key("defaults").open('[');
    for (std::size_t row = 0; row < shown_rows(setting); ++row) json.item().string(shown_value(setting, row, defaults));
    json.close(']');
    json.close('}');
  }
  json.close(']');
  return answer(std::move(json.text()));
}

// The open record: each row's value as the text form shows it, its
// entries, whether it differs from the built-in default, the values a flag
// can still be given, and the completion pass's warnings.
EMSCRIPTEN_KEEPALIVE const char* sysconv_state() {
  const Record& record = session().record;
  Json json;
  json.open('{').key("settings").open('[');
  for (const Setting& setting : kSettings) {
    json.item().open('{').key("rows").open('[');
    for (std::size_t row = 0; row < shown_rows(setting); ++row) {
      json.item().open('{');
      json.key("value").string(shown_value(setting, row, record));
      json.key("changed").boolean(row_changed(setting, row, record));
      if (control_of(setting) == Control::List) {
        json.key("entries").open('[');
        const std::size_t columns = entries_per_row(setting);
        for (std::size_t i = 0; i < columns; ++i) json.item().number(record.number(setting.field, row * columns + i));
        json.close(']');
        // The entries the canonical text shows: a zero-ended list's up to
        // its first 0.
        const bool zero_ended = info(setting.field).list_end == ListEnd::AtZero;
        json.key("length").number(static_cast<long long>(zero_ended ? record.list_length(setting.field, row) : columns));
      }
      json.close('}');
    }
    json.close(']');
    if (control_of(setting) == Control::Flag) {
      json.key("settable").open('[');
      for (const std::string_view flag : {"0", "1"}) {
        Record trial = record;
        apply_line(setting, 0, flag, trial);
        if (shown_value(setting, 0, trial) == flag) json.item().string(flag);
      }
      json.close(']');
    }
    json.close('}');
  }
  json.close(']');
  Record completed = record;
  MessageList warnings;
  complete_text_form(completed, warnings);
  put_messages(json, "warnings", warnings.messages());
  put_findings(json, check_record(record), false);
  json.close('}');
  return answer(std::move(json.text()));
}

// Opens a file's bytes under its name, as a conversion of that file reads
// it. A SYSTEM.DAT the container reader refuses leaves the open record as
// it was.
EMSCRIPTEN_KEEPALIVE const char* sysconv_open(const char* name_text, const std::uint8_t* bytes, std::size_t size) {
  const std::string name(name_text);
  MemorySource source(std::string_view(reinterpret_cast<const char*>(bytes), size));
  const Form form = form_of(name).value_or(Form::Binary);
  Record record;
  MessageList said;
  FindingList findings;
  Json json;
  json.open('{');
  json.key("textForm").boolean(form == Form::Text);
  bool accepted = true;
  if (form == Form::Text) {
    // The conversion's messages, and the check's findings of the same text.
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    if (read_text_form(text, record, said) == ReadOutcome::NoSetting) {
      said.add(MessageId::NoSetting, {name, converted_name(name, form)});
    }
    put_findings(json, check_text_form(text), true);
  } else {
    accepted = read_document(form, source, name, record, said) == ReadStatus::Read;
    // Decompiling tells of colours without a name and texts written with "?".
    if (accepted) text_form_of(record, said);
  }
  json.key("accepted").boolean(accepted);
  put_messages(json, "messages", said.messages());
  json.close('}');
  if (accepted) session().record = record;
  return answer(std::move(json.text()));
}

// Back to the built-in defaults.
EMSCRIPTEN_KEEPALIVE void sysconv_reset() { session().record = Record(); }

// Sets a row of setting `index` to `value`, as a line of a text form
// would; for a list, `column` below its entries sets that entry alone and
// keeps the others. The answer holds what the reader printed and what the
// check finds of the line, read in the canonical text of the record.
EMSCRIPTEN_KEEPALIVE const char* sysconv_set(std::size_t index, std::size_t row, std::size_t column,
                                             const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  if (!line_value) return answer("null");
  const Setting& setting = kSettings[index];
  std::vector<Finding> findings = findings_of_line(setting, row, *line_value, session().record);
  const std::vector<Message> messages = apply_line(setting, row, *line_value, session().record);
  Json json;
  json.open('{');
  put_messages(json, "messages", messages);
  put_findings(json, findings, false);
  json.close('}');
  return answer(std::move(json.text()));
}

// What the check finds of such a line while it is being typed; nothing is
// set.
EMSCRIPTEN_KEEPALIVE const char* sysconv_check(std::size_t index, std::size_t row, std::size_t column,
                                               const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  if (!line_value) return answer("null");
  Json json;
  json.open('{');
  put_findings(json, findings_of_line(kSettings[index], row, *line_value, session().record), false);
  json.close('}');
  return answer(std::move(json.text()));
}

// The canonical text of the open record, with "\r\n" line ends when
// `crlf`: its bytes are sysconv_bytes() afterwards, and the answer is its
// size and what writing it reported.
EMSCRIPTEN_KEEPALIVE const char* sysconv_text_form(int crlf) {
  MessageList said;
  session().bytes = document_bytes(Form::Text, session().record, said, crlf != 0 ? LineEnds::CrLf : LineEnds::Lf);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size()));
  put_messages(json, "messages", said.messages());
  json.close('}');
  return answer(std::move(json.text()));
}

// The SYSTEM.DAT of the open record: its bytes are sysconv_bytes()
// afterwards, and the answer is its size.
EMSCRIPTEN_KEEPALIVE const char* sysconv_container() {
  MessageList said;
  session().bytes = document_bytes(Form::Binary, session().record, said, LineEnds::Lf);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size()));
  put_messages(json, "messages", said.messages());
  json.close('}');
  return answer(std::move(json.text()));
}

EMSCRIPTEN_KEEPALIVE const char* sysconv_bytes() { return session().bytes.data(); }

}  // extern "C"
