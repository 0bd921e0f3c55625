// The row keys' rule, for the spellings of a row that the index does not
// hold ("Threshold 3", "BASELEVEL12"), and for keys too long to keep whole.
#include "settings/key_index.hpp"

#include <array>

#include "syntax/ascii.hpp"
#include "syntax/number.hpp"

namespace sysconv {
namespace {

constexpr auto kRowSettings = [] {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const Setting& setting : kSettings) n += setting.row_key != RowKey::None ? 1 : 0;
    return n;
  }();
  std::array<const Setting*, count> rows{};
  std::size_t n = 0;
  for (const Setting& setting : kSettings) {
    if (setting.row_key != RowKey::None) rows[n++] = &setting;
  }
  return rows;
}();

// `number` is what the rest of the key reads as, for a numbered row.
LookupResult row_in(const Setting& setting, std::string_view rest, std::int32_t number, KeyMatch& match) {
  const std::size_t rows = info(setting.field).rows;
  match = {&setting, 0};
  if (setting.row_key == RowKey::Number) {
    if (number < 1 || static_cast<std::size_t>(number) > rows) return LookupResult::NoSuchRow;
    match.row = static_cast<std::size_t>(number) - 1;
    return LookupResult::Found;
  }
  if (rest.empty() || rest[0] < '1' || static_cast<std::size_t>(rest[0] - '0') > rows) return LookupResult::NoSuchRow;
  match.row = static_cast<std::size_t>(rest[0] - '1');
  return LookupResult::Found;
}

}  // namespace

const Setting* row_setting_of(std::string_view key) {
  for (const Setting* candidate : kRowSettings) {
    if (starts_with_folded(key, candidate->key)) return candidate;
  }
  return nullptr;
}

LookupResult find_row_key(std::string_view key, KeyMatch& match) {
  const Setting* setting = row_setting_of(key);
  if (setting == nullptr) return LookupResult::Unknown;
  const std::string_view rest = key.substr(setting->key.size());
  return row_in(*setting, rest, setting->row_key == RowKey::Number ? parse_signed(rest) : 0, match);
}

LookupResult find_long_row_key(const Setting& setting, std::string_view key_start, std::int32_t number,
                               KeyMatch& match) {
  return row_in(setting, key_start.substr(setting.key.size()), number, match);
}

}  // namespace sysconv
