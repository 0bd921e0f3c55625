// Reads a text form into the record: one pass over the lines, each applied
// as it comes, then the completion pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/record.hpp"
#include "config/stream.hpp"

namespace sysconv {

enum class ReadOutcome : std::uint8_t { Complete, SourceError };

// Messages about lines and the completion pass's warnings go to `messages`.
// On SourceError the record holds whatever the lines before the error made
// of it and the completion pass has not run.
ReadOutcome read_text_form(ByteSource& source, Record& record, ByteSink& messages);

// The same over text in memory.
void read_text_form(std::string_view text, Record& record, ByteSink& messages);

// The completion pass that ends a reading: attenuations limited by their
// base levels, TONE_COUNT from SV_FREQ, NO_AGE outside mode 1, and the
// warnings about missing test data.
void complete_text_form(Record& record, ByteSink& messages);

}  // namespace sysconv
