// A message as one line of text: its arguments put into its text, each
// text shown so that it can neither split the line nor steer the terminal
// that shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/messages.hpp"

namespace sysconv {

// The message as one line of text, without its line end.
std::string format(const Message& message);
void append_formatted(std::string& out, const Message& message);

// Whether a character would steer a terminal or hide what follows it: the
// controls of ASCII (below 32, and 127) and the C1 controls (U+0080 to
// U+009F), the line and paragraph separators and the bidirectional
// embeddings and overrides (U+2028 to U+202E), and the bidirectional
// isolates (U+2066 to U+2069).
constexpr bool steers_a_terminal(std::uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// A text as a message shows it: as it is, unless it holds a character that
// steers a terminal, a byte 0x80 to 0x9F that belongs to no UTF-8
// character (a C1 control to a terminal of 8-bit characters), or what an
// escape looks like ("\x" and two of 0-9 and A-F). Then it is escaped
// whole: each byte of those characters as \xHH, each "\" as "\\". So a
// shown text that holds an escape's shape was escaped, and reads back with
// "\\" as "\" and "\xHH" as the byte HH; any other is as it is, and a
// Windows path keeps its single backslashes.
void append_escaped(std::string& out, std::string_view text);

}  // namespace sysconv
