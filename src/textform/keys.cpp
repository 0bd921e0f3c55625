#include "textform/keys.hpp"

#include <bit>
#include <cstring>
#include <type_traits>

#include "config/ascii.hpp"
#include "textform/number.hpp"

namespace sysconv {
namespace {

constexpr std::size_t kLongestWholeKey = [] {
  std::size_t longest = 0;
  for (const Key& key : kKeys) {
    if (key.row_key == RowKey::None && key.text.size() > longest) longest = key.text.size();
  }
  return longest;
}();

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

// The word with bit 5 of each byte cleared: a letter's two cases differ
// only in that bit, so texts equal without regard to case give equal words.
constexpr std::uint64_t caseless_word(std::string_view text, std::size_t at) {
  return word_at(text, at) & 0xDFDFDFDFDFDFDFDFU;
}

// Compares two texts of the same size, a word at a time where they are long
// enough; the last word overlaps the one before it where the size is not a
// multiple of eight.
constexpr bool same_text(std::string_view a, std::string_view b) {
  if (a.size() < 8) return a == b;
  for (std::size_t at = 0; at + 8 < a.size(); at += 8) {
    if (word_at(a, at) != word_at(b, at)) return false;
  }
  return word_at(a, a.size() - 8) == word_at(b, b.size() - 8);
}

constexpr std::size_t kSlotBits = 8;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

// A multiplicative hash over the caseless words of the key, a word at a time
// rather than a byte at a time: the lookup runs once per line. The table
// below is built from it at compile time, so a lookup is one hash and,
// nearly always, one comparison.
constexpr std::size_t slot_of(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15U;
  std::uint64_t hash = text.size();
  if (text.size() < 8) {
    // A short key makes one word, padded with zero bytes.
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < text.size(); ++i) word |= std::uint64_t{static_cast<std::uint8_t>(text[i])} << (8 * i);
    hash = (hash ^ (word & 0xDFDFDFDFDFDFDFDFU)) * kMultiplier;
  } else {
    for (std::size_t at = 0; at + 8 < text.size(); at += 8) hash = (hash ^ caseless_word(text, at)) * kMultiplier;
    hash = (hash ^ caseless_word(text, text.size() - 8)) * kMultiplier;
  }
  return static_cast<std::size_t>(hash >> (64 - kSlotBits));
}

constexpr std::uint8_t kEmpty = 0xFF;
static_assert(kKeys.size() < kEmpty && kKeys.size() * 2 < kSlots);

constexpr auto kWholeKeySlots = [] {
  std::array<std::uint8_t, kSlots> slots{};
  slots.fill(kEmpty);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i].row_key != RowKey::None) continue;
    std::size_t slot = slot_of(kKeys[i].text);
    while (slots[slot] != kEmpty) slot = (slot + 1) % kSlots;
    slots[slot] = static_cast<std::uint8_t>(i);
  }
  return slots;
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

constexpr bool row_keys_fill_a_word() {
  for (std::size_t r : kRowKeys) {
    if (kKeys[r].text.size() < 8) return false;
  }
  return true;
}
static_assert(row_keys_fill_a_word(), "find_key compares a row key's first word");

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
  if (key.size() <= kLongestWholeKey) {
    for (std::size_t slot = slot_of(key); kWholeKeySlots[slot] != kEmpty; slot = (slot + 1) % kSlots) {
      const Key& candidate = kKeys[kWholeKeySlots[slot]];
      // Most keys are spelled as the table spells them.
      if ((key.size() == candidate.text.size() && same_text(key, candidate.text)) ||
          equals_folded(key, candidate.text)) {
        match = {&candidate, 0};
        return LookupResult::Found;
      }
    }
  }
  for (std::size_t r : kRowKeys) {
    const Key& candidate = kKeys[r];
    // The first word rules out nearly every other row key at once.
    if (key.size() < candidate.text.size() || caseless_word(key, 0) != caseless_word(candidate.text, 0)) continue;
    const std::string_view prefix = key.substr(0, candidate.text.size());
    if (!same_text(prefix, candidate.text) && !equals_folded(prefix, candidate.text)) continue;
    const auto row = row_of(candidate, key.substr(candidate.text.size()));
    if (!row) return LookupResult::NoSuchRow;
    match = {&candidate, *row};
    return LookupResult::Found;
  }
  return LookupResult::Unknown;
}

}  // namespace sysconv
