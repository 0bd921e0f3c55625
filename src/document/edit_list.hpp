// A document as an editor holds it: the file as opened, read up to the
// completion pass, and the lines the editor's edits add after its last
// line, one per edited row. What the editor shows and saves is what a
// conversion makes of the file's text with those lines at its end: the
// completion pass runs once, on that, never on the result of an earlier
// one, so the order of the edits decides nothing the order of the lines
// would not.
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

// A text as read up to the completion pass: the record its lines leave and
// how many lines the reader counted (up to an end-of-text mark, if the text
// has one). An edit line k stands at line line_count + k.
struct OpenedLines {
  Record record;
  std::uint64_t line_count = 0;
};

// Reads a text form's lines into `opened`, which holds the built-in
// defaults; what the reader says goes to `messages`.
ReadOutcome read_opened_lines(ByteSource& source, OpenedLines& opened, MessageSink& messages);

// The lines of a record's canonical text, as a SYSTEM.DAT is opened: its
// decompiled text, read back.
OpenedLines opened_lines_of(const Record& record);

// One edited row and the value of its line, the text after "=" (one line:
// what follows a line end is not taken).
struct EditLine {
  const Setting* setting;
  std::size_t row;  // from 0
  std::string value;

  friend bool operator==(const EditLine&, const EditLine&) = default;
};

// The edit lines in their order, each "KEY=value\n": the text a conversion
// reads after the file's own lines to give what the editor shows.
std::string text_of(std::span<const EditLine> lines);

// The record of the opened lines with the edit lines after them, completed
// as a conversion completes it. The check's findings of the edit lines
// (numbered after the opened lines) and the completion pass's warnings
// (line 0) go to `findings`, in that order.
Record apply_edits(const OpenedLines& opened, std::span<const EditLine> lines, FindingSink& findings);

// The edits of one document, in the order of each row's latest edit. A row
// set again gives up its line and takes a new one at the end, as if the
// line were typed after the file's last; a value that is the row's value as
// opened (its text in the canonical text of the document as opened) is no
// edit: the row's line is dropped, so that returning to it is like never
// having edited it.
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
// canonical line does. nullopt where `entry` is not one entry of a list:
// empty, or with a blank, a comma or a ";" inside (blanks around it are
// dropped), which would move the entries after it.
std::optional<std::string> list_value_with_entry(const Setting& setting, std::size_t row, std::size_t column,
                                                 std::string_view entry, const Record& record);

}  // namespace sysconv
