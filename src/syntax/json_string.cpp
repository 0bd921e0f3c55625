// A text as a JSON string: UTF-8 kept, what is not UTF-8 replaced, and the
// characters JSON cannot hold as they are, or that would steer a terminal
// that shows the output, escaped.
#include "syntax/json_string.hpp"

#include <cstdint>
#include <optional>

#include "syntax/encoding.hpp"
#include "syntax/message_text.hpp"

namespace sysconv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_escape(std::string& out, std::uint32_t code) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xFU]);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::optional<Utf8Char> character = next_utf8(text, at);
      if (character && steers_a_terminal(character->code)) {
        // Valid JSON as it is, but not to print as it is.
        append_escape(out, character->code);
        at += character->size;
      } else if (character) {
        out.append(text.substr(at, character->size));
        at += character->size;
      } else {
        out.append("\xEF\xBF\xBD");  // U+FFFD
        ++at;
      }
      continue;
    }
    ++at;
    if (byte == '"' || byte == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (steers_a_terminal(byte)) {
      append_escape(out, byte);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  out.push_back('"');
}

}  // namespace sysconv
