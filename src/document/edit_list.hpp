// The edits of a document as an editor holds them: one value for each
// edited row, the assignments of the one edit (document/edit.hpp) that
// the editor makes of the file as opened each time they change, so that
// their order decides nothing.
#pragma once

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
#include "text/reader.hpp"
#include "settings/settings.hpp"

namespace sysconv {

// One edited row and the value given it.
struct EditLine {
  const Setting* setting;
  std::size_t row;  // from 0
  std::string value;

  friend bool operator==(const EditLine&, const EditLine&) = default;
};

// The edits of one document, in the order of each row's latest edit. A
// value that is the row's value as opened (its text in the canonical text
// of the document as opened) is no edit: the row's edit is dropped, so
// that returning to it is like never having edited it.
class EditList {
 public:
  // `opened_values` holds each row's value as opened, by row_index().
  explicit EditList(std::vector<std::string> opened_values) : opened_(std::move(opened_values)) {}

  void set(const Setting& setting, std::size_t row, std::string_view value);
  // Drops every line of the setting.
  void revert(const Setting& setting);
  const std::vector<EditLine>& lines() const { return lines_; }
  // Lines kept from before, for undo and redo.
  void replace(std::vector<EditLine> lines) { lines_ = std::move(lines); }
  // The row's line, if it has one.
  const EditLine* line_of(const Setting& setting, std::size_t row) const;
  const std::string& opened_value(const Setting& setting, std::size_t row) const;

 private:
  std::vector<std::string> opened_;
  std::vector<EditLine> lines_;
};

// How many rows the setting's key names, as rows_of() counts them.
constexpr std::size_t key_rows(const Setting& setting) {
  return setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
}

// Each row of each setting by a number of its own, in the order of the
// canonical text; kRowCount of them.
inline constexpr std::size_t kRowCount = [] {
  std::size_t rows = 0;
  for (const Setting& setting : kSettings) rows += key_rows(setting);
  return rows;
}();
std::size_t row_index(const Setting& setting, std::size_t row);

// The rows' values as the canonical text of `record` writes them (a row it
// leaves out, too), by row_index().
std::vector<std::string> row_values(const Record& record);

// The value of a list row's line that sets entry `column` to `entry` and
// every other entry to what `record` holds, so that the line sets the row
// as shown with that one entry changed. A zero-ended list's line ends
// after its last entry that is not 0 (the typed one at least), as its
// canonical line does; a 0 (or nothing) typed into one of its entries ends
// it there, so that the entries after it are cleared with it (a list
// without entries is "0", as its canonical line is). nullopt where `entry`
// is not one entry of a list: empty, or with a blank, a comma or a ";"
// inside (blanks around it are dropped), which would move the entries
// after it.
std::optional<std::string> list_value_with_entry(const Setting& setting, std::size_t row, std::size_t column,
                                                 std::string_view entry, const Record& record);

}  // namespace sysconv
