// What a setting's value may be, in words for people, and the key
// reference for technicians (docs/settings.md) made of it: both follow
// from the setting rows and their codecs.
#pragma once

#include <string>

#include "settings/settings.hpp"

namespace sysconv {

// The built-in default as the canonical text writes it; for a field with
// rows, each row's, joined by "; ".
std::string default_value(const Setting& setting);

// The whole key reference, in Markdown.
std::string settings_reference();

}  // namespace sysconv
