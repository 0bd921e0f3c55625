#include "textform/keys.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "config/ascii.hpp"
#include "textform/number.hpp"

namespace sysconv {
namespace {

// Eight bytes of text from `at` on as one word, its bytes in the machine's
// own order at compile time as at run time, so that the table and the
// lookup agree.
constexpr std::uint64_t word_at(std::string_view text, std::size_t at) {
  std::uint64_t word = 0;
  if (std::is_constant_evaluated()) {
    for (std::size_t i = 0; i < 8; ++i) {
      const std::size_t shift = 8 * (std::endian::native == std::endian::little ? i : 7 - i);
      word |= std::uint64_t{static_cast<std::uint8_t>(text[at + i])} << shift;
    }
  } else {
    std::memcpy(&word, text.data() + at, sizeof word);
  }
  return word;
}

// A text under eight bytes as one word, padded with zero bytes.
constexpr std::uint64_t short_word(std::string_view text) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t shift = 8 * (std::endian::native == std::endian::little ? i : 7 - i);
    word |= std::uint64_t{static_cast<std::uint8_t>(text[i])} << shift;
  }
  return word;
}

// A text of up to 24 bytes as three words that together cover it: the
// first, the middle and the last eight bytes, overlapping where the text is
// shorter; a text under eight bytes is its short word three times. A key is
// read in these three loads whatever its size, without a loop.
using Words = std::array<std::uint64_t, 3>;
constexpr std::size_t kLongestSpelling = 24;

constexpr Words words_of(std::string_view text) {
  if (text.size() < 8) {
    const std::uint64_t word = short_word(text);
    return {word, word, word};
  }
  const std::size_t last = text.size() - 8;
  return {word_at(text, 0), word_at(text, text.size() > 16 ? 8 : last), word_at(text, last)};
}

// Bit 5 of each byte cleared: a letter's two cases differ only in that bit.
constexpr std::uint64_t kCaseless = 0xDFDFDFDFDFDFDFDFU;

// The lookup's hash is perfect: the table below takes the first seed under
// which no two spellings share a slot, so a lookup compares one candidate.
constexpr std::size_t kSlotBits = 11;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

// Keys that differ only in letter case hash alike.
constexpr std::size_t slot_of(const Words& words, std::size_t size, std::uint64_t seed) {
  const std::uint64_t multiplier = 0x9E3779B97F4A7C15U + 2 * seed;
  // Three products that do not wait for one another.
  const std::uint64_t hash = (words[0] & kCaseless) * multiplier + (words[1] & kCaseless) * (multiplier ^ 0xC2B2AE3D27D4EB4EU) +
                             ((words[2] & kCaseless) + size) * (multiplier ^ 0x165667B19E3779F8U);
  return static_cast<std::size_t>(hash >> (64 - kSlotBits));
}

// One text that names an entry exactly: every whole key, and each row key
// followed by the row's number as the canonical text writes it. Other
// spellings of a row are found by the row keys' own rule.
struct Spelling {
  Words upper;  // the text with its letters in upper case
  Words masks;  // 0xDF for the bytes that are letters, 0xFF for the others
  std::uint8_t size = 0;
  std::uint8_t key = 0;  // in kKeys
  std::uint8_t row = 0;
};

constexpr Spelling spelling_of(std::string_view text, std::size_t key, std::size_t row) {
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
  spelling.key = static_cast<std::uint8_t>(key);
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
  for (const Key& key : kKeys) n += key.row_key == RowKey::None ? 1 : info(key.field).rows;
  return n;
}

constexpr auto kSpellings = [] {
  std::array<Spelling, spelling_count()> spellings{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const Key& key = kKeys[i];
    if (key.row_key == RowKey::None) {
      spellings[n++] = spelling_of(key.text, i, 0);
      continue;
    }
    for (std::size_t row = 0; row < info(key.field).rows; ++row) {
      std::array<char, kLongestSpelling> text{};
      key.text.copy(text.data(), key.text.size());
      std::size_t size = key.text.size();
      if (row + 1 >= 10) text[size++] = static_cast<char>('0' + (row + 1) / 10);
      text[size++] = static_cast<char>('0' + (row + 1) % 10);
      spellings[n++] = spelling_of({text.data(), size}, i, row);
    }
  }
  return spellings;
}();

constexpr std::uint8_t kEmpty = 0xFF;
static_assert(kSpellings.size() < kEmpty);

struct SlotTable {
  std::uint64_t seed = 0;
  std::array<std::uint8_t, kSlots> slots{};
};

constexpr SlotTable kSpellingSlots = [] {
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

constexpr auto kRowKeys = [] {
  std::array<std::uint8_t, 5> row_keys{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i].row_key != RowKey::None) row_keys[n++] = static_cast<std::uint8_t>(i);
  }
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
  if (rest.empty() || rest[0] < '1' || static_cast<std::size_t>(rest[0] - '0') > rows) return std::nullopt;
  return static_cast<std::size_t>(rest[0] - '1');
}

}  // namespace

LookupResult find_key(std::string_view key, KeyMatch& match) {
  if (key.size() <= kLongestSpelling) {
    const Words words = words_of(key);
    const std::uint8_t index = kSpellingSlots.slots[slot_of(words, key.size(), kSpellingSlots.seed)];
    if (index != kEmpty) {
      const Spelling& candidate = kSpellings[index];
      if (candidate.size == key.size() && spells(words, candidate)) {
        match = {&kKeys[candidate.key], candidate.row};
        return LookupResult::Found;
      }
    }
  }
  for (std::size_t r : kRowKeys) {
    const Key& candidate = kKeys[r];
    if (!starts_with_folded(key, candidate.text)) continue;
    const auto row = row_of(candidate, key.substr(candidate.text.size()));
    if (!row) return LookupResult::NoSuchRow;
    match = {&candidate, *row};
    return LookupResult::Found;
  }
  return LookupResult::Unknown;
}

}  // namespace sysconv
