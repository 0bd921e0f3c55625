// Writes the record as the canonical, commented text form.
#pragma once

#include <string>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"

namespace sysconv {

// Line ends are "\n"; the driver turns them into the platform's own. The
// colour name lookup's messages go to `messages`.
void write_text_form(ByteSink& destination, const Record& record, MessageSink& messages);

std::string text_form_of(const Record& record, MessageSink& messages);

}  // namespace sysconv
