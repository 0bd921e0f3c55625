// The edit of a document: the targets of the assignments, how a text form
// comes to hold them (tried way by way, each read back), and the bytes of
// a SYSTEM.DAT that change.
#include "document/edit.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "config/container.hpp"
#include "settings/codec.hpp"
#include "settings/key_index.hpp"
#include "document/edit_list.hpp"
#include "text/long_line.hpp"
#include "text/reader.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

constexpr std::size_t kChunk = std::size_t{16} * 1024;

// The lines of a text that set a row, as many as are kept of them: where
// each stands in the file, and what the check finds of it as it is.
struct LineSpan {
  std::uint64_t line;
  LinePlaces places;
  std::vector<Finding> findings = {};
};
// Every line of a row is kept up to this many; the last line always.
constexpr std::size_t kMostLinesKept = 256;

struct RowLines {
  std::vector<LineSpan> every;
  std::optional<LineSpan> last;
  // The last line of the row's key with nothing after its "=", which the
  // value fills where no line sets the row, so that no second line appears.
  std::optional<LineSpan> valueless;
  bool all_kept = true;

  // The line the value goes to, of the last line's way; none where a line
  // is added.
  const std::optional<LineSpan>& last_or_valueless() const { return last ? last : valueless; }
};

// Says each message to two sinks.
class BothSinks final : public MessageSink {
 public:
  BothSinks(MessageSink& first, MessageSink& second) : first_(first), second_(second) {}
  using MessageSink::add;
  void add(Message message) override {
    first_.add(message);
    second_.add(std::move(message));
  }

 private:
  MessageSink& first_;
  MessageSink& second_;
};

// The reader's view of the lines that set the rows assigned, and of the
// rows those decide how to read (NO_AGE, by SYSTEM_MODE), with what the
// check finds of each line as the text is, so that a plan can be held to
// finding nothing new of them. What the reading says goes to messages(),
// which tells `told` as well.
class LinesOfRows final : public LineObserver, private FindingSink {
 public:
  LinesOfRows(std::span<const Assignment> assignments, MessageSink& told)
      : check_(*this), messages_(told, check_.messages()) {
    for (std::size_t i = 0; i < assignments.size(); ++i) watched_.push_back({assignments[i].target, i});
    for (std::size_t i = 0; i < assignments.size(); ++i) {
      for (const Setting& setting : kSettings) {
        if (decided_by(setting) != assignments[i].target.setting->field) continue;
        for (std::size_t row = 0; row < rows_of(setting); ++row) watched_.push_back({SettingRow{&setting, row}, i});
      }
    }
    lines_.resize(watched_.size());
  }

  MessageSink& messages() { return messages_; }

  bool wants_places() const override { return true; }
  void line_begins(std::uint64_t line) override {
    line_ended();
    line_ = line;
    check_.observer().line_begins(line);
  }
  void setting_named(const Setting& setting) override { check_.observer().setting_named(setting); }
  void setting_line(const SettingLine& line) override {
    check_.observer().setting_line(line);
    if (!line.row) return;
    const SettingRow row{&line.setting, *line.row};
    for (std::size_t i = 0; i < watched_.size(); ++i) {
      if (!(watched_[i].row == row)) continue;
      RowLines& lines = lines_[i];
      const LineSpan span{line_, line.placing->places()};
      lines.last = span;
      if (lines.every.size() < kMostLinesKept) {
        lines.every.push_back(span);
      } else {
        lines.all_kept = false;
      }
    }
  }
  void valueless_line(const KeptText& key, const LinePlacing* placing) override {
    check_.observer().valueless_line(key, placing);
    KeyMatch match{};
    if (!key.whole() || find_key(key.start, match) != LookupResult::Found) return;
    const SettingRow row{match.setting, match.row};
    for (std::size_t i = 0; i < watched_.size(); ++i) {
      if (watched_[i].row == row) lines_[i].valueless = LineSpan{line_, placing->places()};
    }
  }
  void text_read(const TextShape& shape) override {
    shape_ = shape;
    check_.observer().text_read(shape);
  }
  void text_ends() override {}
  // Once the last line is read.
  void lines_ended() {
    line_ended();
    lines_read_ = line_;
    for (const RowLines& lines : lines_) {
      for_each_span(lines, [&](const LineSpan& span) { kept_lines_.push_back(span.line); });
    }
    std::sort(kept_lines_.begin(), kept_lines_.end());
  }

  const RowLines& of(std::size_t assignment) const { return lines_[assignment]; }
  const TextShape& shape() const { return shape_; }
  // How many lines the text has.
  std::uint64_t lines_read() const { return lines_read_; }
  // Whether a line sets a row assigned, and is kept.
  bool kept(std::uint64_t line) const { return std::binary_search(kept_lines_.begin(), kept_lines_.end(), line); }
  // What the check found of a line kept.
  std::span<const Finding> findings_of(std::uint64_t line) const {
    for (const RowLines& lines : lines_) {
      std::span<const Finding> found;
      bool seen = false;
      for_each_span(lines, [&](const LineSpan& span) {
        if (span.line != line || seen) return;
        found = span.findings;
        seen = true;
      });
      if (seen) return found;
    }
    return {};
  }

  // Whether the line is one kept of the rows that the assignment watches.
  bool watches(std::size_t assignment, std::uint64_t line) const {
    bool found = false;
    for (std::size_t i = 0; i < watched_.size(); ++i) {
      if (watched_[i].assignment != assignment) continue;
      for_each_span(lines_[i], [&](const LineSpan& span) { found = found || span.line == line; });
    }
    return found;
  }

  template <class Visit>
  static void for_each_span(const RowLines& lines, Visit&& visit) {
    for (const LineSpan& span : lines.every) visit(span);
    if (lines.last) visit(*lines.last);
    if (lines.valueless) visit(*lines.valueless);
  }

 private:
  // What the check finds of the line being read is kept until it ends,
  // since its messages come before the reader tells of the line itself.
  void add(Finding finding) override {
    if (finding.message.line != 0) pending_.push_back(std::move(finding));
  }
  void line_ended() {
    if (pending_.empty()) return;
    for (RowLines& lines : lines_) {
      const auto attach = [&](LineSpan& span) {
        for (const Finding& finding : pending_) {
          if (finding.message.line == span.line) span.findings.push_back(finding);
        }
      };
      if (!lines.every.empty() && lines.every.back().line == line_) attach(lines.every.back());
      if (lines.last && lines.last->line == line_) attach(*lines.last);
      if (lines.valueless && lines.valueless->line == line_) attach(*lines.valueless);
    }
    pending_.clear();
  }

  // A row whose lines are kept, for the assignment of that index.
  struct Watched {
    SettingRow row;
    std::size_t assignment;
  };

  TextShape shape_;
  std::vector<Watched> watched_;  // the assignments' own rows first, in their order
  std::vector<RowLines> lines_;   // of each row watched
  std::uint64_t line_ = 0;
  std::uint64_t lines_read_ = 0;
  std::vector<std::uint64_t> kept_lines_;
  std::vector<Finding> pending_;
  TextCheck check_;
  BothSinks messages_;
};

// What the check of a planned text finds of the lines that set the rows
// assigned, and of the lines added, that it did not find of them before.
// The other lines say what they said: an edit changes only those, and
// what concerns no setting (a line without a key the rows know, the
// text's encoding) is the file's own, which the edit copies.
class NewFindings final : public FindingSink {
 public:
  explicit NewFindings(const LinesOfRows& lines) : lines_(lines) {}
  void add(Finding finding) override {
    const std::uint64_t line = finding.message.line;
    // The whole text's, its completion's warnings, the edit tells itself.
    if (line == 0 || finding.setting == nullptr) return;
    if (line <= lines_.lines_read()) {
      if (!lines_.kept(line)) return;
      const std::span<const Finding> before = lines_.findings_of(line);
      if (std::find(before.begin(), before.end(), finding) != before.end()) return;
    }
    if (found_.size() < kMostLinesKept) found_.push_back(std::move(finding));
  }
  const std::vector<Finding>& found() const { return found_; }

 private:
  const LinesOfRows& lines_;
  std::vector<Finding> found_;
};

// The row's value as the canonical text writes it.
std::string shown(const SettingRow& row, const Record& record) {
  std::string value;
  IgnoredMessages ignored;
  append_value(*row.setting, row.row, record, value, ignored);
  return value;
}

bool same_row(const SettingRow& row, const Record& a, const Record& b) {
  const auto x = a.row_bytes(row.setting->field, row.row);
  const auto y = b.row_bytes(row.setting->field, row.row);
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Each row of each setting the text form shows, in the order of the
// canonical text.
template <class Visit>
void for_each_row(Visit&& visit) {
  for (const Setting& setting : kSettings) {
    for (std::size_t row = 0; row < rows_of(setting); ++row) visit(SettingRow{&setting, row});
  }
}

Record completed(const Record& record) {
  Record complete = record;
  IgnoredMessages ignored;
  complete_text_form(complete, ignored);
  return complete;
}

// The record with each assignment's row holding its value, or the first
// refusal. TONE_COUNT follows SV_FREQ, as a compilation counts it.
std::optional<Message> assign_all(std::span<const Assignment> assignments, Record& record) {
  for (const Assignment& assignment : assignments) {
    ValueScan scan;
    const Setting& setting = *assignment.target.setting;
    if (auto refused = assign(setting, assignment.target.row, scan_whole(scan, setting, assignment.value), record)) {
      Message message{refused->id, 0, {assignment.key, assignment.value}};
      for (MessageArg& arg : refused->args) message.args.push_back(std::move(arg));
      return message;
    }
    if (setting.field == Field::SV_FREQ) {
      record.store(Field::TONE_COUNT, static_cast<std::uint32_t>(record.list_length(Field::SV_FREQ)));
    }
  }
  return std::nullopt;
}

std::string given(const Assignment& assignment) { return assignment.key + "=" + assignment.value; }

// The assignments that change the document, as one text for a message.
std::string given(std::span<const Assignment* const> assignments) {
  std::string text;
  for (const Assignment* assignment : assignments) text.append(text.empty() ? "" : ", ").append(given(*assignment));
  return text;
}

// A source whose bytes are also appended to `kept`, where it is given.
class KeepingSource final : public ByteSource {
 public:
  KeepingSource(ByteSource& source, std::string* kept) : source_(source), kept_(kept) {}
  std::optional<std::size_t> read(std::span<char> buffer) override {
    const auto got = source_.read(buffer);
    if (got && kept_ != nullptr) kept_->append(buffer.data(), *got);
    return got;
  }
  bool unchanged() const override { return source_.unchanged(); }

 private:
  ByteSource& source_;
  std::string* kept_;
};

// How a text form comes to hold an assignment, tried in this order. No
// line is moved or removed, so that every line keeps its comment and its
// number.
enum class Way : std::uint8_t {
  LastLine,   // the last line that sets the row gets the whole value; a line is added where none does
  EveryLine,  // every line that sets the row gets it, so that they agree
  AddLine,    // a line is added at the end, the others stay (NO_AGE read before SYSTEM_MODE=1)
};

}  // namespace

namespace {

// A text form's edit, way by way: each plan is read back, and a row that
// does not read back as assigned tries its next way.
class TextEditPlanner {
 public:
  TextEditPlanner(std::span<const Assignment* const> changing, std::span<const std::size_t> indices,
                  const LinesOfRows& lines, const Record& target, TextFacts facts, LineEnds without_line_ends)
      : changing_(changing), indices_(indices), lines_(lines), target_(target), ways_(changing.size(), Way::LastLine) {
    rewrite_.facts = std::move(facts);
    rewrite_.without_line_ends = without_line_ends;
    for (std::size_t i = 0; i < changing_.size(); ++i) skip_unusable(i);
  }

  // The rewrite of the ways chosen now.
  TextRewrite& rewrite() {
    rewrite_.changes.clear();
    rewrite_.added_lines.clear();
    std::vector<std::pair<std::size_t, std::string>> added;  // by row index
    for (std::size_t i = 0; i < changing_.size(); ++i) {
      const Assignment& assignment = *changing_[i];
      const RowLines& rows = lines_.of(indices_[i]);
      const std::string value = shown(assignment.target, target_);
      const auto add = [&] {
        added.emplace_back(row_index(*assignment.target.setting, assignment.target.row),
                           key_of(*assignment.target.setting, assignment.target.row) + "=" + value);
      };
      switch (ways_[i]) {
        case Way::LastLine:
          if (const auto& line = rows.last_or_valueless()) {
            change(*line, value);
          } else {
            add();
          }
          break;
        case Way::EveryLine:
          for (const LineSpan& span : rows.every) change(span, value);
          break;
        case Way::AddLine: add(); break;
      }
    }
    std::sort(rewrite_.changes.begin(), rewrite_.changes.end(),
              [](const LineChange& a, const LineChange& b) { return a.span.begin < b.span.begin; });
    std::sort(added.begin(), added.end());
    for (auto& [row, line] : added) rewrite_.added_lines.push_back(std::move(line));
    return rewrite_;
  }

  // Whether the assignment's way now adds a line.
  bool adds_a_line(std::size_t i) const {
    return ways_[i] == Way::AddLine || (ways_[i] == Way::LastLine && !lines_.of(indices_[i]).last_or_valueless());
  }

  // The next way for the assignment; false where none is left.
  bool next_way(std::size_t i) {
    if (ways_[i] == Way::AddLine) return false;
    ways_[i] = static_cast<Way>(static_cast<std::uint8_t>(ways_[i]) + 1);
    skip_unusable(i);
    return true;
  }

 private:
  void change(const LineSpan& span, const std::string& value) { rewrite_.changes.push_back({span.places.value, value}); }

  // Whether a change to the line could change how the file's encoding is
  // judged, which its first line may tell.
  bool could_hide_the_encoding(const LineSpan& span, std::optional<std::string_view> value) const {
    return span.line == 1 && sysconv::could_hide_the_encoding(rewrite_.facts.shape, rewrite_.facts.size, value);
  }

  // A way that would do what an earlier one did, or cannot be taken, is
  // passed over: every line where a row has only its last, and changing
  // the first line of UTF-16 without a mark, which tells its encoding.
  void skip_unusable(std::size_t i) {
    const RowLines& rows = lines_.of(indices_[i]);
    const std::string value = shown(changing_[i]->target, target_);
    const auto usable = [&](Way way) {
      switch (way) {
        case Way::LastLine: {
          const auto& line = rows.last_or_valueless();
          return !line || !could_hide_the_encoding(*line, value);
        }
        case Way::EveryLine:
          return rows.all_kept && rows.every.size() > 1 &&
                 std::none_of(rows.every.begin(), rows.every.end(),
                              [&](const LineSpan& span) { return could_hide_the_encoding(span, value); });
        case Way::AddLine: return true;
      }
      return true;
    };
    while (!usable(ways_[i])) ways_[i] = static_cast<Way>(static_cast<std::uint8_t>(ways_[i]) + 1);
  }

  std::span<const Assignment* const> changing_;
  std::span<const std::size_t> indices_;
  const LinesOfRows& lines_;
  const Record& target_;
  std::vector<Way> ways_;
  TextRewrite rewrite_;
};

}  // namespace

// What a plan of either form does alike: the record the document is to
// hold, the assignments that change it, the refusals and the warnings,
// and how the plan ends.
class DocumentEdit::Planning {
 public:
  Planning(Form form, std::string_view name, std::span<const Assignment> assignments, MessageSink& messages)
      : name_(name), assignments_(assignments), messages_(messages) {
    edit_.form_ = form;
  }

  DocumentEdit unreadable() {
    messages_.add(MessageId::SourceRead, {name_});
    return ended(EditStatus::Unreadable);
  }
  DocumentEdit refused(Message message) {
    messages_.add(std::move(message));
    return ended(EditStatus::Refused);
  }
  DocumentEdit ended(EditStatus status) {
    edit_.status_ = status;
    return std::move(edit_);
  }
  // A plan that holds every value: what a compilation of the new document
  // would warn of about missing test data is said.
  DocumentEdit planned() {
    warn();
    return ended(EditStatus::Changes);
  }

  // The document as it is: the record it is to hold and the assignments
  // that change it. The edit ends here, where one is refused or none
  // changes it.
  std::optional<DocumentEdit> judge(const Record& read) {
    read_ = read;
    target_ = read;
    if (auto refusal = assign_all(assignments_, target_)) return refused(std::move(*refusal));
    for (std::size_t i = 0; i < assignments_.size(); ++i) {
      if (!same_row(assignments_[i].target, read_, target_)) {
        changing_.push_back(&assignments_[i]);
        indices_.push_back(i);
      }
    }
    edit_.result_ = target_;
    if (changing_.empty()) {
      warn();
      return ended(EditStatus::Unchanged);
    }
    edit_.changes_ = differences(read_, target_);
    return std::nullopt;
  }

  // The assignment for the row, whether it changes the document or not;
  // null where none is.
  const Assignment* assignment_of(const SettingRow& row) const {
    const auto found = std::find_if(assignments_.begin(), assignments_.end(),
                                    [&](const Assignment& a) { return a.target == row; });
    return found == assignments_.end() ? nullptr : &*found;
  }
  Message changes_another(const SettingRow& row, const Record& back) const {
    return {MessageId::SetChangesAnother, 0, {name_, given(changing_), key_of(*row.setting, row.row), shown(row, back)}};
  }
  Message reads_back_otherwise(const Assignment& assignment, const Record& back) const {
    return {MessageId::SetReadsBackOtherwise, 0,
            {name_, assignment.key, assignment.value, shown(assignment.target, back)}};
  }
  Message finds_more(const Assignment& assignment, std::uint64_t line) const {
    return {MessageId::SetFindsMore, 0, {name_, assignment.key, assignment.value, line}};
  }

  DocumentEdit& edit() { return edit_; }
  std::string_view name() const { return name_; }
  std::span<const Assignment> assignments() const { return assignments_; }
  MessageSink& messages() { return messages_; }
  const Record& read() const { return read_; }
  const Record& target() const { return target_; }
  std::span<const Assignment* const> changing() const { return changing_; }
  std::span<const std::size_t> indices() const { return indices_; }

 private:
  // The warnings of a compilation about missing test data, of the
  // document as it is to be.
  void warn() {
    Record settled = target_;
    complete_text_form(settled, messages_);
  }

  DocumentEdit edit_;
  std::string_view name_;
  std::span<const Assignment> assignments_;
  MessageSink& messages_;
  Record read_;
  Record target_;
  std::vector<const Assignment*> changing_;
  std::vector<std::size_t> indices_;  // of each of those among the assignments
};

DocumentEdit DocumentEdit::plan(Form form, ByteSource& source, std::string_view name,
                                std::span<const Assignment> assignments, LineEnds without_line_ends,
                                MessageSink& messages, std::string* read_back) {
  Planning planning(form, name, assignments, messages);
  // What --set refuses of a value, no edit takes, whichever front end gives it.
  if (std::vector<Message> problems = check_assignments(assignments); !problems.empty()) {
    return planning.refused(std::move(problems.front()));
  }
  return form == Form::Text ? plan_text(planning, source, without_line_ends, read_back)
                            : plan_binary(planning, source);
}

DocumentEdit DocumentEdit::plan_text(Planning& planning, ByteSource& source, LineEnds without_line_ends,
                                     std::string* read_back) {
  // Lines added to a SYSTEM.DAT under a text form's name would make it
  // neither.
  const std::optional<std::uint64_t> size = source.expected_size();
  const std::optional<std::string> first = read_file_start(source);
  if (!first || !source.rewind()) return planning.unreadable();
  if (size && holds_a_system_dat(*first, *size)) {
    return planning.refused({MessageId::BinaryFormNotEdited, 0, {planning.name()}});
  }
  // The document as it is, and the lines that set the rows. What its lines
  // say is told; what its completion would warn of, only of the document
  // as it is to be.
  Record read;
  LinesOfRows lines(planning.assignments(), planning.messages());
  FingerprintTap tap(source);
  const ReadOutcome outcome = read_text_lines(tap, read, lines.messages(), &lines);
  if (outcome == ReadOutcome::SourceError || !tap.read_to_end() || !source.unchanged()) return planning.unreadable();
  lines.lines_ended();
  IgnoredMessages ignored;
  complete_text_form(read, ignored);
  if (auto ended = planning.judge(read)) return std::move(*ended);

  // Each way planned is read back from the source as it would be
  // rewritten and checked, until every row holds its value and the check
  // finds nothing new of the lines it changes or adds.
  const std::span<const Assignment* const> changing = planning.changing();
  TextEditPlanner planner(changing, planning.indices(), lines, planning.target(), tap.facts(lines.shape()),
                          without_line_ends);
  while (true) {
    TextRewrite& rewrite = planner.rewrite();
    if (const auto cannot = lines_cannot_be_added(rewrite)) return planning.refused({*cannot, 0, {planning.name()}});
    if (!source.rewind()) return planning.unreadable();
    RewrittenText rewritten(source, rewrite);
    if (read_back != nullptr) read_back->clear();
    KeepingSource kept(rewritten, read_back);
    Record back;
    NewFindings found(lines);
    if (check_text_form(kept, back, found) == ReadOutcome::SourceError) return planning.unreadable();
    // The reader stops where the text ends; the rest must be read for the
    // check of the bytes.
    std::string rest(kChunk, '\0');
    for (std::optional<std::size_t> got; (got = kept.read(rest)) != 0;) {
      if (!got) return planning.unreadable();
    }
    // A change that did not fit the file is a plan this edit cannot make:
    // refused, never written.
    if (!rewritten.fitted()) return planning.refused({MessageId::EditNotReadBack, 0, {planning.name()}});
    if (!rewritten.unchanged()) return planning.unreadable();
    if (back == planning.target() && found.found().empty()) {
      planning.edit().text_ = rewrite;
      return planning.planned();
    }
    if (!(back == planning.target())) {
      std::optional<SettingRow> other;
      const Assignment* unchanging = nullptr;
      std::vector<std::size_t> retry;
      for_each_row([&](const SettingRow& row) {
        if (same_row(row, back, planning.target())) return;
        const Assignment* assignment = planning.assignment_of(row);
        if (assignment == nullptr) {
          if (!other) other = row;
          return;
        }
        bool planned = false;
        for (std::size_t i = 0; i < changing.size(); ++i) {
          if (changing[i] == assignment) {
            retry.push_back(i);
            planned = true;
          }
        }
        // A row that holds its value already has no line to try otherwise.
        if (!planned && unchanging == nullptr) unchanging = assignment;
      });
      if (unchanging != nullptr) return planning.refused(planning.reads_back_otherwise(*unchanging, back));
      if (other) return planning.refused(planning.changes_another(*other, back));
      if (retry.empty()) return planning.refused({MessageId::EditNotReadBack, 0, {planning.name()}});
      for (const std::size_t i : retry) {
        if (!planner.next_way(i)) return planning.refused(planning.reads_back_otherwise(*changing[i], back));
      }
      continue;
    }
    // The values hold, but the check would find something new of a line:
    // the assignments of its row try their next way.
    const std::uint64_t new_at = found.found().front().message.line;
    std::vector<std::size_t> retry;
    for (const Finding& finding : found.found()) {
      const std::uint64_t line = finding.message.line;
      for (std::size_t i = 0; i < changing.size(); ++i) {
        const bool its_line = line <= lines.lines_read()
                                  ? lines.watches(planning.indices()[i], line)
                                  : planner.adds_a_line(i) && finding.setting == changing[i]->target.setting;
        if (its_line && std::find(retry.begin(), retry.end(), i) == retry.end()) retry.push_back(i);
      }
    }
    if (retry.empty()) return planning.refused(planning.finds_more(*changing.front(), new_at));
    for (const std::size_t i : retry) {
      if (!planner.next_way(i)) return planning.refused(planning.finds_more(*changing[i], new_at));
    }
  }
}

DocumentEdit DocumentEdit::plan_binary(Planning& planning, ByteSource& source) {
  const std::uint64_t length = source.expected_size().value_or(0);
  StartKeepingSource keeper(source);
  Record read;
  switch (read_document(Form::Binary, keeper, planning.name(), read, planning.messages())) {
    case ReadStatus::Unreadable: return planning.ended(EditStatus::Unreadable);
    case ReadStatus::Rejected: return planning.ended(EditStatus::Refused);
    case ReadStatus::NoSetting:
    case ReadStatus::Read: break;
  }
  if (auto ended = planning.judge(read)) return std::move(*ended);

  // A record from elsewhere keeps what a compilation would settle
  // otherwise; only what the assignments make it settle counts.
  const Record& target = planning.target();
  const Record settled_before = completed(read);
  const Record settled = completed(target);
  std::optional<Message> refusal;
  for_each_row([&](const SettingRow& row) {
    if (refusal || same_row(row, settled, target)) return;
    if (const Assignment* assignment = planning.assignment_of(row)) {
      refusal = planning.reads_back_otherwise(*assignment, settled);
    } else if (!same_row(row, settled, settled_before)) {
      refusal = planning.changes_another(row, settled);
    }
  });
  if (refusal) return planning.refused(std::move(*refusal));

  // The record's bytes in place, where the file holds them all; a file
  // too short for a row assigned is made whole.
  DocumentEdit& edit = planning.edit();
  const std::size_t payload = static_cast<std::size_t>(
      std::min<std::uint64_t>(length > kHeaderSize ? length - kHeaderSize : 0, kRecordSize));
  std::size_t needed = 0;
  for (std::size_t i = 0; i < kRecordSize; ++i) {
    if (read.image()[i] != target.image()[i]) needed = i + 1;
  }
  if (needed > payload) {
    StringSink whole;
    write_container(whole, target);
    edit.container_ = whole.take();
    edit.kept_from_ = length;  // nothing of it is kept
  } else {
    edit.container_ = std::string(keeper.start());
    std::copy_n(target.image().begin(), payload, edit.container_.begin() + kHeaderSize);
    edit.kept_from_ = edit.container_.size();
  }
  // Read back as any SYSTEM.DAT is read.
  Record back;
  IgnoredMessages ignored;
  const std::uint64_t new_length = needed > payload ? kContainerSize : length;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(edit.container_.data()), edit.container_.size());
  if (read_container(bytes, new_length, back, ignored) != ContainerVerdict::Accepted || !(back == target)) {
    return planning.refused({MessageId::EditNotReadBack, 0, {planning.name()}});
  }
  return planning.planned();
}

bool DocumentEdit::write(ByteSource& source, std::string_view name, ByteSink& destination,
                         MessageSink& messages) const {
  const auto unreadable = [&] {
    messages.add(MessageId::SourceRead, {name});
    return false;
  };
  if (status_ != EditStatus::Changes || !source.rewind()) return unreadable();
  std::string chunk(kChunk, '\0');
  if (form_ == Form::Binary) {
    destination.write(container_);
    // The bytes past the record, copied as they stand.
    std::uint64_t skipped = 0;
    while (true) {
      const auto got = source.read(chunk);
      if (!got) return unreadable();
      if (*got == 0) break;
      const std::uint64_t at = skipped;
      skipped += *got;
      if (skipped <= kept_from_) continue;
      const std::size_t from = at >= kept_from_ ? 0 : static_cast<std::size_t>(kept_from_ - at);
      destination.write(std::string_view(chunk.data() + from, *got - from));
    }
    return source.unchanged() ? true : unreadable();
  }
  RewrittenText rewritten(source, text_);
  while (true) {
    const auto got = rewritten.read(chunk);
    if (!got) return unreadable();
    if (*got == 0) break;
    destination.write(std::string_view(chunk.data(), *got));
  }
  return rewritten.unchanged() ? true : unreadable();
}

std::optional<std::string> edit_document(Form form, std::string_view bytes, std::span<const Assignment> assignments,
                                         LineEnds without_line_ends, MessageSink& messages, std::string_view name) {
  MemorySource source(bytes);
  std::string read_back;
  const DocumentEdit edit = DocumentEdit::plan(form, source, name, assignments, without_line_ends, messages, &read_back);
  switch (edit.status()) {
    case EditStatus::Unchanged: return std::string(bytes);
    case EditStatus::Refused:
    case EditStatus::Unreadable: return std::nullopt;
    case EditStatus::Changes: break;
  }
  if (form == Form::Text) return read_back;
  StringSink edited;
  if (!edit.write(source, name, edited, messages)) return std::nullopt;
  return edited.take();
}

}  // namespace sysconv

namespace sysconv {
std::optional<std::string> edit_document(Form form, std::string_view bytes, std::span<const Assignment> assignments,
                                         LineEnds without_line_ends) {
  IgnoredMessages ignored;
  return edit_document(form, bytes, assignments, without_line_ends, ignored);
}
}  // namespace sysconv
