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

#include "config/container.hpp"
#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/ascii.hpp"
#include "textform/check.hpp"
#include "textform/codec.hpp"
#include "textform/names.hpp"
#include "textform/reader.hpp"
#include "textform/reference.hpp"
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

// Each message as a line without its line end.
std::vector<std::string> lines_of(std::string_view printed) {
  std::vector<std::string> lines;
  while (!printed.empty()) {
    const std::size_t end = printed.find('\n');
    lines.emplace_back(printed.substr(0, end));
    printed.remove_prefix(end == std::string_view::npos ? printed.size() : end + 1);
  }
  return lines;
}

std::size_t shown_rows(const Setting& setting) {
  return setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
}

std::size_t entries_per_row(const Setting& setting) {
  return info(setting.field).type == FieldType::Text ? 1 : info(setting.field).columns;
}

// The key of a row's line, as the canonical text spells it.
std::string key_of(const Setting& setting, std::size_t row) {
  std::string key(setting.key);
  if (setting.row_key != RowKey::None) append_decimal(key, static_cast<long long>(row + 1));
  return key;
}

std::string shown_value(const Setting& setting, std::size_t row, const Record& record) {
  std::string value;
  StringSink ignored;
  append_value(setting, row, record, value, ignored);
  return value;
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
  StringSink ignored;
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

// Reads the line into the record and returns what the reader printed about
// it. The completion pass the reading ends with is run again at every edit,
// so its warnings, which the state reports, are left out.
std::vector<std::string> apply_line(const Setting& setting, std::size_t row, std::string_view value,
                                    Record& record) {
  StringSink printed;
  read_text_form(line_text(setting, row, value, record), record, printed);
  Record again = record;
  StringSink warnings;
  complete_text_form(again, warnings);
  std::string_view own = printed.data();
  if (own.ends_with(warnings.data())) own.remove_suffix(warnings.data().size());
  return lines_of(own);
}

// The values a select offers: the numbers a line of the setting gives back
// as written, probed through the reader.
std::vector<std::string> numbers_kept(const Setting& setting) {
  std::vector<std::string> kept;
  for (long long n = 0; n <= 255; ++n) {
    std::string text;
    append_decimal(text, n);
    Record scratch;
    apply_line(setting, 0, text, scratch);
    if (shown_value(setting, 0, scratch) == text) kept.push_back(text);
  }
  return kept;
}

std::vector<std::string> choices_of(const Setting& setting) {
  std::vector<std::string> choices;
  switch (setting.codec) {
    case Codec::Colour:
      for (const NamedColour& colour : kColours) choices.emplace_back(colour.name);
      return choices;
    case Codec::Printer:
      for (const std::string_view name : kPrinterNames) choices.emplace_back(name);
      return choices;
    case Codec::Direction:
    case Codec::Language: return numbers_kept(setting);
    default: return choices;
  }
}

std::string_view codec_name(Codec codec) {
  switch (codec) {
    case Codec::Number: return "number";
    case Codec::List: return "list";
    case Codec::OneWay: return "one-way-flag";
    case Codec::InvertedFlag: return "inverted-flag";
    case Codec::Range: return "range";
    case Codec::NoAge: return "no-age";
    case Codec::Language: return "language";
    case Codec::ProtSet: return "protection-set";
    case Codec::Direction: return "direction";
    case Codec::Printer: return "printer";
    case Codec::Colour: return "colour";
    case Codec::Text: return "text";
  }
  return "number";
}

// What one entry of the field can hold.
void put_entry_range(Json& json, const Setting& setting) {
  const FieldType type = info(setting.field).type;
  long long least = 0;
  long long most = 0;
  switch (type) {
    case FieldType::U8: most = 0xFF; break;
    case FieldType::U16: most = 0xFFFF; break;
    case FieldType::S32:
      least = -2147483648LL;
      most = 2147483647LL;
      break;
    case FieldType::U32: most = 0xFFFFFFFFLL; break;
    case FieldType::Text: most = info(setting.field).columns - 1; break;
  }
  if (setting.codec == Codec::Range) {
    least = setting.a;
    most = setting.b;
  }
  json.key(type == FieldType::Text ? "characters" : "min").number(type == FieldType::Text ? 0 : least);
  json.key("max").number(most);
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

std::size_t index_of(const Setting& setting) { return static_cast<std::size_t>(&setting - kSettings.data()); }

void put_findings(Json& json, const std::vector<Finding>& findings, bool whole_file_too) {
  json.key("findings").open('[');
  for (const Finding& finding : findings) {
    if (finding.line == 0 && finding.setting == nullptr && !whole_file_too) continue;
    json.item().open('{');
    json.key("line").number(static_cast<long long>(finding.line));
    json.key("setting").number(finding.setting == nullptr ? -1 : static_cast<long long>(index_of(*finding.setting)));
    json.key("message").string(finding.message);
    json.close('}');
  }
  json.close(']');
}

// A name ending in ".INI", in any letter case, is a text form; any other is
// read as a SYSTEM.DAT: the converter's own rule.
bool names_a_text_form(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && equals_folded(name.substr(dot), ".INI");
}

std::string binary_name_of(std::string_view text_name) { return std::string(text_name.substr(0, text_name.rfind('.'))) + ".DAT"; }

// Whether bytes refused as a SYSTEM.DAT hold settings of a text form, as
// the converter asks before its hint.
bool holds_a_text_form(std::string_view start) {
  Record scratch;
  StringSink ignored;
  return read_text_form(start, scratch, ignored) == ReadOutcome::Complete;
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
  if (setting.codec != Codec::List || column >= columns) return std::nullopt;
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
  StringSink ignored;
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
  std::erase_if(findings, [number](const Finding& finding) { return finding.line != number; });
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
    json.key("codec").string(codec_name(setting.codec));
    json.key("rowKeys").open('[');
    for (std::size_t row = 0; row < shown_rows(setting); ++row) json.item().string(key_of(setting, row));
    json.close(']');
    json.key("rows").number(static_cast<long long>(shown_rows(setting)));
    json.key("entries").number(static_cast<long long>(entries_per_row(setting)));
    json.key("zeroEnded").boolean(field.list_end == ListEnd::AtZero);
    json.key("omitEmptyRows").boolean(setting.omit_empty_rows);
    put_entry_range(json, setting);
    json.key("choices").strings(choices_of(setting));
    json.key("names").open('[');
    if (setting.codec == Codec::Colour) {
      for (const NamedColour& colour : kColours) json.item().string(colour.name);
    }
    if (setting.codec == Codec::Printer) {
      for (const std::string_view name : kPrinterNames) json.item().string(name);
      json.item().string("NONE");
    }
    json.close(']');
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
      if (setting.codec == Codec::List) {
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
    if (setting.codec == Codec::OneWay || setting.codec == Codec::InvertedFlag) {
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
  StringSink warnings;
  complete_text_form(completed, warnings);
  json.key("warnings").strings(lines_of(warnings.data()));
  put_findings(json, check_record(record), false);
  json.close('}');
  return answer(std::move(json.text()));
}

// Opens a file's bytes under its name, as a conversion of that file reads
// it. A SYSTEM.DAT the container reader refuses leaves the open record as
// it was.
EMSCRIPTEN_KEEPALIVE const char* sysconv_open(const char* name_text, const std::uint8_t* bytes, std::size_t size) {
  const std::string name(name_text);
  const std::string_view content(reinterpret_cast<const char*>(bytes), size);
  Record record;
  StringSink printed;
  Json json;
  json.open('{');
  const bool text_form = names_a_text_form(name);
  json.key("textForm").boolean(text_form);
  bool accepted = true;
  if (text_form) {
    if (read_text_form(content, record, printed) == ReadOutcome::NoSetting) {
      message::emit(printed, message::kNoSetting, {name, binary_name_of(name)});
    }
    put_findings(json, check_text_form(content), true);
  } else {
    const auto start = std::span(bytes, size < kContainerSize ? size : kContainerSize);
    if (read_container(start, size, record, printed) == ContainerVerdict::Rejected) {
      accepted = false;
      if (holds_a_text_form(content.substr(0, start.size()))) {
        message::emit(printed, message::kHintTextForm, {name});
      }
    } else {
      text_form_of(record, printed);
    }
  }
  json.key("accepted").boolean(accepted);
  json.key("messages").strings(lines_of(printed.data()));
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
  const std::vector<std::string> messages = apply_line(setting, row, *line_value, session().record);
  Json json;
  json.open('{').key("messages").strings(messages);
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
  StringSink printed;
  std::string text = text_form_of(session().record, printed);
  std::string& bytes = session().bytes;
  bytes.clear();
  for (const char c : text) {
    if (c == '\n' && crlf != 0) bytes.push_back('\r');
    bytes.push_back(c);
  }
  Json json;
  json.open('{').key("size").number(static_cast<long long>(bytes.size()));
  json.key("messages").strings(lines_of(printed.data())).close('}');
  return answer(std::move(json.text()));
}

// The SYSTEM.DAT of the open record: its bytes are sysconv_bytes()
// afterwards, and the answer is its size.
EMSCRIPTEN_KEEPALIVE const char* sysconv_container() {
  StringSink file;
  write_container(file, session().record);
  session().bytes = file.take();
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size())).key("messages").open('[').close(']').close('}');
  return answer(std::move(json.text()));
}

EMSCRIPTEN_KEEPALIVE const char* sysconv_bytes() { return session().bytes.data(); }

}  // extern "C"
