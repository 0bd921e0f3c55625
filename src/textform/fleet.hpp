// Settings named on a command line, for the commands a fleet of terminals
// needs: the keys --get prints, the assignments --set makes to a record,
// and the report --diff gives of two records. A key is matched as the
// reader matches a line's key and an assignment is applied as the reader
// applies a line, so that a command line means what the same line in a
// text form means.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/settings.hpp"

namespace sysconv {

// One row of a setting: what one line of a text form sets.
struct SettingRow {
  const Setting* setting;
  std::size_t row;  // from 0; 0 for a setting without rows

  friend bool operator==(const SettingRow&, const SettingRow&) = default;
};

// --- --get -------------------------------------------------------------------

// A key of --get: one row, or a whole setting with rows ("Threshold").
struct SelectedKey {
  const Setting* setting;
  std::optional<std::size_t> row;  // nullopt: every row the canonical text shows

  friend bool operator==(const SelectedKey&, const SelectedKey&) = default;
};

// Parses KEY[,KEY...]. Each key, without the white space around it, is
// matched as the reader matches a line's key (letter case aside; a row key
// such as "Threshold3" or "threshold 3" names its row); a key with rows
// given bare ("Threshold", "BASELEVEL") names all its rows. The first key
// that names no setting or no existing row gives its message (NoSuchKey,
// NoSuchKeyRow). Keys given twice are printed twice.
std::variant<std::vector<SelectedKey>, Message> parse_key_selection(std::string_view keys);

// The lines --get prints for `record`, in the order of the keys, the rows
// of a whole setting in row order: each row's line as the canonical text
// writes it, without its comment ("BAUDRATE=115200"). A whole setting
// gives the rows the canonical text shows (an empty Threshold row is left
// out); a row named by its key is given whatever it holds. A colour
// without a name is told in `messages`, as a decompilation tells it.
std::vector<std::string> selected_lines(std::span<const SelectedKey> keys, const Record& record, MessageSink& messages);

// --- --set -------------------------------------------------------------------

// One KEY=VALUE of --set: the row it sets, and the key and value as given,
// without the white space around them.
struct Assignment {
  SettingRow target;
  std::string key;
  std::string value;

  friend bool operator==(const Assignment&, const Assignment&) = default;
};

// Parses one KEY=VALUE, split at its first "=". The key must name exactly
// one row (NoSuchKey, NoSuchKeyRow, SetNeedsRow for a bare key with rows);
// the value must not be empty (SetWithoutValue) and must be text a line of
// a text form carries as it is: UTF-8 without control characters or ";"
// (SetValueNotText), since the same value is written into text forms.
std::variant<Assignment, Message> parse_assignment(std::string_view argument);

// Checks the assignments before any file is touched: a row given twice
// (SetGivenTwice), or a value that no record can hold, as the setting's
// codec judges it (not a number, out of range, not one of the names it
// takes, too long ...). One message for each assignment with a problem, in
// the order given; none when all are accepted. Whether a file can hold a
// value it depends on (NO_AGE outside mode 1) is the edit's to judge.
std::vector<Message> check_assignments(std::span<const Assignment> assignments);

// parse_assignment() for each argument, then check_assignments(): the
// assignments, or one message for each argument with a problem, so that
// a user mends them all at once.
std::variant<std::vector<Assignment>, std::vector<Message>> read_assignments(std::span<const std::string> arguments);

// --- --diff ------------------------------------------------------------------

// Writes how `after` differs from `before`, setting row by setting row in
// the order of the canonical text, and tells whether any row differs.
// Nothing is written when none does; otherwise "--- BEFORE_NAME" and
// "+++ AFTER_NAME", then for each row that differs "-" and the row's line
// in `before` and "+" and its line in `after`, as the canonical text
// writes them without comments. A side whose canonical text leaves the row
// out (an empty Threshold row) has no line. Where both lines read alike
// although the stored entries differ (a colour without a name, a printer
// code of 6 or more), each line ends in " ; holds " and its stored entries
// (numbers in decimal, apart by commas, as --check shows them; a text as
// its bytes in quotes, escaped as messages escape text), so that no
// difference passes unseen; the line still reads as a line of a text form.
// Names are escaped as messages escape them; lines end in "\n".
bool write_differences(ByteSink& out, std::string_view before_name, const Record& before, std::string_view after_name,
                       const Record& after);

}  // namespace sysconv
