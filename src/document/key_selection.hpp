// The keys --get prints and --ignore leaves out: KEY[,KEY...], each a row
// or a whole setting, and the lines of a record they give.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "document/key_names.hpp"
#include "settings/settings.hpp"

namespace sysconv {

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
// The keys of several KEY[,KEY...] arguments (--get given again), in their
// order.
std::variant<std::vector<SelectedKey>, Message> parse_key_selection(std::span<const std::string_view> arguments);

// Whether the row is among the keys: named itself, or its whole setting.
bool selects(std::span<const SelectedKey> keys, const Setting& setting, std::size_t row);

// The lines --get prints for `record`, in the order of the keys, the rows
// of a whole setting in row order: each row's line as the canonical text
// writes it, without its comment ("BAUDRATE=115200"). A whole setting
// gives every row, also one that the canonical text leaves out (an empty
// Threshold row, all zeros), so that a table without rows cannot pass for
// a missing one. A colour without a name is told in `messages`, as a
// decompilation tells it.
std::vector<std::string> selected_lines(std::span<const SelectedKey> keys, const Record& record, MessageSink& messages);
// How many lines selected_lines() gives for any record.
std::size_t line_count(std::span<const SelectedKey> keys);

}  // namespace sysconv
