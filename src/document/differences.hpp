// How two records differ, row by row in the order of the canonical text:
// for --diff, the editor's comparison and the changes an edit makes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/record.hpp"
#include "config/stream.hpp"
#include "document/key_selection.hpp"
#include "settings/settings.hpp"

namespace sysconv {

// A row whose stored entries differ between two records, with the line the
// canonical text of each writes for it (empty where that text leaves the
// row out). The lines may be alike where a value has no written form of its
// own, such as a colour without a name.
struct RowDifference {
  const Setting* setting;
  std::size_t row;  // from 0
  std::string before;
  std::string after;
};

// The rows of `before` and `after` that differ, in the order of the
// canonical text; fields the text does not show are not compared.
std::vector<RowDifference> differences(const Record& before, const Record& after);

// Leaves out the rows that `ignored` selects: the one filter of --ignore,
// for --diff and a dry run of --set alike.
void leave_out(std::vector<RowDifference>& rows, std::span<const SelectedKey> ignored);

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
// The same for `rows`, some of the rows in which they differ (those an
// edit changes, or those not left out), in their order.
bool write_differences(ByteSink& out, std::string_view before_name, const Record& before, std::string_view after_name,
                       const Record& after, std::span<const RowDifference> rows);

// A row's stored entries as " ; holds " shows them: numbers in decimal,
// apart by commas; a text as its bytes up to the last one that is not
// zero, in quotes, escaped as messages escape text.
std::string stored_entries(const Record& record, const Setting& setting, std::size_t row);

}  // namespace sysconv
