#pragma once

#include <cstdint>
#include <string_view>

#include "config/ascii.hpp"

namespace sysconv {

// An optional sign directly followed by digits, the digits up to the first
// other character; `end` receives where they end. Text without leading
// digits is 0. The digits wrap in 32 bits, as the device's own parser does;
// the caller cuts the result to its field.
constexpr std::uint32_t parse_digits(std::string_view text, std::size_t& end) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10U + static_cast<std::uint32_t>(text[i] - '0');
  }
  end = i;
  return negative ? 0U - value : value;
}

// A decimal integer: leading white space, then as parse_digits.
constexpr std::uint32_t parse_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  std::size_t end = 0;
  return parse_digits(text.substr(i), end);
}

constexpr std::int32_t parse_signed(std::string_view text) { return static_cast<std::int32_t>(parse_number(text)); }

}  // namespace sysconv
