// Number parsing of the text form: decimal digits that wrap in 32 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "syntax/ascii.hpp"

namespace sysconv {

// Moves `i` past white space and a sign; whether the sign was "-".
constexpr bool skip_space_and_sign(std::string_view text, std::size_t& i) {
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return text[i++] == '-';
  return false;
}

// A decimal integer: leading white space, an optional sign directly
// followed by digits, the digits up to the first other character. Text
// without leading digits is 0. The digits wrap in 32 bits, as the device's
// own parser does; the caller cuts the result to its field.
constexpr std::uint32_t parse_number(std::string_view text) {
  std::size_t i = 0;
  const bool negative = skip_space_and_sign(text, i);
  std::uint32_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) value = value * 10U + static_cast<std::uint32_t>(text[i] - '0');
  return negative ? 0U - value : value;
}

// A number read in place, for a reading that also judges whether the
// number is all its text says: the bits the reader stores and, for a
// number of up to nine digits, which no 32 bits wrap, its exact value.
// Longer numbers are rare, and left to the check's own reading. Small
// enough to be returned in registers.
struct NumberInPlace {
  std::uint32_t magnitude = 0;  // wrapped in 32 bits
  std::uint32_t digits = 0;
  bool negative = false;

  static constexpr std::uint32_t kMostExact = 9;
  constexpr std::uint32_t wrapped() const { return negative ? 0U - magnitude : magnitude; }
  constexpr bool exact() const { return digits - 1U < kMostExact; }
  // Where exact().
  constexpr std::int64_t value() const {
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  }
};

// The same as parse_number() from `at` on, without leading white space and
// without a check against the text's end: the caller guarantees a byte
// that is no digit after the text. `at` moves past the number.
constexpr NumberInPlace read_number_at(const char*& at) {
  NumberInPlace number;
  if (*at == '+' || *at == '-') {
    number.negative = *at == '-';
    ++at;
  }
  const char* const first = at;
  std::uint32_t value = 0;
  for (; is_digit(*at); ++at) value = value * 10U + static_cast<std::uint32_t>(*at - '0');
  number.magnitude = value;
  number.digits = static_cast<std::uint32_t>(at - first);
  return number;
}

constexpr std::int32_t parse_signed(std::string_view text) { return static_cast<std::int32_t>(parse_number(text)); }

// What a text is as a number, for a check that the reading of it is what
// the text says: `whole` when it is a sign and digits and nothing else,
// blanks around it aside; `value` the number its leading digits make,
// without wrapping, where it has digits and fits in 64 bits.
struct ExactNumber {
  bool whole = false;
  std::optional<std::int64_t> value;
};

constexpr ExactNumber exact_number(std::string_view text) {
  std::size_t i = 0;
  const bool negative = skip_space_and_sign(text, i);
  const std::size_t first_digit = i;
  std::uint64_t magnitude = 0;
  bool fits = true;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (magnitude > (std::uint64_t{1} << 62) / 10) fits = false;
    magnitude = magnitude * 10 + digit;
  }
  const bool has_digits = i > first_digit;
  while (i < text.size() && is_space(text[i])) ++i;
  ExactNumber number;
  number.whole = has_digits && i == text.size();
  if (has_digits && fits) {
    const auto value = static_cast<std::int64_t>(magnitude);
    number.value = negative ? -value : value;
  }
  return number;
}

// Both readings of a number: the one the reader takes (parse_number) and
// the one a check judges it by (exact_number).
struct NumberSeen {
  std::uint32_t wrapped = 0;
  ExactNumber exact;
};

// The same two readings of a text whose bytes come one at a time, however
// many there are: the number of a row key or a value that runs on far past
// what the reader holds. Bytes are fed until done(); seen() is told the
// length of the text through its last byte that is no white space, since a
// whole number has nothing else after its digits.
class NumberScan {
 public:
  constexpr bool done() const { return state_ == State::Done; }

  constexpr void feed(char c) {
    if (state_ == State::Lead) {
      if (is_space(c)) {
        ++fed_;
        return;
      }
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        state_ = State::Sign;
        ++fed_;
        return;
      }
    }
    if (!is_digit(c)) {
      state_ = State::Done;
      return;
    }
    const auto digit = static_cast<std::uint32_t>(c - '0');
    wrapped_ = wrapped_ * 10U + digit;
    if (magnitude_ > (std::uint64_t{1} << 62) / 10) fits_ = false;
    magnitude_ = magnitude_ * 10 + digit;
    digits_end_ = ++fed_;
    state_ = State::Digits;
  }

  constexpr NumberSeen seen(std::uint64_t trimmed_length) const {
    NumberSeen seen;
    seen.wrapped = negative_ ? 0U - wrapped_ : wrapped_;
    const bool has_digits = digits_end_ > 0;
    seen.exact.whole = has_digits && trimmed_length <= digits_end_;
    if (has_digits && fits_) {
      const auto value = static_cast<std::int64_t>(magnitude_);
      seen.exact.value = negative_ ? -value : value;
    }
    return seen;
  }

 private:
  enum class State : std::uint8_t { Lead, Sign, Digits, Done };
  State state_ = State::Lead;
  bool negative_ = false;
  bool fits_ = true;
  std::uint32_t wrapped_ = 0;
  std::uint64_t magnitude_ = 0;
  std::uint64_t fed_ = 0;
  std::uint64_t digits_end_ = 0;  // the bytes fed through the last digit; 0 without digits
};

}  // namespace sysconv
