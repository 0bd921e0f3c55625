// The LED colour and ticket printer vocabularies of the text form.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "config/messages.hpp"
#include "syntax/kept_text.hpp"

namespace sysconv {

struct NamedColour {
  std::string_view name;
  std::uint32_t value;  // bits 31-24 green, 23-16 red, 15-8 blue
};

// Searched in this order; index 0 is also the fallback.
inline constexpr std::array<NamedColour, 8> kColours{{
    {"black", 0x00000000},
    {"blue", 0x0000FF00},
    {"red", 0x00FF0000},
    {"magenta", 0x00FFFF00},
    {"green", 0xFF000000},
    {"cyan", 0xFF00FF00},
    {"yellow", 0xFFFF0000},
    {"white", 0xFFFFFF00},
}};

// Indexed by printer code; codes from 6 on wrap around.
inline constexpr std::array<std::string_view, 6> kPrinterNames{
    "PC", "GEBE", "CUSTOM", "SEIKO", "CITIZEN", "CUSTOM2",
};

// A name not in the table reports "Unknown color '%s'" and gives 0.
std::uint32_t colour_value(const KeptText& name, MessageSink& messages);
// A value not in the table reports "Unknown color definition 0x%08X" and
// gives "black".
std::string_view colour_name(std::uint32_t value, MessageSink& messages);
std::string_view printer_name(std::uint8_t code);

}  // namespace sysconv
