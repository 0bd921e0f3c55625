/*
 * Maps colours between names and numeric values, and printer codes to names, by table lookup; a
 * failed colour lookup writes a message to the caller's sink and still returns a fallback.
 */
#include "config/names.hpp"

#include <string>

#include "config/ascii.hpp"

namespace sysconv {

std::uint32_t colour_value(std::string_view name, ByteSink& messages) {
  for (const auto& colour : kColours) {
    if (equals_folded(name, colour.name)) return colour.value;
  }
  std::string message = "Unknown color '";
  message.append(name);
  message.append("'\n");
  messages.write(message);
  return 0;
}

std::string_view colour_name(std::uint32_t value, ByteSink& messages) {
  for (const auto& colour : kColours) {
    if (colour.value == value) return colour.name;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string message = "Unknown color definition 0x";
  // Eight nibbles, highest first, keep leading zeros: 0x1F prints as 0000001F.
  for (int shift = 28; shift >= 0; shift -= 4) message.push_back(kHex[(value >> shift) & 0xFU]);
  message.push_back('\n');
  messages.write(message);
  return kColours[0].name;
}

// The modulo wraps codes past the table's end, so a code equal to its size yields the first name.
std::string_view printer_name(std::uint8_t code) { return kPrinterNames[code % kPrinterNames.size()]; }

}  // namespace sysconv
