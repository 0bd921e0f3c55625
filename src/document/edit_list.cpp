// The editor's edits as lines after a document's own: read by the same
// reader and check as the document, numbered after its last line.
#include "document/edit_list.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "syntax/ascii.hpp"
#include "settings/codec.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

// Counts the lines the reader reads.
class LineCounter final : public LineObserver {
 public:
  void line_begins(std::uint64_t line) override { count_ = line; }
  void setting_line(const SettingLine&) override {}
  void text_ends() override {}
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// `empty_lines` line ends, then `text`: the edit lines standing where a
// conversion of the file with them at its end reads them, without holding
// a copy of the file's lines.
class LinesAfter final : public ByteSource {
 public:
  LinesAfter(std::uint64_t empty_lines, std::string_view text) : empty_lines_(empty_lines), text_(text) {}

  std::optional<std::size_t> read(std::span<char> buffer) override {
    if (empty_lines_ > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(empty_lines_, buffer.size()));
      std::memset(buffer.data(), '\n', n);
      empty_lines_ -= n;
      return n;
    }
    const std::size_t n = text_.copy(buffer.data(), buffer.size());
    text_.remove_prefix(n);
    return n;
  }
  std::optional<std::uint64_t> expected_size() const override { return empty_lines_ + text_.size(); }

 private:
  std::uint64_t empty_lines_;
  std::string_view text_;
};

// The completion pass's warnings as findings about the record as a whole.
class WarningFindings final : public MessageSink {
 public:
  explicit WarningFindings(FindingSink& findings) : findings_(findings) {}
  using MessageSink::add;
  void add(Message message) override { findings_.add(Finding{std::move(message), nullptr}); }

 private:
  FindingSink& findings_;
};

constexpr auto kFirstRows = [] {
  std::array<std::size_t, kSettings.size()> first{};
  std::size_t rows = 0;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    first[i] = rows;
    rows += key_rows(kSettings[i]);
  }
  return first;
}();

bool same_row(const EditLine& line, const Setting& setting, std::size_t row) {
  return line.setting == &setting && line.row == row;
}

}  // namespace

ReadOutcome read_opened_lines(ByteSource& source, OpenedLines& opened, MessageSink& messages) {
  LineCounter counter;
  const ReadOutcome outcome = read_text_lines(source, opened.record, messages, &counter);
  opened.line_count = counter.count();
  return outcome;
}

OpenedLines opened_lines_of(const Record& record) {
  IgnoredMessages ignored;
  const std::string text = text_form_of(record, ignored);
  MemorySource source(text);
  OpenedLines opened;
  read_opened_lines(source, opened, ignored);
  return opened;
}

std::string text_of(std::span<const EditLine> lines) {
  std::string text;
  for (const EditLine& line : lines) {
    text.append(key_of(*line.setting, line.row)).push_back('=');
    text.append(line.value).push_back('\n');
  }
  return text;
}

Record apply_edits(const OpenedLines& opened, std::span<const EditLine> lines, FindingSink& findings) {
  Record record = opened.record;
  if (lines.empty()) {
    // The check of no line would say that no line sets anything.
    WarningFindings warnings(findings);
    complete_text_form(record, warnings);
    return record;
  }
  const std::string text = text_of(lines);
  LinesAfter source(opened.line_count, text);
  check_text_form(source, record, findings);
  return record;
}

std::size_t row_index(const Setting& setting, std::size_t row) {
  return kFirstRows[static_cast<std::size_t>(&setting - kSettings.data())] + row;
}

std::vector<std::string> row_values(const Record& record) {
  std::vector<std::string> values;
  values.reserve(kRowCount);
  IgnoredMessages ignored;
  for (const Setting& setting : kSettings) {
    for (std::size_t row = 0; row < key_rows(setting); ++row) {
      append_value(setting, row, record, values.emplace_back(), ignored);
    }
  }
  return values;
}

void EditList::set(const Setting& setting, std::size_t row, std::string_view value) {
  value = value.substr(0, value.find('\n'));
  std::erase_if(lines_, [&](const EditLine& line) { return same_row(line, setting, row); });
  if (value != opened_value(setting, row)) lines_.push_back({&setting, row, std::string(value)});
}

void EditList::revert(const Setting& setting) {
  std::erase_if(lines_, [&](const EditLine& line) { return line.setting == &setting; });
}

const EditLine* EditList::line_of(const Setting& setting, std::size_t row) const {
  const auto found = std::find_if(lines_.begin(), lines_.end(), [&](const EditLine& line) { return same_row(line, setting, row); });
  return found == lines_.end() ? nullptr : &*found;
}

const std::string& EditList::opened_value(const Setting& setting, std::size_t row) const {
  return opened_[row_index(setting, row)];
}

std::optional<std::string> list_value_with_entry(const Setting& setting, std::size_t row, std::size_t column,
                                                 std::string_view entry, const Record& record) {
  const FieldInfo& field = info(setting.field);
  if (control_of(setting) != Control::List || row >= key_rows(setting) || column >= field.columns) {
    return std::nullopt;
  }
  while (!entry.empty() && is_space(entry.front())) entry.remove_prefix(1);
  while (!entry.empty() && is_space(entry.back())) entry.remove_suffix(1);
  if (entry.empty() || std::any_of(entry.begin(), entry.end(), [](char c) { return is_space(c) || c == ',' || c == ';'; })) {
    return std::nullopt;
  }
  const std::size_t first = row * field.columns;
  std::size_t count = field.columns;
  if (field.list_end == ListEnd::AtZero) {
    count = column + 1;
    for (std::size_t i = column + 1; i < field.columns; ++i) {
      if (record.raw(setting.field, first + i) != 0) count = i + 1;
    }
  }
  std::string value;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) value.push_back(',');
    if (i == column) {
      value.append(entry);
    } else {
      append_decimal(value, record.number(setting.field, first + i));
    }
  }
  return value;
}

}  // namespace sysconv
