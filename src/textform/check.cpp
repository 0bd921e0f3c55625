// The check: the reader runs as for a conversion while a line observer
// asks each line's codec what the value did that its text does not say.
#include "textform/check.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "config/messages.hpp"
#include "config/stream.hpp"
#include "textform/codec.hpp"
#include "textform/number.hpp"
#include "textform/reader.hpp"
#include "textform/writer.hpp"

namespace sysconv {
namespace {

// Collects what is said about the current line, one finding a line.
class FindingSink final : public ByteSink {
 public:
  explicit FindingSink(std::vector<Finding>& findings) : findings_(findings) {}
  // Each piece up to a newline becomes a finding under the current line and setting: "a\nb\n"
  // gives two. A piece without a newline is stored as well, so a message split over two writes
  // would become two findings.
  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      findings_.push_back({line_, setting_, std::string(bytes.substr(0, end))});
      bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
  }
  // Has to be called before a message is emitted, since write() stamps whatever place was set
  // last. The reader's own messages pass through the same sink and get their place this way.
  void at(std::uint64_t line, const Setting* setting) {
    line_ = line;
    setting_ = setting;
  }

 private:
  std::vector<Finding>& findings_;
  std::uint64_t line_ = 0;
  const Setting* setting_ = nullptr;
};

class Checker final : public LineObserver {
 public:
  explicit Checker(FindingSink& sink) : sink_(sink) {}

  void line_begins(std::uint64_t line) override {
    line_ = line;
    // Clears the setting, so that a message about a line with no known setting is not put down to
    // the one before.
    sink_.at(line, nullptr);
  }

  void setting_line(const Setting& setting, std::optional<std::size_t> row, std::string_view key,
                    std::string_view value_text, const Record& before) override {
    sink_.at(line_, &setting);
    // Set before the row is tested: a known key with a row that does not exist still counts as a
    // setting found.
    found_a_setting_ = true;
    if (!row) {
      message::emit(sink_, message::kCheckNoSuchRow, {key});
      return;
    }
    const auto place = std::pair(&setting, *row);
    if (const auto earlier = first_lines_.find(place); earlier != first_lines_.end()) {
      if (setting.codec == Codec::List) {
        message::emit(sink_, message::kCheckGivenAgainEntries,
                      {key, earlier->second, std::min(list_tokens(value_text).size(), std::size_t{info(setting.field).columns})});
      } else {
        message::emit(sink_, message::kCheckGivenAgain, {key, earlier->second});
      }
    } else {
      first_lines_.emplace(place, line_);
    }
    // What the line leaves: the reader applies it the same way right after.
    Record after = before;
    // Entries past the field's columns are dropped here; check_value splits the text again itself
    // and reports them.
    std::vector<std::uint32_t> numbers;
    for (const std::string_view token : list_tokens(value_text)) {
      if (numbers.size() < info(setting.field).columns) numbers.push_back(parse_number(token));
    }
    Value value;
    value.number = parse_number(value_text);
    value.text = value_text;
    value.entries = numbers;
    // The reader reports the same messages when it applies the line, so passing them on here would
    // give each twice.
    StringSink ignored;
    apply(setting, *row, value, after, ignored);
    check_value(setting, *row, key, value_text, before, after, sink_);
  }

  void text_ends() override { sink_.at(0, nullptr); }
  bool found_a_setting() const { return found_a_setting_; }

 private:
  FindingSink& sink_;
  std::uint64_t line_ = 0;
  bool found_a_setting_ = false;
  std::map<std::pair<const Setting*, std::size_t>, std::uint64_t> first_lines_;
};

// The entries of a field, as a text shows numbers: "1,2,3", or a colour's
// eight hexadecimal digits, or a text field's characters.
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

// Compares the stored bytes, not the values shown, so a difference that entries_of would not
// reveal still counts. A text field's columns are bytes already; other fields multiply them by the
// entry width: 3 columns of 2 bytes make rows of 6, and row 2 starts 12 bytes into the field.
bool rows_differ(const Record& a, const Record& b, Field field, std::size_t row) {
  const FieldInfo& f = info(field);
  const std::size_t width = f.type == FieldType::Text ? 1 : entry_width(f.type);
  const std::size_t size = f.type == FieldType::Text ? f.columns : f.columns * width;
  const std::size_t at = f.offset + row * size;
  for (std::size_t i = 0; i < size; ++i) {
    if (a.image()[at + i] != b.image()[at + i]) return true;
  }
  return false;
}

}  // namespace

// The reader and the checker write to one sink, so their findings come in the order they arise. A
// source that fails drops those gathered so far.
std::optional<std::vector<Finding>> check_text_form(ByteSource& source) {
  std::vector<Finding> findings;
  FindingSink sink(findings);
  Checker checker(sink);
  Record record;
  if (read_text_form(source, record, sink, &checker) == ReadOutcome::SourceError) return std::nullopt;
  if (!checker.found_a_setting()) {
    sink.at(0, nullptr);
    message::emit(sink, message::kCheckNoSetting);
  }
  return findings;
}

std::vector<Finding> check_text_form(std::string_view text) {
  MemorySource source(text);
  // Relies on a read from memory never ending in SourceError; the result is dereferenced untested.
  return *check_text_form(source);
}

std::vector<Finding> check_record(const Record& record) {
  std::vector<Finding> findings;
  FindingSink sink(findings);
  // What the conversion itself reports, then what its text reads back as.
  const std::string text = text_form_of(record, sink);
  Record back;
  StringSink ignored;
  read_text_form(text, back, ignored);
  for (const Setting& setting : kSettings) {
    const std::size_t rows = setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
    for (std::size_t row = 0; row < rows; ++row) {
      // Rows the text leaves out are compared too, against what reading leaves in a fresh record.
      // A language stored as 150, for instance, is written as 1 and read back as 100, so it is
      // reported.
      if (!rows_differ(record, back, setting.field, row)) continue;
      std::string line(setting.key);
      if (setting.row_key != RowKey::None) append_decimal(line, static_cast<long long>(row + 1));
      std::string name = line;
      line.push_back('=');
      // What writing this value has to say already reached the sink through text_form_of, hence
      // the ignored messages.
      append_value(setting, row, record, line, ignored);
      sink.at(0, &setting);
      message::emit(sink, message::kCheckNotShown,
                    {name, entries_of(record, setting.field, row), line, entries_of(back, setting.field, row)});
    }
  }
  return findings;
}

}  // namespace sysconv
