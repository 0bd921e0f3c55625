// Writes the record as the canonical, commented text form.
#pragma once

#include <cstddef>
#include <string>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"

namespace sysconv {

// Line ends are "\n"; the driver turns them into the platform's own. The
// colour name lookup's messages go to `messages`.
void write_text_form(ByteSink& destination, const Record& record, MessageSink& messages);

std::string text_form_of(const Record& record, MessageSink& messages);

struct Setting;

// How many rows the setting's key names: 1, or its field's rows.
std::size_t rows_of(const Setting& setting);
// The key of a row's line as the canonical text spells it ("Threshold3").
std::string key_of(const Setting& setting, std::size_t row);
// Whether the canonical text writes a line for the row: a row of zeros of
// a table that leaves such rows out has none.
bool shows_row(const Setting& setting, std::size_t row, const Record& record);
// The row's line as the canonical text writes it, without its comment and
// line end: "BAUDRATE=115200".
std::string setting_line(const Setting& setting, std::size_t row, const Record& record, MessageSink& messages);

}  // namespace sysconv
