// The index by which the reader finds a line's key: a perfect hash over the
// spellings of the setting rows, built at compile time. The lookup is
// inline, since it runs once for every line of a text.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "syntax/ascii.hpp"
#include "settings/settings.hpp"

namespace sysconv {

struct KeyMatch {
  const Setting* setting;
  std::size_t row;  // from 0; 0 for a key without rows
};

enum class LookupResult : std::uint8_t { Found, NoSuchRow, Unknown };

namespace key_index {

// A text of up to eight bytes as one word, padded with zero bytes, its
// bytes in the machine's own order.
constexpr std::uint64_t short_word(std::string_view text) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t shift = 8 * (std::endian::native == std::endian::little ? i : 7 - i);
    word |= std::uint64_t{static_cast<std::uint8_t>(text[i])} << shift;
  }
  return word;
}

// Eight bytes of text from `at` on as one word: at compile time as at run
// time, so that the table and the lookup agree.
constexpr std::uint64_t word_at(std::string_view text, std::size_t at) {
  if (std::is_constant_evaluated()) return short_word(text.substr(at, 8));
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + at, sizeof word);
  return word;
}

// A text of up to 24 bytes as three words that together cover it: the
// first, the middle and the last eight bytes, overlapping where the text is
// shorter; a text under eight bytes is its short word three times. A key is
// read in these three loads whatever its size, without a loop.
using Words = std::array<std::uint64_t, 3>;
inline constexpr std::size_t kLongestSpelling = 24;

constexpr Words words_of(std::string_view text) {
  if (text.size() < 8) {
    const std::uint64_t word = short_word(text);
    return {word, word, word};
  }
  const std::size_t last = text.size() - 8;
  return {word_at(text, 0), word_at(text, text.size() > 16 ? 8 : last), word_at(text, last)};
}

// Bit 5 of each byte cleared: a letter's two cases differ only in that bit.
inline constexpr std::uint64_t kCaseless = 0xDFDFDFDFDFDFDFDFU;

// The lookup's hash is perfect: the table below takes the first seed under
// which no two spellings share a slot, so a lookup compares one candidate.
inline constexpr std::size_t kSlotBits = 11;
inline constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

// Keys that differ only in letter case hash alike.
constexpr std::size_t slot_of(const Words& words, std::size_t size, std::uint64_t seed) {
  const std::uint64_t multiplier = 0x9E3779B97F4A7C15U + 2 * seed;
  // Three products that do not wait for one another.
  const std::uint64_t hash = (words[0] & kCaseless) * multiplier + (words[1] & kCaseless) * (multiplier ^ 0xC2B2AE3D27D4EB4EU) +
                             ((words[2] & kCaseless) + size) * (multiplier ^ 0x165667B19E3779F8U);
  return static_cast<std::size_t>(hash >> (64 - kSlotBits));
}

// One text that names a setting exactly: every whole key, and each row key
// followed by the row's number as the canonical text writes it. Other
// spellings of a row are found by the row keys' own rule.
struct Spelling {
  Words upper;  // the text with its letters in upper case
  Words masks;  // 0xDF where the text has a letter, 0xFF at its other bytes
  std::uint8_t size = 0;
  std::uint8_t setting = 0;  // in kSettings
  std::uint8_t row = 0;
};

constexpr Spelling spelling_of(std::string_view text, std::size_t setting, std::size_t row) {
  if (text.size() > kLongestSpelling) throw "a key longer than the lookup reads";
  std::array<char, kLongestSpelling> upper{};
  std::array<char, kLongestSpelling> masks{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    upper[i] = fold(text[i]);
    masks[i] = static_cast<char>(is_letter(text[i]) ? 0xDF : 0xFF);
  }
  Spelling spelling;
  spelling.upper = words_of({upper.data(), text.size()});
  spelling.masks = words_of({masks.data(), text.size()});
  spelling.size = static_cast<std::uint8_t>(text.size());
  spelling.setting = static_cast<std::uint8_t>(setting);
  spelling.row = static_cast<std::uint8_t>(row);
  return spelling;
}

// Equal without regard to letter case, and exactly elsewhere: a byte that
// is no letter in the spelling must match it bit for bit.
constexpr bool spells(const Words& key, const Spelling& spelling) {
  return (((key[0] & spelling.masks[0]) ^ spelling.upper[0]) | ((key[1] & spelling.masks[1]) ^ spelling.upper[1]) |
          ((key[2] & spelling.masks[2]) ^ spelling.upper[2])) == 0;
}

constexpr std::size_t spelling_count() {
  std::size_t n = 0;
  for (const Setting& setting : kSettings) n += setting.row_key == RowKey::None ? 1 : info(setting.field).rows;
  return n;
}

inline constexpr auto kSpellings = [] {
  std::array<Spelling, spelling_count()> spellings{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& setting = kSettings[i];
    if (setting.row_key == RowKey::None) {
      spellings[n++] = spelling_of(setting.key, i, 0);
      continue;
    }
    for (std::size_t row = 0; row < info(setting.field).rows; ++row) {
      std::array<char, kLongestSpelling> text{};
      setting.key.copy(text.data(), setting.key.size());
      std::size_t size = setting.key.size();
      if (row + 1 >= 100) throw "a row number of more than two digits";
      if (row + 1 >= 10) text[size++] = static_cast<char>('0' + (row + 1) / 10);
      text[size++] = static_cast<char>('0' + (row + 1) % 10);
      spellings[n++] = spelling_of({text.data(), size}, i, row);
    }
  }
  return spellings;
}();

inline constexpr std::uint8_t kEmpty = 0xFF;
static_assert(kSpellings.size() < kEmpty);

struct SlotTable {
  std::uint64_t seed = 0;
  std::array<std::uint8_t, kSlots> slots{};
};

inline constexpr SlotTable kSpellingSlots = [] {
  SlotTable table;
  for (; table.seed < 1000; ++table.seed) {
    table.slots.fill(kEmpty);
    bool perfect = true;
    for (std::size_t i = 0; i < kSpellings.size() && perfect; ++i) {
      std::uint8_t& slot = table.slots[slot_of(kSpellings[i].upper, kSpellings[i].size, table.seed)];
      perfect = slot == kEmpty;
      slot = static_cast<std::uint8_t>(i);
    }
    if (perfect) return table;
  }
  throw "no seed makes the key hash perfect: widen kSlotBits";
}();

}  // namespace key_index

// The rule of the row keys, for the spellings of a row the index does not
// hold.
LookupResult find_row_key(std::string_view key, KeyMatch& match);

// The setting whose row key `key` begins with, if any: at most one, since
// no key begins with a row key's text.
const Setting* row_setting_of(std::string_view key);

// The rule of the row keys for a key longer than the reader keeps, which
// only a row key can take: `key_start` is the key's first kKeptBytes, which
// begin with the row key of `setting`, and `number` is what the rest of
// the key after that row key reads as (parse_number, in 32 bits), for a
// numbered row.
LookupResult find_long_row_key(const Setting& setting, std::string_view key_start, std::int32_t number,
                               KeyMatch& match);

// Finds the setting that takes `key`, compared without letter case. A key
// that begins with a row key's text belongs to that setting, whatever
// follows; when the row does not exist the result is NoSuchRow, with that
// setting in `match`.
inline LookupResult find_key(std::string_view key, KeyMatch& match) {
  using namespace key_index;
  if (key.size() <= kLongestSpelling) {
    const Words words = words_of(key);
    const std::uint8_t index = kSpellingSlots.slots[slot_of(words, key.size(), kSpellingSlots.seed)];
    if (index != kEmpty) {
      const Spelling& candidate = kSpellings[index];
      if (candidate.size == key.size() && spells(words, candidate)) {
        match = {&kSettings[candidate.setting], candidate.row};
        return LookupResult::Found;
      }
    }
  }
  return find_row_key(key, match);
}

}  // namespace sysconv
