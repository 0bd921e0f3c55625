// A key as a command line gives it (--get, --set, the editor's search):
// matched as the reader matches a line's key, letter case aside, so that a
// command line means what the same line in a text form means; a key with
// rows given bare names the whole setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/messages.hpp"
#include "settings/settings.hpp"

namespace sysconv {

// One row of a setting: what one line of a text form sets.
struct SettingRow {
  const Setting* setting;
  std::size_t row;  // from 0; 0 for a setting without rows

  friend bool operator==(const SettingRow&, const SettingRow&) = default;
};

struct NamedKey {
  enum Kind : std::uint8_t {
    Row,        // a row, or a setting without rows
    Whole,      // a setting with rows, given bare ("Threshold")
    NoSuchRow,  // a row key whose row does not exist ("Threshold11")
    Unknown,    // no setting
  } kind;
  SettingRow found;  // the setting, and the row where there is one
};

// What `key`, without the white space around it, names. A key holding a
// byte no line's key can hold (a line end, a carriage return, a zero byte
// or the byte 26 that ends a text) names nothing.
NamedKey name_key(std::string_view key);

// The message for a key that names no setting or no row of one.
Message key_problem(const NamedKey& named, std::string_view key);

// The text without the white space around it.
std::string_view trimmed(std::string_view text);

}  // namespace sysconv
