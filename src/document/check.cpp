// The check: the reader runs as for a conversion while a line observer
// asks each line's codec what the value did that its text does not say.
#include "document/check.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "settings/codec.hpp"
#include "text/long_line.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

// Turns what is said about the current line into findings about it.
class LineFindings final : public MessageSink {
 public:
  explicit LineFindings(FindingSink& findings) : findings_(findings) {}
  using MessageSink::add;
  void add(Message message) override {
    if (message.line == 0) message.line = line_;
    findings_.add(Finding{std::move(message), setting_});
  }
  void at(std::uint64_t line, const Setting* setting) {
    line_ = line;
    setting_ = setting;
  }

 private:
  FindingSink& findings_;
  std::uint64_t line_ = 0;
  const Setting* setting_ = nullptr;
};

// A check of every line a conversion reads, at little more than the cost
// of reading it: the codec tells, as it reads a value, whether the value
// stored exactly what it says, and the reader tells the check only of a
// line that did not, or that sets a row again with other bytes, or that it
// has something to say of.
class Checker final : public LineObserver {
 public:
  Checker(LineFindings& findings, Scrutiny scrutiny) : findings_(findings), every_line_(scrutiny == Scrutiny::EveryLine) {}

  bool told_every_line() const override { return every_line_; }

  void line_begins(std::uint64_t line) override {
    line_ = line;
    findings_.at(line, nullptr);
  }

  void setting_named(const Setting& setting) override { findings_.at(line_, &setting); }

  void setting_line(const SettingLine& line) override {
    found_a_setting_ = true;
    findings_.at(line_, &line.setting);
    look_at(line);
    // What the text's source says between lines concerns no setting.
    findings_.at(line_, nullptr);
  }

  void text_ends() override { findings_.at(0, nullptr); }
  // Whether a line named a setting: a reading that found none of a row
  // that exists tells it of every line that names one.
  bool found_a_setting() const { return found_a_setting_; }

 private:
  void look_at(const SettingLine& line) {
    const Setting& setting = line.setting;
    if (!line.row) {
      findings_.add(MessageId::CheckNoSuchRow, {line.key});
      return;
    }
    const std::size_t row = *line.row;
    const Record& after = line.record;
    // A row set again is told where the value of an earlier line is lost;
    // a copy that says the same again loses nothing.
    if (line.exact && !line.overrides && !every_line_) return;
    ValueScan scan;
    const ValueSeen* seen = line.scanned;
    if (seen == nullptr) {
      scan.begin(list_columns(setting), true);
      scan.feed(line.in_place->begin, line.in_place->line_end);
      seen = &scan.seen();
    }
    if (line.overrides) {
      if (list_columns(setting) > 0) {
        findings_.add(MessageId::CheckGivenAgainEntries, {line.key, line.first_line, seen->tokens.size()});
      } else {
        findings_.add(MessageId::CheckGivenAgain, {line.key, line.first_line});
      }
    }
    if (line.exact && !every_line_) return;
    Record before = after;
    before.set_row_bytes(setting.field, row, line.row_before);
    check_line(LineSeen{setting, row, line.key, *seen, before, after}, findings_);
  }

  LineFindings& findings_;
  bool every_line_;
  std::uint64_t line_ = 0;
  bool found_a_setting_ = false;
};

// Passes a text's findings on as of the file as a whole: a record has no
// lines. A line without a value is how the text writes a text field the
// record holds empty, which the record's own finding names (CheckNotShown).
class WithoutLines final : public FindingSink {
 public:
  explicit WithoutLines(FindingSink& findings) : findings_(findings) {}
  void add(Finding finding) override {
    if (finding.message.id == MessageId::MissingValue) return;
    finding.message.line = 0;
    findings_.add(std::move(finding));
  }

 private:
  FindingSink& findings_;
};

// The entries of a field, as a text shows numbers: "1,2,3", or a colour's
// value in decimal, or a text field's characters.
std::string entries_of(const Record& record, Field field, std::size_t row) {
  const FieldInfo& f = info(field);
  if (f.type == FieldType::Text) return std::string(record.text(field));
  std::string out;
  for (std::size_t i = 0; i < f.columns; ++i) {
    if (i > 0) out.push_back(',');
    append_decimal(out, record.number(field, row * f.columns + i));
  }
  return out;
}

}  // namespace

struct TextCheck::Parts {
  Parts(FindingSink& findings, Scrutiny scrutiny) : sink(findings), checker(sink, scrutiny) {}
  LineFindings sink;
  Checker checker;
};

TextCheck::TextCheck(FindingSink& findings, Scrutiny scrutiny)
    : parts_(std::make_unique<Parts>(findings, scrutiny)) {}
TextCheck::~TextCheck() = default;
MessageSink& TextCheck::messages() { return parts_->sink; }
LineObserver& TextCheck::observer() { return parts_->checker; }

void TextCheck::reading_ended(ReadOutcome outcome) {
  if (outcome == ReadOutcome::NoSetting && !parts_->checker.found_a_setting()) {
    parts_->sink.at(0, nullptr);
    parts_->sink.add(MessageId::CheckNoSetting);
  }
}

ReadOutcome check_text_form(ByteSource& source, Record& record, FindingSink& findings, std::size_t window,
                            Scrutiny scrutiny) {
  TextCheck check(findings, scrutiny);
  const ReadOutcome outcome = read_text_form(source, record, check.messages(), &check.observer(), window);
  check.reading_ended(outcome);
  return outcome;
}

std::vector<Finding> check_text_form(std::string_view text) {
  MemorySource source(text);
  Record record;
  FindingList findings;
  check_text_form(source, record, findings);
  return findings.take();
}

void check_record(const Record& record, FindingSink& findings) {
  LineFindings sink(findings);
  // What the conversion itself reports, then what a check of its text
  // finds (the completion's warnings among them), without the lines that a
  // SYSTEM.DAT has not, then the values that text reads back otherwise.
  const std::string text = text_form_of(record, sink);
  Record back;
  WithoutLines of_the_text(findings);
  MemorySource source(text);
  check_text_form(source, back, of_the_text);
  IgnoredMessages ignored;
  for (const Setting& setting : kSettings) {
    const std::size_t rows = setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
    for (std::size_t row = 0; row < rows; ++row) {
      const auto shown = record.row_bytes(setting.field, row);
      if (std::equal(shown.begin(), shown.end(), back.row_bytes(setting.field, row).begin())) continue;
      std::string line(setting.key);
      if (setting.row_key != RowKey::None) append_decimal(line, static_cast<long long>(row + 1));
      std::string name = line;
      line.push_back('=');
      append_value(setting, row, record, line, ignored);
      sink.at(0, &setting);
      sink.add(MessageId::CheckNotShown,
               {name, entries_of(record, setting.field, row), line, entries_of(back, setting.field, row)});
    }
  }
}

std::vector<Finding> check_record(const Record& record) {
  FindingList findings;
  check_record(record, findings);
  return findings.take();
}

}  // namespace sysconv
