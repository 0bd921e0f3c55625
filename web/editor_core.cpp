// The converter's core as the browser editor calls it: the setting rows, a
// document opened as a conversion reads it (in steps, so that the page can
// paint between them, and only once it is known to be readable), the edits
// as lines after its own (document/edit_list.hpp) with their undo and redo, the
// findings of both, a second file to compare with, the names the files
// are saved under, the text as it will be saved, and the two files a
// conversion writes. Every answer is JSON or bytes; no rule of the text
// form is known on the page's side.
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

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "document/check.hpp"
#include "settings/codec.hpp"
#include "document/document.hpp"
#include "document/differences.hpp"
#include "document/edit_list.hpp"
#include "settings/key_index.hpp"
#include "text/reader.hpp"
#include "settings/settings.hpp"
#include "syntax/encoding.hpp"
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

// The findings of a file as it opens: the first kListedFindings of them,
// how many there are, and how many concern each setting. The completion
// pass's warnings are left out (they are the document's, shown as they
// stand after the edits), and so is the finding that no line sets
// anything (which holds only until an edit adds a line).
class OpenedFindings final : public FindingSink {
 public:
  explicit OpenedFindings(std::vector<Message> warnings) : warnings_(std::move(warnings)) {}

  void add(Finding finding) override {
    if (finding.message.line == 0 && finding.setting == nullptr) {
      if (finding.message.id == MessageId::CheckNoSetting) {
        no_setting = true;
        return;
      }
      const auto warning = std::find(warnings_.begin(), warnings_.end(), finding.message);
      if (warning != warnings_.end()) {
        warnings_.erase(warning);
        return;
      }
    }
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
  bool no_setting = false;

 private:
  std::vector<Message> warnings_;
};

// A document's findings and messages as opened, for the page's panel.
struct OpenedReport {
  std::vector<Finding> listed;
  std::uint64_t count = 0;
  std::array<std::uint64_t, kSettings.size()> by_setting{};
  std::vector<Finding> first_of_settings;
  bool no_setting = false;
};

// A file being opened, step by step: its bytes, its lines as read up to
// the completion pass (a text form's), then its reading as a check reads
// it. It becomes the document only once it is known to be readable.
struct Opened {
  bool accepted;
  Form form;
  Record record;
  std::vector<Message> messages;
};
struct PendingOpen {
  std::string name;
  std::string bytes;
  Form form = Form::Binary;
  std::optional<OpenedLines> lines;
  std::vector<Message> warnings;
  std::optional<Opened> opened;
  OpenedReport report;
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
// the record they give with its findings, and a file to compare with.
struct Session {
  OpenedLines opened;
  OpenedReport report;
  EditList edits{row_values(Record())};
  std::vector<std::vector<EditLine>> undo;
  std::vector<std::vector<EditLine>> redo;
  Record current;
  std::vector<Finding> edit_findings;  // of the edit lines
  std::vector<Finding> warnings;       // of the completion pass
  std::optional<Record> compared;
  std::string compared_name;
  std::string output;  // the last answer, alive until the next call
  std::string bytes;   // the last file written
  // The file as opened, for the text as it will be saved: a text form's
  // own bytes, or the record whose canonical text a SYSTEM.DAT (or the
  // built-in defaults) opened as, written with the line ends asked for.
  std::string opened_name;
  std::string opened_text;
  std::optional<Record> decompiled{Record()};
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

// Reads the edit lines after the opened ones, as a conversion of the file
// with those lines at its end does.
void recompute() {
  Session& s = session();
  FindingList findings;
  s.current = apply_edits(s.opened, s.edits.lines(), findings);
  s.edit_findings.clear();
  s.warnings.clear();
  const auto& lines = s.edits.lines();
  for (Finding& finding : findings.take()) {
    // A line the reader finds no value in names no setting; its edit does.
    const std::uint64_t line = finding.message.line;
    if (finding.setting == nullptr && line > s.opened.line_count && line - s.opened.line_count <= lines.size()) {
      finding.setting = lines[static_cast<std::size_t>(line - s.opened.line_count - 1)].setting;
    }
    (line == 0 ? s.warnings : s.edit_findings).push_back(std::move(finding));
  }
  // Until an edit adds a line, the file sets nothing, as its check said.
  if (s.report.no_setting && s.edits.lines().empty()) {
    s.warnings.insert(s.warnings.begin(), Finding{Message{MessageId::CheckNoSetting}, nullptr});
  }
}

// A new document: no edits, no history.
void start(OpenedLines opened, OpenedReport report) {
  Session& s = session();
  s.opened = std::move(opened);
  s.report = std::move(report);
  FindingList ignored;
  s.edits = EditList(row_values(apply_edits(s.opened, {}, ignored)));
  s.undo.clear();
  s.redo.clear();
  recompute();
}

// Changes the edits by `change`, kept for undo when it changed them.
template <class Change>
void edit(Change change) {
  Session& s = session();
  std::vector<EditLine> before = s.edits.lines();
  change(s.edits);
  if (s.edits.lines() == before) return;
  s.undo.push_back(std::move(before));
  s.redo.clear();
  recompute();
}

// The record the edits give, without their findings: for a trial of a
// value (whether a flag can move), which needs no line numbers.
Record trial_record(const EditList& edits) {
  Record record = session().opened.record;
  const std::string text = text_of(edits.lines());
  MemorySource source(text);
  IgnoredMessages ignored;
  read_text_lines(source, record, ignored);
  complete_text_form(record, ignored);
  return record;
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
  if (column == kWholeRow) return std::string(value.substr(0, value.find('\n')));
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

void put_report(Json& json, const OpenedReport& report) {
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

// The state after an open: the document's findings as opened.
std::string opened_answer(bool accepted, bool text_form, const std::vector<Message>& messages) {
  Json json;
  json.open('{');
  json.key("accepted").boolean(accepted);
  json.key("textForm").boolean(text_form);
  json.key("lines").number(static_cast<long long>(session().opened.line_count));
  const SavedNames& names = session().names;
  json.key("names").open('{').key("text").string(names.text).key("binary").string(names.binary);
  json.key("canonical").string(names.canonical).close('}');
  const auto ends = session().decompiled ? std::nullopt : line_ends_of(session().opened_text);
  if (ends) json.key("lineEnds").string(*ends == LineEnds::CrLf ? "crlf" : "lf");
  json.key("messages").open('[');
  for (const Message& message : messages) put_message(json, message, nullptr);
  json.close(']');
  put_report(json, session().report);
  json.close('}');
  return std::move(json.text());
}

// Reads a file's bytes under its name as a conversion of it reads them;
// with `findings`, as a check reads them.
Opened read_file(std::string_view name, std::string_view bytes, FindingSink* findings) {
  Opened opened{false, form_of(name).value_or(Form::Binary), Record(), {}};
  MessageList said;
  MemorySource source(bytes);
  const ReadStatus status = read_document(opened.form, source, name, opened.record, said, findings);
  opened.accepted = status == ReadStatus::Read || status == ReadStatus::NoSetting;
  opened.messages = said.messages();
  return opened;
}

// The completion pass's warnings for lines as opened.
std::vector<Message> warnings_of(const OpenedLines& lines) {
  Record record = lines.record;
  MessageList warnings;
  complete_text_form(record, warnings);
  return warnings.messages();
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

// The document anew, opened as `opened` from `text` (or, where `text` is
// empty, from the canonical text of `decompiled`).
void begin_document(OpenedLines opened, OpenedReport report, std::string name, std::string text,
                    std::optional<Record> decompiled, SavedNames names) {
  Session& s = session();
  s.opened_name = std::move(name);
  s.opened_text = std::move(text);
  s.decompiled = std::move(decompiled);
  s.names = std::move(names);
  start(std::move(opened), std::move(report));
}

// The first step of an open: a text form's lines up to the completion
// pass, and so the warnings its check ends with.
void read_pending_lines() {
  PendingOpen& p = session().pending;
  p.form = form_of(p.name).value_or(Form::Binary);
  p.lines.reset();
  p.warnings.clear();
  p.opened.reset();
  if (p.form != Form::Text) return;
  MemorySource source(p.bytes);
  IgnoredMessages ignored;
  read_opened_lines(source, p.lines.emplace(), ignored);
  p.warnings = warnings_of(*p.lines);
}

// The second step: the file read as a check reads it.
void check_pending() {
  PendingOpen& p = session().pending;
  OpenedFindings findings(std::move(p.warnings));
  p.opened = read_file(p.name, p.bytes, &findings);
  p.report = OpenedReport{std::move(findings.listed), findings.count, findings.by_setting,
                          std::move(findings.first_of_settings), findings.no_setting};
}

// The last: a readable file becomes the document, its bytes kept as the
// text that edits are saved in.
void commit_pending() {
  Session& s = session();
  PendingOpen& p = s.pending;
  std::optional<Record> decompiled;
  if (!p.lines) {
    // A SYSTEM.DAT opens as its decompiled text.
    p.lines = opened_lines_of(p.opened->record);
    decompiled = p.opened->record;
    p.bytes.clear();
  }
  SavedNames names = saved_names(p.name, p.form);
  begin_document(std::move(*p.lines), std::move(p.report), p.name, std::move(p.bytes), std::move(decompiled),
                 std::move(names));
}

void drop_pending() {
  PendingOpen& p = session().pending;
  p = PendingOpen();
}

std::string pending_answer() {
  const PendingOpen& p = session().pending;
  Json json;
  json.open('{');
  json.key("accepted").boolean(p.opened->accepted);
  json.key("textForm").boolean(p.form == Form::Text);
  json.key("messages").open('[');
  for (const Message& message : p.opened->messages) put_message(json, message, nullptr);
  json.close(']');
  json.key("count").number(static_cast<long long>(p.report.count));
  json.close('}');
  return std::move(json.text());
}

// Where a text's edit lines, added after its last byte, would not be read
// as its lines: UTF-16 (the lines are UTF-8), or a byte 26 that ends the
// text before its last byte.
bool lines_after_end_misread(std::string_view text) {
  const auto encoding = detect_encoding(text.substr(0, kEncodingSample), false);
  if (encoding && encoding->encoding != TextEncoding::Bytes) return true;
  const std::size_t mark = text.find('\x1a');
  return mark != std::string_view::npos && mark + 1 < text.size();
}

// The text of the document as it will be saved: the file as opened (a
// SYSTEM.DAT's canonical text), a line end if its last line has none, then
// the edit lines, with the file's own line ends (those of its first line;
// `line_ends` for a text without any and for a SYSTEM.DAT's text). Edit
// line k is line line_count + k of it, as the findings number it.
std::string saved_text(LineEnds line_ends, MessageSink& said) {
  Session& s = session();
  std::string text = s.decompiled ? document_bytes(Form::Text, *s.decompiled, said, line_ends) : s.opened_text;
  const LineEnds ends = line_ends_of(text).value_or(line_ends);
  const std::string lines = text_of(s.edits.lines());
  if (lines.empty()) return text;
  if (!text.empty() && text.back() != '\n') text.append(ends == LineEnds::CrLf ? "\r\n" : "\n");
  text.reserve(text.size() + lines.size() * 2);
  for (const char c : lines) {
    if (c == '\n' && ends == LineEnds::CrLf) text.push_back('\r');
    text.push_back(c);
  }
  return text;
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
// opened, its line if it was edited, its entries, whether it differs from
// the built-in default; the values a flag can be given; how many findings
// concern each setting; the findings of the edit lines and the completion
// pass's warnings; the edits, undo and redo; and the rows that differ from
// the compared file.
EMSCRIPTEN_KEEPALIVE const char* sysconv_state() {
  Session& s = session();
  const Record& record = s.current;
  std::array<std::uint64_t, kSettings.size()> findings = s.report.by_setting;
  for (const auto* list : {&s.edit_findings, &s.warnings}) {
    for (const Finding& finding : *list) {
      const Setting* setting = setting_concerned(finding.message, finding.setting);
      if (setting != nullptr) ++findings[index_of(*setting)];
    }
  }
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
    if (control_of(setting) == Control::Flag) {
      // A value a line can give it, or its value as opened.
      json.key("settable").open('[');
      for (const std::string_view flag : {"0", "1"}) {
        EditList trial = s.edits;
        trial.set(setting, 0, flag);
        if (shown_value(setting, 0, trial_record(trial)) == flag) json.item().string(flag);
      }
      json.close(']');
    }
    json.key("findings").number(static_cast<long long>(findings[index_of(setting)]));
    // The first of those the file as opened holds.
    json.key("openedFindings").open('[');
    for (const Finding& finding : s.report.first_of_settings) {
      if (setting_concerned(finding.message, finding.setting) == &setting) put_message(json, finding.message, &setting);
    }
    json.close(']');
    json.close('}');
  }
  json.close(']');
  put_findings(json, "editFindings", s.edit_findings);
  put_findings(json, "warnings", s.warnings);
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
  p.name = name;
  p.bytes.assign(reinterpret_cast<const char*>(bytes), size);
  read_pending_lines();
  check_pending();
  if (!p.opened->accepted) {
    std::string refused = pending_answer();
    drop_pending();
    return answer(std::move(refused));
  }
  const bool text_form = p.form == Form::Text;
  const std::vector<Message> messages = p.opened->messages;
  commit_pending();
  drop_pending();
  return answer(opened_answer(true, text_form, messages));
}

// An open in steps, each short enough for the page to paint between them,
// which changes the document only at the last: the file's bytes go into
// the buffer this returns (`size` of them, under `name`), the lines and
// then the check read them, and the page then opens the file or drops it.
EMSCRIPTEN_KEEPALIVE char* sysconv_open_buffer(const char* name, std::size_t size) {
  PendingOpen& p = session().pending;
  p = PendingOpen();
  p.name = name;
  p.form = form_of(p.name).value_or(Form::Binary);
  p.bytes.resize(size);
  return p.bytes.data();
}

EMSCRIPTEN_KEEPALIVE void sysconv_open_lines() { read_pending_lines(); }

// What the reading says: whether the file can be opened, its messages and
// how many findings it has.
EMSCRIPTEN_KEEPALIVE const char* sysconv_open_check() {
  check_pending();
  return answer(pending_answer());
}

// The checked file becomes the document; the answer is as sysconv_open's.
EMSCRIPTEN_KEEPALIVE const char* sysconv_open_commit() {
  PendingOpen& p = session().pending;
  if (!p.opened || !p.opened->accepted) return answer("{\"accepted\":false}");
  const bool text_form = p.form == Form::Text;
  const std::vector<Message> messages = p.opened->messages;
  commit_pending();
  drop_pending();
  return answer(opened_answer(true, text_form, messages));
}

EMSCRIPTEN_KEEPALIVE void sysconv_open_drop() { drop_pending(); }

// Back to the built-in defaults, as if their canonical text were opened.
EMSCRIPTEN_KEEPALIVE void sysconv_reset() {
  begin_document(opened_lines_of(Record()), OpenedReport(), std::string(kDefaultBinary), {}, Record(), SavedNames());
}

// Sets a row of setting `index` to `value`, as a line of a text form
// after the file's last would: for a list, `column` below its entries sets
// that entry alone in the row as shown. The answer says whether it was
// taken: an entry that is not one number is refused.
EMSCRIPTEN_KEEPALIVE const char* sysconv_set(std::size_t index, std::size_t row, std::size_t column,
                                             const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  if (!line_value) return answer("{\"taken\":false}");
  edit([&](EditList& edits) { edits.set(kSettings[index], row, *line_value); });
  return answer("{\"taken\":true}");
}

// Drops every edit line of setting `index`.
EMSCRIPTEN_KEEPALIVE void sysconv_revert(std::size_t index) {
  if (index < kSettings.size()) edit([&](EditList& edits) { edits.revert(kSettings[index]); });
}

// Sets a row to its value in the compared file.
EMSCRIPTEN_KEEPALIVE void sysconv_take(std::size_t index, std::size_t row) {
  Session& s = session();
  if (!s.compared || index >= kSettings.size() || row >= key_rows(kSettings[index])) return;
  const std::string value = shown_value(kSettings[index], row, *s.compared);
  edit([&](EditList& edits) { edits.set(kSettings[index], row, value); });
}

// Sets every row that differs from the compared file to its value there,
// as one change.
EMSCRIPTEN_KEEPALIVE void sysconv_take_all() {
  Session& s = session();
  if (!s.compared) return;
  const std::vector<RowDifference> rows = differences(s.current, *s.compared);
  edit([&](EditList& edits) {
    for (const RowDifference& row : rows) edits.set(*row.setting, row.row, shown_value(*row.setting, row.row, *s.compared));
  });
}

// The edits as they were before the last change, or after it again.
EMSCRIPTEN_KEEPALIVE int sysconv_undo() {
  Session& s = session();
  if (s.undo.empty()) return 0;
  s.redo.push_back(s.edits.lines());
  std::vector<EditLine> lines = std::move(s.undo.back());
  s.undo.pop_back();
  s.edits.replace(std::move(lines));
  recompute();
  return 1;
}

EMSCRIPTEN_KEEPALIVE int sysconv_redo() {
  Session& s = session();
  if (s.redo.empty()) return 0;
  s.undo.push_back(s.edits.lines());
  std::vector<EditLine> lines = std::move(s.redo.back());
  s.redo.pop_back();
  s.edits.replace(std::move(lines));
  recompute();
  return 1;
}

// What the check finds of a row's line set to `value` while it is being
// typed, where the line would stand; nothing is set.
EMSCRIPTEN_KEEPALIVE const char* sysconv_check(std::size_t index, std::size_t row, std::size_t column,
                                               const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  Json json;
  json.open('{');
  json.key("taken").boolean(line_value.has_value());
  std::vector<Finding> own;
  if (line_value) {
    Session& s = session();
    EditList trial = s.edits;
    trial.set(kSettings[index], row, *line_value);
    FindingList findings;
    apply_edits(s.opened, trial.lines(), findings);
    const auto& lines = trial.lines();
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const EditLine& line) { return line.setting == &kSettings[index] && line.row == row; });
    if (at != lines.end()) {
      const std::uint64_t number = s.opened.line_count + 1 + static_cast<std::uint64_t>(at - lines.begin());
      for (const Finding& finding : findings.findings()) {
        if (finding.message.line == number) own.push_back(finding);
      }
    }
  }
  put_findings(json, "findings", own);
  json.close('}');
  return answer(std::move(json.text()));
}

// Opens a second file to compare the document with, read as a conversion
// reads it; the answer holds what the reading said.
EMSCRIPTEN_KEEPALIVE const char* sysconv_compare(const char* name, const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const Opened opened = read_file(name, data, nullptr);
  const bool accepted = opened.accepted;
  if (accepted) {
    session().compared = opened.record;
    session().compared_name = name;
  }
  Json json;
  json.open('{').key("accepted").boolean(accepted).key("textForm").boolean(opened.form == Form::Text);
  json.key("messages").open('[');
  for (const Message& message : opened.messages) put_message(json, message, nullptr);
  json.close(']').close('}');
  return answer(std::move(json.text()));
}

EMSCRIPTEN_KEEPALIVE void sysconv_compare_close() {
  session().compared.reset();
  session().compared_name.clear();
}

// The edit lines, as a text after the file's last line.
EMSCRIPTEN_KEEPALIVE const char* sysconv_edit_lines() { return answer(text_of(session().edits.lines())); }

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
// "\r\n" line ends when `crlf` where the file has none of its own: its
// bytes are sysconv_bytes() afterwards, and the answer is its size and
// what writing it reported.
EMSCRIPTEN_KEEPALIVE const char* sysconv_saved_text(int crlf) {
  MessageList said;
  session().bytes = saved_text(crlf != 0 ? LineEnds::CrLf : LineEnds::Lf, said);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size()));
  // Until edits are made in the text itself: where lines after its end
  // would not read as lines of it, the page says so.
  if (!session().decompiled && !session().edits.lines().empty() && lines_after_end_misread(session().opened_text)) {
    json.key("linesMisread").boolean(true);
  }
  json.key("messages").open('[');
  for (const Message& message : said.messages()) put_message(json, message, nullptr);
  json.close(']').close('}');
  return answer(std::move(json.text()));
}

// The SYSTEM.DAT of the document: its bytes are sysconv_bytes()
// afterwards, and the answer is its size.
EMSCRIPTEN_KEEPALIVE const char* sysconv_container() {
  MessageList said;
  session().bytes = document_bytes(Form::Binary, session().current, said, LineEnds::Lf);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size()));
  json.key("messages").open('[').close(']').close('}');
  return answer(std::move(json.text()));
}

EMSCRIPTEN_KEEPALIVE const char* sysconv_bytes() { return session().bytes.data(); }

}  // extern "C"
