// The row keys' rule, for the spellings of a row that the index does not
// hold ("Threshold 3", "BASELEVEL12").
#include "textform/key_index.hpp"

#include <array>
#include <optional>

#include "textform/ascii.hpp"
#include "textform/number.hpp"

namespace sysconv {
namespace {

// Resolves a row key by taking a setting's key as a prefix, letter case aside, and the rest as a
// row number. The candidates are gathered from kSettings at compile time, in its order, and the
// first one whose key fits decides the result.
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

// Keys count rows from 1, the result from 0: "3" gives 2.
std::optional<std::size_t> row_of(const Setting& setting, std::string_view rest) {
  const std::size_t rows = info(setting.field).rows;
  if (setting.row_key == RowKey::Number) {
    const std::int32_t row = parse_signed(rest);
    if (row < 1 || static_cast<std::size_t>(row) > rows) return std::nullopt;
    return static_cast<std::size_t>(row) - 1;
  }
  // Only the first character counts here, so "12" gives row 0.
  if (rest.empty() || rest[0] < '1' || static_cast<std::size_t>(rest[0] - '0') > rows) return std::nullopt;
  return static_cast<std::size_t>(rest[0] - '1');
}

}  // namespace

LookupResult find_row_key(std::string_view key, KeyMatch& match) {
  for (const Setting* candidate : kRowSettings) {
    if (!starts_with_folded(key, candidate->key)) continue;
    const auto row = row_of(*candidate, key.substr(candidate->key.size()));
    if (!row) {
      // The setting is filled in even without a row, because callers name it in their message.
      match = {candidate, 0};
      return LookupResult::NoSuchRow;
    }
    match = {candidate, *row};
    return LookupResult::Found;
  }
  return LookupResult::Unknown;
}

}  // namespace sysconv
