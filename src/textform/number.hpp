// Number parsing of the text form: decimal digits that wrap in 32 bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "textform/ascii.hpp"

namespace sysconv {

// A decimal integer: leading white space, an optional sign directly
// followed by digits, the digits up to the first other character. Text
// without leading digits is 0. The digits wrap in 32 bits, as the device's
// own parser does; the caller cuts the result to its field.
constexpr std::uint32_t parse_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) value = value * 10U + static_cast<std::uint32_t>(text[i] - '0');
  return negative ? 0U - value : value;
}

// The same from `at` on, without leading white space and without a check
// against the text's end: the caller guarantees a byte that is no digit
// after the text. `at` moves past the number.
constexpr std::uint32_t parse_number_at(const char*& at) {
  bool negative = false;
  if (*at == '+' || *at == '-') {
    negative = *at == '-';
    ++at;
  }
  std::uint32_t value = 0;
  for (; is_digit(*at); ++at) value = value * 10U + static_cast<std::uint32_t>(*at - '0');
  return negative ? 0U - value : value;
}

constexpr std::int32_t parse_signed(std::string_view text) { return static_cast<std::int32_t>(parse_number(text)); }

}  // namespace sysconv
