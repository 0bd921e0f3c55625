// The editor's edits of a document, one value a row, with the row's value
// as opened to tell which values are edits at all.
#include "document/edit_list.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "syntax/ascii.hpp"
#include "syntax/grammar.hpp"
#include "syntax/number.hpp"
#include "document/key_names.hpp"
#include "settings/codec.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

// Holds a document's edits as one line a row, set against the values the rows had when opened, and
// builds a list row's text with one entry changed. row_index() turns a setting and row into a
// place in one flat array, from the offsets summed here at compile time: settings of 1, 10 and 1
// rows start at 0, 1 and 11. row_values() fills its array in the same order, as opened_value()
// expects of the array given to the constructor.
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

std::size_t row_index(const Setting& setting, std::size_t row) {
  // The setting must be an element of kSettings itself, not a copy, as its address gives the
  // index; a row past its last would land in the next setting's values.
  return kFirstRows[static_cast<std::size_t>(&setting - kSettings.data())] + row;
}

std::vector<std::string> row_values(const Record& record) {
  std::vector<std::string> values;
  values.reserve(kRowCount);
  IgnoredMessages ignored;
  for (const Setting& setting : kSettings) {
    for (std::size_t row = 0; row < key_rows(setting); ++row) {
      // Each row adds a string, even if nothing is appended to it, so that positions stay in step
      // with row_index().
      append_value(setting, row, record, values.emplace_back(), ignored);
    }
  }
  return values;
}

void EditList::set(const Setting& setting, std::size_t row, std::string_view value) {
  value = value.substr(0, value.find(grammar::kLineEnd));
  // Dropped before the comparison, so that going back to the opened value leaves no line, and a
  // row edited again moves to the end.
  std::erase_if(lines_, [&](const EditLine& line) { return same_row(line, setting, row); });
  if (value != opened_value(setting, row)) lines_.push_back({&setting, row, std::string(value)});
}

void EditList::revert(const Setting& setting) {
  std::erase_if(lines_, [&](const EditLine& line) { return line.setting == &setting; });
}

const EditLine* EditList::line_of(const Setting& setting, std::size_t row) const {
  const auto found = std::find_if(lines_.begin(), lines_.end(), [&](const EditLine& line) { return same_row(line, setting, row); });
  // Points into lines_, so it holds until the next set(), revert() or replace().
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
  entry = trimmed(entry);
  const std::size_t first = row * field.columns;
  const bool zero_ended = field.list_end == ListEnd::AtZero;
  const auto entries = [&](std::size_t count) {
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
  };
  const ExactNumber number = exact_number(entry);
  if (zero_ended && (entry.empty() || (number.whole && number.value == 0))) {
    // The list ends before this entry, or where it ended already.
    const std::size_t count = std::min(column, record.list_length(setting.field, row));
    // With 5,7,9 stored, a 0 typed into column 1 keeps one entry, "5"; into column 0 it keeps
    // none, written "0".
    return count == 0 ? std::string("0") : entries(count);
  }
  // An empty entry gets this far only in a list that is not zero-ended.
  if (entry.empty() || std::any_of(entry.begin(), entry.end(), [](char c) { return is_space(c) || c == ',' || c == ';'; })) {
    return std::nullopt;
  }
  std::size_t count = field.columns;
  // With 5,7,9 and then zeros stored, a 4 typed into column 0 counts up to the 9 and gives
  // "4,7,9".
  if (zero_ended) {
    count = column + 1;
    for (std::size_t i = column + 1; i < field.columns; ++i) {
      if (record.raw(setting.field, first + i) != 0) count = i + 1;
    }
  }
  return entries(count);
}

}  // namespace sysconv
