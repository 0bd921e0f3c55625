// Decimal digits for the streams' users.

#include "config/stream.hpp"

#include <charconv>

namespace sysconv {

void append_decimal(std::string& out, long long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace sysconv
