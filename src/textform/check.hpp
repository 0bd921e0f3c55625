// The check of a text form or a record: every problem a conversion reports,
// and what it passes over in silence by the rules of the text form (a value
// that is not wholly a number, a number cut to fit, a name the setting does
// not know, a line that changes nothing, a setting given twice ...), each
// with the line and the setting it concerns. Nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/settings.hpp"

namespace sysconv {

struct Finding {
  std::uint64_t line = 0;             // from 1; 0 for the text or record as a whole
  const Setting* setting = nullptr;   // the setting concerned, if any
  std::string message;                // one line, without its line end
};

// The findings of a text form, in the order of its lines; the completion
// pass's warnings (line 0) come last.
std::vector<Finding> check_text_form(std::string_view text);
// The same from a source; nothing where it fails to read.
std::optional<std::vector<Finding>> check_text_form(ByteSource& source);

// The findings of a record read from a SYSTEM.DAT: every stored value that
// the text form cannot show exactly, so that the decompiled text would not
// compile back to the same bytes.
std::vector<Finding> check_record(const Record& record);

}  // namespace sysconv
