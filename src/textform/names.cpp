// The colour and printer lookups by name and by value.

#include "textform/names.hpp"

#include "textform/ascii.hpp"
#include "config/messages.hpp"

namespace sysconv {

// Matches names against the colour table in both directions, the first match winning; an unknown
// colour is reported to the sink and still yields a usable result, 0 or the table's first name.
std::uint32_t colour_value(std::string_view name, ByteSink& messages) {
  for (const auto& colour : kColours) {
    if (equals_folded(name, colour.name)) return colour.value;
  }
  message::emit(messages, message::kUnknownColourName, {name});
  return 0;
}

std::string_view colour_name(std::uint32_t value, ByteSink& messages) {
  for (const auto& colour : kColours) {
    if (colour.value == value) return colour.name;
  }
  message::emit(messages, message::kUnknownColourValue, {value});
  return kColours[0].name;
}

// The modulo keeps the index inside the table for a code beyond it.
std::string_view printer_name(std::uint8_t code) { return kPrinterNames[code % kPrinterNames.size()]; }

}  // namespace sysconv
