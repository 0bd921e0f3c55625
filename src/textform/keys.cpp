/*
 * Resolves a key that carries a row number, such as "BASELEVEL2", to its key table entry and a row
 * counted from 0. The table positions of the row keys are gathered at compile time; find_row_key
 * tries their texts as prefixes and leaves what follows to row_of.
 */
#include "textform/key_index.hpp"

#include <array>
#include <optional>

#include "config/ascii.hpp"
#include "textform/number.hpp"

namespace sysconv {
namespace {

constexpr auto kRowKeys = [] {
  std::array<std::uint8_t, 5> row_keys{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i].row_key != RowKey::None) row_keys[n++] = static_cast<std::uint8_t>(i);
  }
  // A throw reached in constant evaluation stops the build, so the array's size has to follow the
  // number of row keys in the table.
  if (n != row_keys.size()) throw "row key count";
  return row_keys;
}();

// The order of the table matters only if one key could take another's
// lines; no whole key begins with a row key's text.
constexpr bool row_keys_are_distinct() {
  for (std::size_t r : kRowKeys) {
    for (const Key& key : kKeys) {
      if (&key != &kKeys[r] && starts_with_folded(key.text, kKeys[r].text)) return false;
    }
  }
  return true;
}
static_assert(row_keys_are_distinct());

std::optional<std::size_t> row_of(const Key& key, std::string_view rest) {
  const std::size_t rows = info(key.field).rows;
  if (key.row_key == RowKey::Number) {
    const std::int32_t row = parse_signed(rest);
    if (row < 1 || static_cast<std::size_t>(row) > rows) return std::nullopt;
    return static_cast<std::size_t>(row) - 1;
  }
  // Just the first character is read: "12" gives index 0, as "1" does.
  if (rest.empty() || rest[0] < '1' || static_cast<std::size_t>(rest[0] - '0') > rows) return std::nullopt;
  return static_cast<std::size_t>(rest[0] - '1');
}

}  // namespace

LookupResult find_row_key(std::string_view key, KeyMatch& match) {
  for (std::size_t r : kRowKeys) {
    const Key& candidate = kKeys[r];
    if (!starts_with_folded(key, candidate.text)) continue;
    const auto row = row_of(candidate, key.substr(candidate.text.size()));
    // No other row key can share this prefix, so the search ends here and `match` stays untouched.
    if (!row) return LookupResult::NoSuchRow;
    match = {&candidate, *row};
    return LookupResult::Found;
  }
  return LookupResult::Unknown;
}

}  // namespace sysconv
