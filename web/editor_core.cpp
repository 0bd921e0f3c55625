// The converter's core as the browser editor calls it: the setting rows, a
// document opened as a conversion reads it (in steps, so that the page can
// paint between them, and only once it is known to be readable), its edits
// (document/edit_list.hpp) with their undo and redo, each change the one
// edit --set makes (document/edit.hpp) on the file as opened, the
// document's findings as it will be saved, a second file to compare with,
// the names the files are saved under, and the files it saves. Every
// answer is JSON or bytes; no rule of the text form is known on the
// page's side.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/container.hpp"
#include "config/messages.hpp"
#include "syntax/message_text.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "document/assignment.hpp"
#include "document/check.hpp"
#include "document/differences.hpp"
#include "document/document.hpp"
#include "document/edit.hpp"
#include "document/edit_list.hpp"
#include "document/key_names.hpp"
#include "settings/codec.hpp"
#include "settings/key_index.hpp"
#include "settings/settings.hpp"
#include "syntax/encoding.hpp"
#include "text/reader.hpp"
#include "text/writer.hpp"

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

// The findings of a file the page lists: the first of them, however many
// a file has, so that a file of thousands of findings is counted, not sent.
constexpr std::size_t kListedFindings = 300;
// And of each setting, the first few, shown beside its control.
constexpr std::size_t kFindingsPerSetting = 3;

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

std::size_t index_of(const Setting& setting) { return static_cast<std::size_t>(&setting - kSettings.data()); }

std::size_t entries_per_row(const Setting& setting) {
  return info(setting.field).type == FieldType::Text ? 1 : info(setting.field).columns;
}

std::string shown_value(const Setting& setting, std::size_t row, const Record& record) {
  std::string value;
  IgnoredMessages ignored;
  append_value(setting, row, record, value, ignored);
  return value;
}

// The setting a completion warning is about, which the reader does not name.
const Setting* setting_warned_of(const Message& message) {
  switch (message.id) {
    case MessageId::EmptyThreshold: return &setting_of(Field::THRESHOLD);
    case MessageId::EmptyWeight: return &setting_of(Field::WEIGHT);
    default: return nullptr;
  }
}

// The setting a message is about: the one its finding names, the one a
// completion warning is about, or the one whose key a line without a value
// names (the reader names no setting for it, its text does).
const Setting* setting_concerned(const Message& message, const Setting* setting) {
  if (setting != nullptr) return setting;
  if (const Setting* warned = setting_warned_of(message)) return warned;
  if (message.id == MessageId::MissingValue && !message.args.empty() && !message.args[0].is_number()) {
    KeyMatch match{nullptr, 0};
    if (find_key(message.args[0].text(), match) != LookupResult::Unknown) return match.setting;
  }
  return nullptr;
}

// Whether a message's own text says the line it is about, so that the page
// does not say it twice.
bool names_its_line(MessageId id) {
  switch (id) {
    case MessageId::MissingValue:
    case MessageId::UnknownKey:
    case MessageId::UnpairedSurrogate:
    case MessageId::OddByte: return true;
    default: return false;
  }
}

// The page's English beside a German warning of the completion pass.
std::string explanation_of(const Message& message) {
  std::string text;
  if (message.id == MessageId::EmptyThreshold && message.args.size() == 1) {
    text = "In mode 1 every tone of the classic test needs a row of thresholds: Threshold";
    append_decimal(text, message.args[0].number());
    text += " is empty or missing.";
  } else if (message.id == MessageId::EmptyWeight && message.args.size() == 2) {
    text = "Tone ";
    append_decimal(text, message.args[0].number());
    text += " of the classic test (";
    append_decimal(text, message.args[1].number());
    text += " Hz) has no weight above 0 in Weight.";
  }
  return text;
}

// A message as the page takes it: which message, its line (0 for none),
// the setting it concerns (-1 for none), its text as formatted here once,
// and the page's English for a German one.
void put_message(Json& json, const Message& message, const Setting* setting) {
  setting = setting_concerned(message, setting);
  json.item().open('{');
  json.key("id").string(name_of(message.id));
  json.key("line").number(static_cast<long long>(message.line));
  if (message.line > 0 && names_its_line(message.id)) json.key("lineInText").boolean(true);
  json.key("setting").number(setting == nullptr ? -1 : static_cast<long long>(index_of(*setting)));
  json.key("text").string(format(message));
  const std::string explanation = explanation_of(message);
  if (!explanation.empty()) json.key("explanation").string(explanation);
  json.close('}');
}

void put_findings(Json& json, std::string_view name, const std::vector<Finding>& findings) {
  json.key(name).open('[');
  for (const Finding& finding : findings) put_message(json, finding.message, finding.setting);
  json.close(']');
}

// The findings of a document: the first kListedFindings of them, how many
// there are, and how many concern each setting with the first few of
// each, so that a file of thousands of findings is counted, not sent.
class Report final : public FindingSink {
 public:
  void add(Finding finding) override {
    ++count;
    const Setting* setting = setting_concerned(finding.message, finding.setting);
    if (setting != nullptr) {
      const std::size_t index = index_of(*setting);
      if (++by_setting[index] <= kFindingsPerSetting) first_of_settings.push_back(finding);
    }
    if (listed.size() < kListedFindings) listed.push_back(std::move(finding));
  }

  std::vector<Finding> listed;
  std::uint64_t count = 0;
  std::array<std::uint64_t, kSettings.size()> by_setting{};
  std::vector<Finding> first_of_settings;  // the first of each setting's, in their order
};

// A file as opened: its name, its form and its bytes, kept whole, for the
// edit is made on them each time anew.
struct Document {
  std::string name;
  Form form = Form::Binary;
  std::string bytes;
};

// The built-in defaults, opened as the SYSTEM.DAT a conversion makes of a
// text without settings: the record's defaults as the reading completes
// them (the tone count follows from the tones).
Document defaults_document() {
  Record defaults;
  IgnoredMessages ignored;
  read_text_form(std::string_view(), defaults, ignored);
  StringSink bytes;
  write_container(bytes, defaults);
  return {std::string(), Form::Binary, bytes.take()};
}

// What a file being opened reads as: whether it opens, what its reading
// says, its record and its findings. It becomes the document only once it
// is known to be readable, so that a refused one changes nothing.
struct Reading {
  bool accepted = false;
  Record record;
  std::vector<Message> messages;
  Report report;
};

Reading read_bytes(std::string_view name, Form form, std::string_view bytes, bool with_findings) {
  Reading reading;
  MessageList said;
  MemorySource source(bytes);
  const ReadStatus status =
      read_document(form, source, name, reading.record, said, with_findings ? &reading.report : nullptr);
  reading.accepted = status == ReadStatus::Read || status == ReadStatus::NoSetting;
  reading.messages = said.messages();
  return reading;
}

Reading read_file(const Document& document, bool with_findings) {
  return read_bytes(document.name, document.form, document.bytes, with_findings);
}

struct PendingOpen {
  Document document;
  std::optional<Reading> reading;
};

// The names a document's files are saved under: the opened file's own for
// its form, and for the other form the same name with that form's
// extension; SYSTEM.DAT and SYSTEM.INI for the built-in defaults.
struct SavedNames {
  std::string text = std::string(kDefaultSource);
  std::string binary = std::string(kDefaultBinary);
  std::string canonical = "SYSTEM.canonical.INI";
};

// The page's state: the document as opened, its edits and their history,
// what the edits make of it (its bytes, its record, its findings), and a
// file to compare with.
struct Session {
  Document opened = defaults_document();
  std::vector<Message> opened_messages;  // what reading it said
  EditList edits{row_values(Record())};
  std::vector<std::vector<EditLine>> undo;
  std::vector<std::vector<EditLine>> redo;
  // The line ends of lines added to a text that has none of its own.
  LineEnds new_line_ends = LineEnds::CrLf;
  std::string current_bytes = opened.bytes;  // the document as it will be saved in its own form
  Record current;
  Report report;
  std::optional<Record> compared;
  std::string compared_name;
  std::string output;  // the last answer, alive until the next call
  std::string bytes;   // the last file written
  SavedNames names;
  PendingOpen pending;
};
Session& session() {
  static Session state;
  return state;
}

const char* answer(std::string text) {
  session().output = std::move(text);
  return session().output.c_str();
}

// The edit lines as the assignments of the one edit.
std::vector<Assignment> assignments_of(std::span<const EditLine> lines) {
  std::vector<Assignment> assignments;
  for (const EditLine& line : lines) {
    assignments.push_back({{line.setting, line.row}, key_of(*line.setting, line.row), line.value});
  }
  return assignments;
}

// The document as `lines` make it, as --set makes it of the file opened:
// its bytes and what they read as, or the refusal, which leaves it as it
// was.
std::optional<Message> recompute(std::span<const EditLine> lines) {
  Session& s = session();
  const std::vector<Assignment> assignments = assignments_of(lines);
  if (const std::vector<Message> refused = check_assignments(assignments); !refused.empty()) return refused.front();
  MessageList said;
  std::optional<std::string> bytes =
      edit_document(s.opened.form, s.opened.bytes, assignments, s.new_line_ends, said, s.opened.name);
  if (!bytes) {
    if (said.empty()) return Message{MessageId::EditNotReadBack, 0, {s.opened.name}};
    return said.messages().back();
  }
  const Reading reading = read_bytes(s.opened.name, s.opened.form, *bytes, true);
  s.current_bytes = std::move(*bytes);
  s.current = reading.record;
  s.report = reading.report;
  return std::nullopt;
}

// A new document: no edits, no history.
void start(Document document, Reading reading, SavedNames names) {
  Session& s = session();
  s.opened = std::move(document);
  s.opened_messages = reading.messages;
  s.current_bytes = s.opened.bytes;
  s.current = reading.record;
  s.report = std::move(reading.report);
  s.edits = EditList(row_values(reading.record));
  s.undo.clear();
  s.redo.clear();
  s.names = std::move(names);
}

// Changes the edits by `change`, kept for undo when it changed them; a
// change the edit refuses leaves them as they were, and is the answer.
template <class Change>
std::optional<Message> edit(Change change) {
  Session& s = session();
  EditList changed = s.edits;
  change(changed);
  if (changed.lines() == s.edits.lines()) return std::nullopt;
  // A refused edit leaves the document as it was: recompute changes it
  // only once the edit is made.
  if (auto refused = recompute(changed.lines())) return refused;
  s.undo.push_back(s.edits.lines());
  s.redo.clear();
  s.edits = std::move(changed);
  return std::nullopt;
}

// The value of the line that sets a row of setting `index` to `value`:
// `value` itself, or for `column` below a list's entries, the row as shown
// with that entry replaced. nullopt for a setting, row or column that is
// not there, and for an entry that is not one number.
constexpr std::size_t kWholeRow = static_cast<std::size_t>(-1);
std::optional<std::string> value_of_row(std::size_t index, std::size_t row, std::size_t column,
                                        std::string_view value) {
  if (index >= kSettings.size()) return std::nullopt;
  const Setting& setting = kSettings[index];
  if (row >= key_rows(setting)) return std::nullopt;
  if (column == kWholeRow) return std::string(trimmed(value.substr(0, value.find('\n'))));
  return list_value_with_entry(setting, row, column, value, session().current);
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
  static const Record defaults;
  const auto now = record.row_bytes(setting.field, row);
  const auto built_in = defaults.row_bytes(setting.field, row);
  return !std::equal(now.begin(), now.end(), built_in.begin(), built_in.end());
}

void put_report(Json& json, const Report& report) {
  put_findings(json, "findings", report.listed);
  json.key("count").number(static_cast<long long>(report.count));
}

// The line ends of a text: those of its first line; nullopt for a text
// without one.
std::optional<LineEnds> line_ends_of(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  return end > 0 && text[end - 1] == '\r' ? LineEnds::CrLf : LineEnds::Lf;
}

// The state after an open: what reading the file said, and its findings.
std::string opened_answer() {
  const Session& s = session();
  Json json;
  json.open('{');
  json.key("accepted").boolean(true);
  json.key("textForm").boolean(s.opened.form == Form::Text);
  const SavedNames& names = s.names;
  json.key("names").open('{').key("text").string(names.text).key("binary").string(names.binary);
  json.key("canonical").string(names.canonical).close('}');
  const auto ends = s.opened.form == Form::Text ? line_ends_of(s.opened.bytes) : std::nullopt;
  if (ends) json.key("lineEnds").string(*ends == LineEnds::CrLf ? "crlf" : "lf");
  json.key("messages").open('[');
  for (const Message& message : s.opened_messages) put_message(json, message, nullptr);
  json.close(']');
  put_report(json, s.report);
  json.close('}');
  return std::move(json.text());
}

// The names of a file opened as `form`: its own for that form, and its
// name up to its last "." (all of it, without one) with the other form's
// extension for the other; the canonical text is told by ".canonical".
SavedNames saved_names(std::string_view name, Form form) {
  const std::size_t dot = name.rfind('.');
  const std::string stem(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
  SavedNames names;
  names.text = form == Form::Text ? std::string(name) : stem + ".INI";
  names.binary = form == Form::Binary ? std::string(name) : converted_name(name, Form::Text);
  names.canonical = stem + ".canonical.INI";
  return names;
}

// The second step of an open: the file read as a check reads it.
void check_pending() {
  PendingOpen& p = session().pending;
  p.reading = read_file(p.document, true);
}

// The last: a readable file becomes the document.
void commit_pending() {
  PendingOpen& p = session().pending;
  SavedNames names = saved_names(p.document.name, p.document.form);
  start(std::move(p.document), std::move(*p.reading), std::move(names));
}

void drop_pending() { session().pending = PendingOpen(); }

std::string pending_answer() {
  const PendingOpen& p = session().pending;
  Json json;
  json.open('{');
  json.key("accepted").boolean(p.reading->accepted);
  json.key("textForm").boolean(p.document.form == Form::Text);
  json.key("messages").open('[');
  for (const Message& message : p.reading->messages) put_message(json, message, nullptr);
  json.close(']');
  json.key("count").number(static_cast<long long>(p.reading->report.count));
  json.close('}');
  return std::move(json.text());
}

// The lines added to a text without line ends of its own take `line_ends`:
// the document is made anew where that changes it.
void use_new_line_ends(LineEnds line_ends) {
  Session& s = session();
  if (s.new_line_ends == line_ends) return;
  s.new_line_ends = line_ends;
  if (s.opened.form == Form::Text && !line_ends_of(s.opened.bytes)) recompute(s.edits.lines());
}

// The text of the document as it will be saved: a text form's own bytes as
// the edits leave them; for a SYSTEM.DAT, the canonical text of its record.
std::string saved_text(LineEnds line_ends, MessageSink& said) {
  Session& s = session();
  if (s.opened.form == Form::Text) return s.current_bytes;
  return document_bytes(Form::Text, s.current, said, line_ends);
}

// The answer to an edit: whether it was taken, and why not.
std::string edit_answer(const std::optional<Message>& refused) {
  Json json;
  json.open('{').key("taken").boolean(!refused);
  if (refused) json.key("reason").string(format(*refused));
  json.close('}');
  return std::move(json.text());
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
  const Record defaults;
  for (const Setting& setting : kSettings) {
    if (group < std::size(kGroups) && setting.key == kGroups[group].first_key) ++group;
    const FieldInfo& field = info(setting.field);
    json.item().open('{');
    json.key("key").string(setting.key);
    json.key("group").string(kGroups[group - 1].title);
    json.key("control").string(control_name(control_of(setting)));
    json.key("rowKeys").open('[');
    for (std::size_t row = 0; row < key_rows(setting); ++row) json.item().string(key_of(setting, row));
    json.close(']');
    json.key("rows").number(static_cast<long long>(key_rows(setting)));
    json.key("entries").number(static_cast<long long>(entries_per_row(setting)));
    json.key("zeroEnded").boolean(field.list_end == ListEnd::AtZero);
    json.key("omitEmptyRows").boolean(setting.omit_empty_rows);
    put_entry_range(json, setting);
    json.key("choices").strings(choices_of(setting));
    json.key("valueNames").open('[');
    for (const ValueName& name : setting.value_names) {
      json.item().open('{').key("number").number(name.number).key("name").string(name.name).close('}');
    }
    json.close(']');
    json.key("description").string(setting.description);
    json.key("valueForm").string(describe_value(setting));
    json.key("defaults").open('[');
    for (std::size_t row = 0; row < key_rows(setting); ++row) json.item().string(shown_value(setting, row, defaults));
    json.close(']');
    json.close('}');
  }
  json.close(']');
  return answer(std::move(json.text()));
}

// The document now: each row's value as the text form shows it, as
// opened, its value given if it was edited, its entries, whether it
// differs from the built-in default; how many findings concern each
// setting and the first of them; the document's findings, its edits, undo
// and redo; and the rows that differ from the compared file.
EMSCRIPTEN_KEEPALIVE const char* sysconv_state() {
  Session& s = session();
  const Record& record = s.current;
  Json json;
  json.open('{').key("settings").open('[');
  for (const Setting& setting : kSettings) {
    json.item().open('{').key("rows").open('[');
    for (std::size_t row = 0; row < key_rows(setting); ++row) {
      json.item().open('{');
      json.key("value").string(shown_value(setting, row, record));
      json.key("changed").boolean(row_changed(setting, row, record));
      if (const EditLine* line = s.edits.line_of(setting, row)) {
        json.key("line").string(line->value);
        json.key("opened").string(s.edits.opened_value(setting, row));
      }
      json.key("shown").boolean(shows_row(setting, row, record));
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
    // A flag takes either value, whichever way lines move it.
    if (control_of(setting) == Control::Flag) json.key("settable").strings({"0", "1"});
    json.key("findings").number(static_cast<long long>(s.report.by_setting[index_of(setting)]));
    json.key("ownFindings").open('[');
    for (const Finding& finding : s.report.first_of_settings) {
      if (setting_concerned(finding.message, finding.setting) == &setting) put_message(json, finding.message, &setting);
    }
    json.close(']');
    json.close('}');
  }
  json.close(']');
  put_report(json, s.report);
  json.key("edits").number(static_cast<long long>(s.edits.lines().size()));
  json.key("undo").number(static_cast<long long>(s.undo.size()));
  json.key("redo").number(static_cast<long long>(s.redo.size()));
  if (s.compared) {
    json.key("compare").open('{').key("name").string(s.compared_name).key("rows").open('[');
    for (const RowDifference& difference : differences(record, *s.compared)) {
      json.item().open('{');
      json.key("setting").number(static_cast<long long>(index_of(*difference.setting)));
      json.key("row").number(static_cast<long long>(difference.row));
      json.key("key").string(key_of(*difference.setting, difference.row));
      json.key("mine").string(difference.before);
      json.key("theirs").string(difference.after);
      json.key("value").string(shown_value(*difference.setting, difference.row, *s.compared));
      json.close('}');
    }
    json.close(']').close('}');
  }
  json.close('}');
  return answer(std::move(json.text()));
}

// Opens a file's bytes under its name, as a conversion of that file reads
// it: a name ending in .INI is a text form, any other a SYSTEM.DAT. A file
// the container reader refuses leaves the document, its edits and its
// findings as they were. The same as the steps below, in one call.
EMSCRIPTEN_KEEPALIVE const char* sysconv_open(const char* name, const std::uint8_t* bytes, std::size_t size) {
  PendingOpen& p = session().pending;
  p.document = {name, form_of(name).value_or(Form::Binary), std::string(reinterpret_cast<const char*>(bytes), size)};
  check_pending();
  if (!p.reading->accepted) {
    std::string refused = pending_answer();
    drop_pending();
    return answer(std::move(refused));
  }
  commit_pending();
  drop_pending();
  return answer(opened_answer());
}

// An open in steps, each short enough for the page to paint between them,
// which changes the document only at the last: the file's bytes go into
// the buffer this returns (`size` of them, under `name`), the check reads
// them, and the page then opens the file or drops it.
EMSCRIPTEN_KEEPALIVE char* sysconv_open_buffer(const char* name, std::size_t size) {
  PendingOpen& p = session().pending;
  p = PendingOpen();
  p.document.name = name;
  p.document.form = form_of(p.document.name).value_or(Form::Binary);
  p.document.bytes.resize(size);
  return p.document.bytes.data();
}

// What the reading says: whether the file can be opened, its messages and
// how many findings it has.
EMSCRIPTEN_KEEPALIVE const char* sysconv_open_check() {
  check_pending();
  return answer(pending_answer());
}

// The checked file becomes the document; the answer is as sysconv_open's.
EMSCRIPTEN_KEEPALIVE const char* sysconv_open_commit() {
  PendingOpen& p = session().pending;
  if (!p.reading || !p.reading->accepted) return answer("{\"accepted\":false}");
  commit_pending();
  drop_pending();
  return answer(opened_answer());
}

EMSCRIPTEN_KEEPALIVE void sysconv_open_drop() { drop_pending(); }

// Back to the built-in defaults, as if the SYSTEM.DAT that holds them were
// opened.
EMSCRIPTEN_KEEPALIVE void sysconv_reset() {
  Document defaults = defaults_document();
  Reading reading = read_file(defaults, true);
  start(std::move(defaults), std::move(reading), SavedNames());
}

// Sets a row of setting `index` to `value`, as --set would set it in the
// file opened: for a list, `column` below its entries sets that entry
// alone in the row as shown. The answer says whether it was taken, and
// why not: an entry that is not one number, a value the setting does not
// hold, one the file's own settings keep from it.
EMSCRIPTEN_KEEPALIVE const char* sysconv_set(std::size_t index, std::size_t row, std::size_t column,
                                             const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  if (!line_value) return answer("{\"taken\":false}");
  return answer(edit_answer(edit([&](EditList& edits) { edits.set(kSettings[index], row, *line_value); })));
}

// Drops every edit of setting `index`.
EMSCRIPTEN_KEEPALIVE const char* sysconv_revert(std::size_t index) {
  if (index >= kSettings.size()) return answer(edit_answer(std::nullopt));
  return answer(edit_answer(edit([&](EditList& edits) { edits.revert(kSettings[index]); })));
}

// Sets a row to its value in the compared file.
EMSCRIPTEN_KEEPALIVE const char* sysconv_take(std::size_t index, std::size_t row) {
  Session& s = session();
  if (!s.compared || index >= kSettings.size() || row >= key_rows(kSettings[index])) {
    return answer(edit_answer(std::nullopt));
  }
  const std::string value = shown_value(kSettings[index], row, *s.compared);
  return answer(edit_answer(edit([&](EditList& edits) { edits.set(kSettings[index], row, value); })));
}

// Sets every row that differs from the compared file to its value there,
// as one change.
EMSCRIPTEN_KEEPALIVE const char* sysconv_take_all() {
  Session& s = session();
  if (!s.compared) return answer(edit_answer(std::nullopt));
  const std::vector<RowDifference> rows = differences(s.current, *s.compared);
  return answer(edit_answer(edit([&](EditList& edits) {
    for (const RowDifference& row : rows) edits.set(*row.setting, row.row, shown_value(*row.setting, row.row, *s.compared));
  })));
}

// The edits as they were before the last change, or after it again.
EMSCRIPTEN_KEEPALIVE int sysconv_undo() {
  Session& s = session();
  if (s.undo.empty()) return 0;
  s.redo.push_back(s.edits.lines());
  s.edits.replace(std::move(s.undo.back()));
  s.undo.pop_back();
  recompute(s.edits.lines());
  return 1;
}

EMSCRIPTEN_KEEPALIVE int sysconv_redo() {
  Session& s = session();
  if (s.redo.empty()) return 0;
  s.undo.push_back(s.edits.lines());
  s.edits.replace(std::move(s.redo.back()));
  s.redo.pop_back();
  recompute(s.edits.lines());
  return 1;
}

// Whether a row of setting `index` could be set to `value`, while it is
// being typed, by what needs no file: the answer's "reason" says why not.
// Nothing is set.
EMSCRIPTEN_KEEPALIVE const char* sysconv_check(std::size_t index, std::size_t row, std::size_t column,
                                               const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  Json json;
  json.open('{');
  json.key("taken").boolean(line_value.has_value());
  if (line_value) {
    const std::vector<EditLine> line{{&kSettings[index], row, *line_value}};
    const std::vector<Message> refused = check_assignments(assignments_of(line));
    if (!refused.empty()) json.key("reason").string(format(refused.front()));
  }
  json.key("findings").open('[').close(']');
  json.close('}');
  return answer(std::move(json.text()));
}

// Opens a second file to compare the document with, read as a conversion
// reads it; the answer holds what the reading said.
EMSCRIPTEN_KEEPALIVE const char* sysconv_compare(const char* name, const std::uint8_t* bytes, std::size_t size) {
  const Document document{name, form_of(name).value_or(Form::Binary),
                          std::string(reinterpret_cast<const char*>(bytes), size)};
  const Reading reading = read_file(document, false);
  if (reading.accepted) {
    session().compared = reading.record;
    session().compared_name = name;
  }
  Json json;
  json.open('{').key("accepted").boolean(reading.accepted).key("textForm").boolean(document.form == Form::Text);
  json.key("messages").open('[');
  for (const Message& message : reading.messages) put_message(json, message, nullptr);
  json.close(']').close('}');
  return answer(std::move(json.text()));
}

EMSCRIPTEN_KEEPALIVE void sysconv_compare_close() {
  session().compared.reset();
  session().compared_name.clear();
}

// The edits, as KEY=VALUE lines: what the page keeps to know whether the
// document was saved since.
EMSCRIPTEN_KEEPALIVE const char* sysconv_edit_lines() {
  std::string lines;
  for (const Assignment& assignment : assignments_of(session().edits.lines())) {
    lines.append(assignment.key).append("=").append(assignment.value).append("\n");
  }
  return answer(std::move(lines));
}

// The canonical text of the document, with "\r\n" line ends when `crlf`:
// its bytes are sysconv_bytes() afterwards, and the answer is its size and
// what writing it reported.
EMSCRIPTEN_KEEPALIVE const char* sysconv_text_form(int crlf) {
  MessageList said;
  session().bytes = document_bytes(Form::Text, session().current, said, crlf != 0 ? LineEnds::CrLf : LineEnds::Lf);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size()));
  json.key("messages").open('[');
  for (const Message& message : said.messages()) put_message(json, message, nullptr);
  json.close(']').close('}');
  return answer(std::move(json.text()));
}

// The text of the document as it will be saved (saved_text()), with
// "\r\n" line ends when `crlf` for lines the file has no line ends of its
// own for: its bytes are sysconv_bytes() afterwards, and the answer is its
// size and what writing it reported.
EMSCRIPTEN_KEEPALIVE const char* sysconv_saved_text(int crlf) {
  const LineEnds line_ends = crlf != 0 ? LineEnds::CrLf : LineEnds::Lf;
  use_new_line_ends(line_ends);
  MessageList said;
  session().bytes = saved_text(line_ends, said);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size()));
  json.key("messages").open('[');
  for (const Message& message : said.messages()) put_message(json, message, nullptr);
  json.close(']').close('}');
  return answer(std::move(json.text()));
}

// The text as it will be saved, as the reader reads it (UTF-16 as UTF-8,
// without a byte-order mark), for the page to show line by line with the
// numbers its findings give: its bytes are sysconv_bytes() afterwards, and
// the answer is their size.
EMSCRIPTEN_KEEPALIVE const char* sysconv_saved_text_read(int crlf) {
  const LineEnds line_ends = crlf != 0 ? LineEnds::CrLf : LineEnds::Lf;
  use_new_line_ends(line_ends);
  IgnoredMessages ignored;
  const std::string saved = saved_text(line_ends, ignored);
  MemorySource raw(saved);
  TextFormSource source(raw, ignored);
  std::string read;
  std::string chunk(16 * 1024, '\0');
  for (std::optional<std::size_t> got; (got = source.read(chunk)) && *got > 0;) read.append(chunk.data(), *got);
  session().bytes = std::move(read);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size())).close('}');
  return answer(std::move(json.text()));
}

// The SYSTEM.DAT of the document: the opened one as the edits leave it, or
// the text form compiled. Its bytes are sysconv_bytes() afterwards, and
// the answer is its size.
EMSCRIPTEN_KEEPALIVE const char* sysconv_container() {
  Session& s = session();
  MessageList said;
  s.bytes = s.opened.form == Form::Binary ? s.current_bytes : document_bytes(Form::Binary, s.current, said, LineEnds::Lf);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(s.bytes.size()));
  json.key("messages").open('[').close(']').close('}');
  return answer(std::move(json.text()));
}

EMSCRIPTEN_KEEPALIVE const char* sysconv_bytes() { return session().bytes.data(); }

}  // extern "C"
