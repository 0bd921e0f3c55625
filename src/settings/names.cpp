// The colour and printer lookups by name and by value.

#include "settings/names.hpp"

#include "syntax/ascii.hpp"

namespace sysconv {

// The first row whose name matches without regard to letter case wins.
std::uint32_t colour_value(const KeptText& name, MessageSink& messages) {
  for (const auto& colour : kColours) {
    if (name.equals_folded(colour.name)) return colour.value;
  }
  messages.add(MessageId::UnknownColourName, {name});
  return 0;
}

// All 32 bits must match, so a value with anything in bits 7 to 0 counts as unknown.
std::string_view colour_name(std::uint32_t value, MessageSink& messages) {
  for (const auto& colour : kColours) {
    if (colour.value == value) return colour.name;
  }
  messages.add(MessageId::UnknownColourValue, {value});
  return kColours[0].name;
}

// The remainder keeps the index inside the table: code 7 gives 1, GEBE.
std::string_view printer_name(std::uint8_t code) { return kPrinterNames[code % kPrinterNames.size()]; }

}  // namespace sysconv
