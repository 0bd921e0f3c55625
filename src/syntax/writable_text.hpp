// The form in which a text field's content goes into the text form: with
// nothing in it that changes how the rest of the text reads.
#pragma once

#include <string>
#include <string_view>

namespace sysconv {

// Appends `text` with "?" for every byte a value cannot carry: those below
// 32 (a line end, a carriage return the reader drops, the byte 26 that ends
// the text, and the control bytes of a terminal), 127, and the ";" that
// starts a comment. True when any byte was replaced.
bool append_writable_text(std::string& out, std::string_view text);

}  // namespace sysconv
