// A text as a JSON string: UTF-8 kept, what is not UTF-8 replaced, and the
// characters JSON cannot hold as they are escaped.
#include "syntax/json_string.hpp"

#include <optional>

#include "syntax/encoding.hpp"

namespace sysconv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::optional<Utf8Char> character = next_utf8(text, at);
      if (character) {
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
    } else if (byte < 0x20 || byte == 0x7F) {
      out.append("\\u00");
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xFU]);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  out.push_back('"');
}

}  // namespace sysconv
