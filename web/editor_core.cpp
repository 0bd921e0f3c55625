// The converter's core as the browser editor calls it (editor_core.hpp):
// the setting rows, a document opened as a conversion reads it (in steps,
// and only once it is known to be readable), its edits
// (document/edit_list.hpp) with their undo and redo, each change the one
// edit --set makes (document/edit.hpp) on the file as opened, the
// document's findings as it will be saved, a second file to compare with,
// the names the files are saved under, and the files it saves. Every
// answer is JSON or bytes; every rule of the text form, a line end and an
// encoding among them, is asked of the core, never known here. Built to
// WebAssembly for the page's worker, and natively for its tests.
#include "editor_core.hpp"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define SYSCONV_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define SYSCONV_EXPORT
#endif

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
#include "syntax/grammar.hpp"
#include "syntax/json_string.hpp"
#include "text/reader.hpp"
#include "text/writer.hpp"

#if defined(__EMSCRIPTEN__)
// How far a long reading has come, for the page's progress: the worker
// posts it on while the call goes on.
EM_JS(void, sysconv_tell_progress, (double done, double total), {
  if (Module.onProgress) Module.onProgress(done, total);
});
#else
namespace {
void sysconv_tell_progress(double, double) {}
}  // namespace
#endif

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

// What the entries of a zero-ended list are, where they are more than
// entries, for the page to count them when a cell ends the list.
struct EntryNoun {
  Field field;
  std::string_view noun;
};
constexpr EntryNoun kEntryNouns[] = {{Field::SV_FREQ, "tone"}, {Field::PROT_FREQ, "tone"}, {Field::WEIGHT, "weight"}};

std::string_view entry_noun(const Setting& setting) {
  for (const EntryNoun& noun : kEntryNouns) {
    if (noun.field == setting.field) return noun.noun;
  }
  return "entry";
}

// The findings of a file the page lists: the first of them, however many
// a file has, so that a file of thousands of findings is counted, not sent.
constexpr std::size_t kListedFindings = 300;
// And of each setting, the first few, shown beside its control.
constexpr std::size_t kFindingsPerSetting = 3;
// The bytes of a line the text view shows; the rest is counted.
constexpr std::size_t kShownLineBytes = 2000;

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
    append_json_string(out_, text);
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
    append_json_string(out_, name);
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
  std::string out_;
  bool fresh_ = true;
};

std::size_t index_of(const Setting& setting) { return static_cast<std::size_t>(&setting - kSettings.data()); }

std::size_t entries_per_row(const Setting& setting) {
  return info(setting.field).type == FieldType::Text ? 1 : info(setting.field).columns;
}

bool zero_ended(const Setting& setting) { return info(setting.field).list_end == ListEnd::AtZero; }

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

// Where in its setting a message is: the row its key names (a table's), or
// the one a completion warning names, and the entry where it names one.
struct Place {
  std::optional<std::size_t> row;
  std::optional<std::size_t> entry;
};
Place place_of(const Message& message, const Setting& setting) {
  if (message.args.empty()) return {};
  const MessageArg& first = message.args[0];
  if (message.id == MessageId::EmptyThreshold && first.is_number() && first.number() >= 1) {
    return {static_cast<std::size_t>(first.number() - 1), std::nullopt};
  }
  if (message.id == MessageId::EmptyWeight && first.is_number() && first.number() >= 1) {
    return {0, static_cast<std::size_t>(first.number() - 1)};
  }
  if (key_rows(setting) == 1 || first.is_number()) return {};
  KeyMatch match{nullptr, 0};
  if (find_key(first.text(), match) == LookupResult::Found && match.setting == &setting) return {match.row, std::nullopt};
  return {};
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
// the setting it concerns (-1 for none) and its row and entry there, its
// text as formatted here once, and the page's English for a German one.
void put_message(Json& json, const Message& message, const Setting* setting) {
  setting = setting_concerned(message, setting);
  json.item().open('{');
  json.key("id").string(name_of(message.id));
  json.key("line").number(static_cast<long long>(message.line));
  if (message.line > 0 && names_its_line(message.id)) json.key("lineInText").boolean(true);
  json.key("setting").number(setting == nullptr ? -1 : static_cast<long long>(index_of(*setting)));
  if (setting != nullptr) {
    const Place place = place_of(message, *setting);
    if (place.row) json.key("row").number(static_cast<long long>(*place.row));
    if (place.entry) json.key("entry").number(static_cast<long long>(*place.entry));
  }
  json.key("text").string(format(message));
  const std::string explanation = explanation_of(message);
  if (!explanation.empty()) json.key("explanation").string(explanation);
  json.close('}');
}

void put_messages(Json& json, std::string_view name, const std::vector<Message>& messages) {
  json.key(name).open('[');
  for (const Message& message : messages) put_message(json, message, nullptr);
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

// Tells the page how much of a long reading is done, a step at a time.
class ProgressSource final : public ByteSource {
 public:
  explicit ProgressSource(ByteSource& source, std::uint64_t total) : source_(source), total_(total) {}
  std::optional<std::size_t> read(std::span<char> buffer) override {
    const auto got = source_.read(buffer);
    if (got) {
      done_ += *got;
      if (done_ >= told_ + kStep || (*got == 0 && done_ > told_)) {
        told_ = done_;
        sysconv_tell_progress(static_cast<double>(done_), static_cast<double>(total_));
      }
    }
    return got;
  }
  std::optional<std::uint64_t> expected_size() const override { return source_.expected_size(); }
  bool unchanged() const override { return source_.unchanged(); }
  bool rewind() override { return source_.rewind(); }

 private:
  static constexpr std::uint64_t kStep = std::uint64_t{2} * 1024 * 1024;
  ByteSource& source_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::uint64_t told_ = 0;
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

Reading read_bytes(std::string_view name, Form form, std::string_view bytes, bool with_findings,
                   bool with_progress = false) {
  Reading reading;
  MessageList said;
  MemorySource memory(bytes);
  ProgressSource progress(memory, bytes.size());
  ByteSource& source = with_progress ? static_cast<ByteSource&>(progress) : memory;
  const ReadStatus status =
      read_document(form, source, name, reading.record, said, with_findings ? &reading.report : nullptr);
  reading.accepted = status == ReadStatus::Read || status == ReadStatus::NoSetting;
  reading.messages = said.messages();
  return reading;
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

// The text as it will be saved, as the reader reads it, and where each of
// its lines begins.
struct SavedLines {
  std::string text;
  std::vector<std::size_t> starts;
};

// The page's state: the document as opened, its edits and their history,
// what the edits make of it (its bytes, its record, its findings), and a
// file to compare with.
struct Session {
  Document opened = defaults_document();
  std::optional<TextLayout> layout;      // a text form's, as its reading finds it
  std::vector<Message> opened_messages;  // what reading it said
  EditList edits{row_values(Record())};
  std::vector<std::vector<EditLine>> undo;
  std::vector<std::vector<EditLine>> redo;
  // The line ends of new text, and of lines added to a text without its own.
  LineEnds new_line_ends = LineEnds::CrLf;
  // The document as the edits make it, as it will be saved in its own
  // form; none while it is the file as opened, which is then not held twice.
  std::optional<std::string> edited_bytes;
  Record current;
  Report report;
  std::optional<Record> compared;
  std::string compared_name;
  std::string output;  // the last answer, alive until the next call
  std::string bytes;   // the last file written
  SavedNames names;
  PendingOpen pending;
  std::optional<SavedLines> saved_lines;
};
Session& session() {
  static Session state;
  return state;
}

const std::string& current_bytes(const Session& s) { return s.edited_bytes ? *s.edited_bytes : s.opened.bytes; }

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
  MessageList said;
  std::optional<std::string> bytes =
      edit_document(s.opened.form, s.opened.bytes, assignments_of(lines), s.new_line_ends, said, s.opened.name);
  if (!bytes) {
    if (said.empty()) return Message{MessageId::EditNotReadBack, 0, {s.opened.name}};
    return said.messages().back();
  }
  const Reading reading = read_bytes(s.opened.name, s.opened.form, *bytes, true);
  s.edited_bytes = std::move(*bytes);
  s.current = reading.record;
  s.report = reading.report;
  s.saved_lines.reset();
  return std::nullopt;
}

// A new document: no edits, no history.
void start(Document document, Reading reading, SavedNames names) {
  Session& s = session();
  s.opened = std::move(document);
  s.layout.reset();
  if (s.opened.form == Form::Text) s.layout = text_layout(s.opened.bytes);
  s.opened_messages = reading.messages;
  s.edited_bytes.reset();
  s.current = reading.record;
  s.report = std::move(reading.report);
  s.edits = EditList(row_values(reading.record));
  s.undo.clear();
  s.redo.clear();
  s.names = std::move(names);
  s.saved_lines.reset();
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
// `value` itself without the blanks around it, or for `column` below a
// list's entries, the row as shown with that entry replaced. nullopt for a
// setting, row or column that is not there, and for an entry that is not
// one number.
std::optional<std::string> value_of_row(std::size_t index, std::size_t row, std::size_t column,
                                        std::string_view value) {
  if (index >= kSettings.size()) return std::nullopt;
  const Setting& setting = kSettings[index];
  if (row >= key_rows(setting)) return std::nullopt;
  if (column == kWholeRow) return std::string(trimmed(value));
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

std::string_view encoding_name(const DetectedEncoding& encoding) {
  const bool marked = encoding.mark_size > 0;
  switch (encoding.encoding) {
    case TextEncoding::Bytes: return marked ? "UTF-8 with a byte-order mark" : "UTF-8";
    case TextEncoding::Utf16Le: return marked ? "UTF-16 LE with a byte-order mark" : "UTF-16 LE without a byte-order mark";
    case TextEncoding::Utf16Be: return marked ? "UTF-16 BE with a byte-order mark" : "UTF-16 BE without a byte-order mark";
  }
  return "UTF-8";
}

std::string_view line_ends_name(LineEnds line_ends) { return line_ends == LineEnds::CrLf ? "crlf" : "lf"; }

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
  json.key("findings").open('[');
  for (const Finding& finding : report.listed) put_message(json, finding.message, finding.setting);
  json.close(']');
  json.key("count").number(static_cast<long long>(report.count));
}

// The state after an open: what reading the file said, its findings, and
// its encoding and line ends as the reading found them.
std::string opened_answer() {
  const Session& s = session();
  Json json;
  json.open('{');
  json.key("accepted").boolean(true);
  json.key("textForm").boolean(s.opened.form == Form::Text);
  const SavedNames& names = s.names;
  json.key("names").open('{').key("text").string(names.text).key("binary").string(names.binary);
  json.key("canonical").string(names.canonical).close('}');
  if (s.layout) {
    json.key("encoding").string(encoding_name(s.layout->encoding));
    if (s.layout->line_ends) json.key("lineEnds").string(line_ends_name(*s.layout->line_ends));
  }
  put_messages(json, "messages", s.opened_messages);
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

void drop_pending() { session().pending = PendingOpen(); }

// The lines added to a text without line ends of its own, and new text,
// take `line_ends`: the document is made anew where that changes it.
void use_new_line_ends(LineEnds line_ends) {
  Session& s = session();
  if (s.new_line_ends == line_ends) return;
  s.new_line_ends = line_ends;
  s.saved_lines.reset();
  if (s.opened.form == Form::Text && !(s.layout && s.layout->line_ends)) recompute(s.edits.lines());
}

// The text of the document as it will be saved: a text form's own bytes as
// the edits leave them; for a SYSTEM.DAT, the canonical text of its record.
std::string saved_text(MessageSink& said) {
  Session& s = session();
  if (s.opened.form == Form::Text) return current_bytes(s);
  return document_bytes(Form::Text, s.current, said, s.new_line_ends);
}

// The answer to an edit: whether it was taken, and why not.
void put_edit_answer(Json& json, const std::optional<Message>& refused) {
  json.key("taken").boolean(!refused);
  if (refused) json.key("reason").string(format(*refused));
}
std::string edit_answer(const std::optional<Message>& refused) {
  Json json;
  json.open('{');
  put_edit_answer(json, refused);
  json.close('}');
  return std::move(json.text());
}

// The answer to a file written into `bytes`: its size and what writing it
// said.
std::string file_answer(std::string bytes, const MessageList& said) {
  session().bytes = std::move(bytes);
  Json json;
  json.open('{').key("size").number(static_cast<long long>(session().bytes.size()));
  put_messages(json, "messages", said.messages());
  json.close('}');
  return std::move(json.text());
}

void put_setting_state(Json& json, const Setting& setting) {
  const Session& s = session();
  const Record& record = s.current;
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
      json.key("length").number(static_cast<long long>(zero_ended(setting) ? record.list_length(setting.field, row) : columns));
    }
    json.close('}');
  }
  json.close(']');
  json.key("findings").number(static_cast<long long>(s.report.by_setting[index_of(setting)]));
  json.key("ownFindings").open('[');
  for (const Finding& finding : s.report.first_of_settings) {
    if (setting_concerned(finding.message, finding.setting) == &setting) put_message(json, finding.message, &setting);
  }
  json.close(']');
  json.close('}');
}

}  // namespace
}  // namespace sysconv::web

using namespace sysconv;
using namespace sysconv::web;

extern "C" {

SYSCONV_EXPORT const char* sysconv_settings() {
  Json json;
  json.open('[');
  std::size_t group = 0;
  const Record defaults;
  for (const Setting& setting : kSettings) {
    if (group < std::size(kGroups) && setting.key == kGroups[group].first_key) ++group;
    json.item().open('{');
    json.key("key").string(setting.key);
    json.key("group").string(kGroups[group - 1].title);
    json.key("control").string(control_name(control_of(setting)));
    json.key("rowKeys").open('[');
    for (std::size_t row = 0; row < key_rows(setting); ++row) json.item().string(key_of(setting, row));
    json.close(']');
    json.key("rows").number(static_cast<long long>(key_rows(setting)));
    json.key("entries").number(static_cast<long long>(entries_per_row(setting)));
    json.key("zeroEnded").boolean(zero_ended(setting));
    if (zero_ended(setting)) json.key("entryNoun").string(entry_noun(setting));
    json.key("omitEmptyRows").boolean(setting.omit_empty_rows);
    put_entry_range(json, setting);
    json.key("choices").strings(choices_of(setting));
    json.key("valueNames").open('[');
    for (const ValueName& name : setting.value_names) {
      json.item().open('{').key("number").number(name.number).key("name").string(name.name).close('}');
    }
    json.close(']');
    json.key("description").string(setting.description);
    const ValueHelp help = value_help(setting);
    json.key("help").open('{').key("rule").string(help.rule);
    json.key("taken").strings(help.taken).key("refused").strings(help.refused).close('}');
    json.key("defaults").open('[');
    for (std::size_t row = 0; row < key_rows(setting); ++row) json.item().string(shown_value(setting, row, defaults));
    json.close(']');
    json.close('}');
  }
  json.close(']');
  return answer(std::move(json.text()));
}

SYSCONV_EXPORT const char* sysconv_state() {
  Session& s = session();
  Json json;
  json.open('{').key("settings").open('[');
  for (const Setting& setting : kSettings) put_setting_state(json, setting);
  json.close(']');
  put_report(json, s.report);
  json.key("edits").number(static_cast<long long>(s.edits.lines().size()));
  // The edits as KEY=VALUE: what the page keeps to know whether the
  // document was saved since.
  std::vector<std::string> lines;
  for (const Assignment& assignment : assignments_of(s.edits.lines())) lines.push_back(assignment.key + "=" + assignment.value);
  json.key("editLines").strings(lines);
  json.key("undo").number(static_cast<long long>(s.undo.size()));
  json.key("redo").number(static_cast<long long>(s.redo.size()));
  json.key("lineEnds").string(line_ends_name(s.new_line_ends));
  if (s.compared) {
    json.key("compare").open('{').key("name").string(s.compared_name).key("rows").open('[');
    for (const RowDifference& difference : differences(s.current, *s.compared)) {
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

SYSCONV_EXPORT char* sysconv_open_buffer(const char* name, std::size_t size) {
  PendingOpen& p = session().pending;
  p = PendingOpen();
  p.document.name = name;
  p.document.form = form_of(p.document.name).value_or(Form::Binary);
  p.document.bytes.resize(size);
  return p.document.bytes.data();
}

SYSCONV_EXPORT const char* sysconv_open_check() {
  PendingOpen& p = session().pending;
  p.reading = read_bytes(p.document.name, p.document.form, p.document.bytes, true, true);
  Json json;
  json.open('{');
  json.key("accepted").boolean(p.reading->accepted);
  json.key("textForm").boolean(p.document.form == Form::Text);
  put_messages(json, "messages", p.reading->messages);
  json.key("count").number(static_cast<long long>(p.reading->report.count));
  json.close('}');
  return answer(std::move(json.text()));
}

SYSCONV_EXPORT const char* sysconv_open_commit() {
  PendingOpen& p = session().pending;
  if (!p.reading || !p.reading->accepted) return answer("{\"accepted\":false}");
  SavedNames names = saved_names(p.document.name, p.document.form);
  start(std::move(p.document), std::move(*p.reading), std::move(names));
  drop_pending();
  return answer(opened_answer());
}

SYSCONV_EXPORT void sysconv_open_drop() { drop_pending(); }

// Reads a text of 1 MiB twice, findings and layout included, and forgets
// it. The engine runs a module first in code compiled quickly and compiles
// the functions that run long again, optimised; but a call keeps the code
// it began with, so without this the first large file opened is read by
// the quick code (a 50 MB text's check took 0.22 s, read again 0.11 to
// 0.16 s).
SYSCONV_EXPORT void sysconv_warm() {
  Record defaults;
  IgnoredMessages ignored;
  read_text_form(std::string_view(), defaults, ignored);
  MessageList said;
  const std::string copy = document_bytes(Form::Text, defaults, said, LineEnds::CrLf) + "BAUDRATE=1152OO\r\n";
  std::string text;
  while (text.size() < (std::size_t{1} << 20)) text += copy;
  for (int pass = 0; pass < 2; ++pass) {
    (void)read_bytes("SYSTEM.INI", Form::Text, text, true);
    (void)text_layout(text);
  }
}

SYSCONV_EXPORT void sysconv_reset() {
  Document defaults = defaults_document();
  Reading reading = read_bytes(defaults.name, defaults.form, defaults.bytes, true);
  start(std::move(defaults), std::move(reading), SavedNames());
}

SYSCONV_EXPORT const char* sysconv_set(std::size_t index, std::size_t row, std::size_t column, const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  if (!line_value) return answer("{\"taken\":false}");
  const Setting& setting = kSettings[index];
  const Record& record = session().current;
  const std::size_t length_before = zero_ended(setting) ? record.list_length(setting.field, row) : 0;
  const std::optional<Message> refused = edit([&](EditList& edits) { edits.set(setting, row, *line_value); });
  Json json;
  json.open('{');
  put_edit_answer(json, refused);
  // A cell that ended a zero-ended list: where the list now ends.
  if (!refused && column != kWholeRow && zero_ended(setting)) {
    const std::size_t length = session().current.list_length(setting.field, row);
    if (length < length_before && length <= column) json.key("listEnds").number(static_cast<long long>(length));
  }
  json.close('}');
  return answer(std::move(json.text()));
}

SYSCONV_EXPORT const char* sysconv_check(std::size_t index, std::size_t row, std::size_t column, const char* value) {
  const std::optional<std::string> line_value = value_of_row(index, row, column, value);
  Json json;
  json.open('{');
  json.key("taken").boolean(line_value.has_value());
  if (line_value) {
    const std::vector<EditLine> line{{&kSettings[index], row, *line_value}};
    const std::vector<Message> refused = check_assignments(assignments_of(line));
    if (!refused.empty()) json.key("reason").string(format(refused.front()));
  }
  json.close('}');
  return answer(std::move(json.text()));
}

SYSCONV_EXPORT const char* sysconv_revert(std::size_t index) {
  if (index >= kSettings.size()) return answer(edit_answer(std::nullopt));
  return answer(edit_answer(edit([&](EditList& edits) { edits.revert(kSettings[index]); })));
}

SYSCONV_EXPORT const char* sysconv_take(std::size_t index, std::size_t row) {
  Session& s = session();
  if (!s.compared || index >= kSettings.size() || row >= key_rows(kSettings[index])) {
    return answer(edit_answer(std::nullopt));
  }
  const std::string value = shown_value(kSettings[index], row, *s.compared);
  return answer(edit_answer(edit([&](EditList& edits) { edits.set(kSettings[index], row, value); })));
}

SYSCONV_EXPORT const char* sysconv_take_all() {
  Session& s = session();
  if (!s.compared) return answer(edit_answer(std::nullopt));
  const std::vector<RowDifference> rows = differences(s.current, *s.compared);
  return answer(edit_answer(edit([&](EditList& edits) {
    for (const RowDifference& row : rows) edits.set(*row.setting, row.row, shown_value(*row.setting, row.row, *s.compared));
  })));
}

SYSCONV_EXPORT int sysconv_undo() {
  Session& s = session();
  if (s.undo.empty()) return 0;
  s.redo.push_back(s.edits.lines());
  s.edits.replace(std::move(s.undo.back()));
  s.undo.pop_back();
  recompute(s.edits.lines());
  return 1;
}

SYSCONV_EXPORT int sysconv_redo() {
  Session& s = session();
  if (s.redo.empty()) return 0;
  s.undo.push_back(s.edits.lines());
  s.edits.replace(std::move(s.redo.back()));
  s.redo.pop_back();
  recompute(s.edits.lines());
  return 1;
}

SYSCONV_EXPORT const char* sysconv_compare(const char* name, const std::uint8_t* bytes, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  const Form form = form_of(name).value_or(Form::Binary);
  const Reading reading = read_bytes(name, form, file, false);
  if (reading.accepted) {
    session().compared = reading.record;
    session().compared_name = name;
  }
  Json json;
  json.open('{').key("accepted").boolean(reading.accepted).key("textForm").boolean(form == Form::Text);
  put_messages(json, "messages", reading.messages);
  json.close('}');
  return answer(std::move(json.text()));
}

SYSCONV_EXPORT void sysconv_compare_close() {
  session().compared.reset();
  session().compared_name.clear();
}

SYSCONV_EXPORT void sysconv_use_line_ends(int crlf) { use_new_line_ends(crlf != 0 ? LineEnds::CrLf : LineEnds::Lf); }

SYSCONV_EXPORT const char* sysconv_container() {
  Session& s = session();
  MessageList said;
  return answer(file_answer(s.opened.form == Form::Binary ? current_bytes(s)
                                                          : document_bytes(Form::Binary, s.current, said, LineEnds::Lf),
                            said));
}

SYSCONV_EXPORT const char* sysconv_saved_text() {
  MessageList said;
  std::string text = saved_text(said);
  return answer(file_answer(std::move(text), said));
}

SYSCONV_EXPORT const char* sysconv_text_form() {
  MessageList said;
  std::string text = document_bytes(Form::Text, session().current, said, session().new_line_ends);
  return answer(file_answer(std::move(text), said));
}

SYSCONV_EXPORT const char* sysconv_bytes() { return session().bytes.data(); }

SYSCONV_EXPORT void sysconv_bytes_done() { std::string().swap(session().bytes); }

SYSCONV_EXPORT const char* sysconv_saved_lines() {
  Session& s = session();
  if (!s.saved_lines) {
    IgnoredMessages ignored;
    const std::string saved = saved_text(ignored);
    MemorySource raw(saved);
    TextFormSource source(raw, ignored);
    SavedLines lines;
    std::string chunk(16 * 1024, '\0');
    for (std::optional<std::size_t> got; (got = source.read(chunk)) && *got > 0;) lines.text.append(chunk.data(), *got);
    for (std::size_t at = 0; at < lines.text.size(); at = grammar::line_at(lines.text, at).next) lines.starts.push_back(at);
    s.saved_lines = std::move(lines);
  }
  Json json;
  json.open('{').key("lines").number(static_cast<long long>(s.saved_lines->starts.size()));
  if (s.layout) json.key("encoding").string(encoding_name(s.layout->encoding));
  const bool own_ends = s.layout && s.layout->line_ends;
  json.key("lineEnds").string(line_ends_name(own_ends ? *s.layout->line_ends : s.new_line_ends));
  json.close('}');
  return answer(std::move(json.text()));
}

SYSCONV_EXPORT const char* sysconv_lines(std::size_t first, std::size_t count) {
  Session& s = session();
  if (!s.saved_lines) sysconv_saved_lines();
  const SavedLines& lines = *s.saved_lines;
  Json json;
  json.open('{').key("lines").open('[');
  for (std::size_t n = std::max<std::size_t>(first, 1); n < first + count && n <= lines.starts.size(); ++n) {
    const std::string_view text = grammar::line_at(lines.text, lines.starts[n - 1]).text;
    json.item().open('{').key("text").string(text.substr(0, kShownLineBytes));
    if (text.size() > kShownLineBytes) json.key("more").number(static_cast<long long>(text.size() - kShownLineBytes));
    json.close('}');
  }
  json.close(']').close('}');
  return answer(std::move(json.text()));
}

SYSCONV_EXPORT void sysconv_saved_lines_done() { session().saved_lines.reset(); }

}  // extern "C"
