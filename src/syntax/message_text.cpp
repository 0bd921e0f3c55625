// Formatting a message value into its one line of text.
#include "syntax/message_text.hpp"

#include "config/stream.hpp"
#include "syntax/encoding.hpp"

namespace sysconv {
namespace {

// Builds a message's line in one pass over its format text, each conversion taking the next
// argument in order. Numbers are written as decimal or as eight hexadecimal digits; texts go
// through the escaping, which first scans the whole text to decide between copying it unchanged
// and escaping it. Both passes split the text with the same helper, so they agree on which
// characters count.
constexpr char kHex[] = "0123456789ABCDEF";

// The character that starts at `at`: how many bytes it takes, and whether
// it must be escaped. A byte that begins no well-formed UTF-8 character is
// one character of its own.
struct ShownChar {
  std::size_t size;
  bool escaped;
};

// `at` must lie inside `text`. The size is at least 1, so the loops that advance by it end.
ShownChar shown_char(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return {1, steers_a_terminal(byte)};
  if (const std::optional<Utf8Char> character = next_utf8(text, at)) {
    return {character->size, steers_a_terminal(character->code)};
  }
  // A stray byte is judged by its own value: 0x9B is escaped as a C1 control, 0xFF stays.
  return {1, steers_a_terminal(byte)};
}

constexpr bool is_escape_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Whether `text` holds what an escape looks like: "\x" and two upper-case
// hexadecimal digits.
bool looks_escaped(std::string_view text) {
  for (std::size_t at = text.find("\\x"); at != std::string_view::npos; at = text.find("\\x", at + 1)) {
    // The last digit must lie inside the text: "\x1B" alone has size 4, and 0 + 3 < 4 passes.
    if (at + 3 < text.size() && is_escape_digit(text[at + 2]) && is_escape_digit(text[at + 3])) return true;
  }
  return false;
}

bool needs_escaping(std::string_view text) {
  if (looks_escaped(text)) return true;
  for (std::size_t at = 0; at < text.size();) {
    const ShownChar character = shown_char(text, at);
    if (character.escaped) return true;
    at += character.size;
  }
  return false;
}

void append_argument(std::string& out, const MessageArg& arg, std::string_view conversion) {
  if (!arg.is_number()) {
    append_escaped(out, arg.text());
    if (arg.cut()) {
      out.append("... (");
      append_decimal(out, static_cast<long long>(arg.length()));
      out.append(" bytes in all)");
    }
  } else if (conversion == "%08X") {
    // Keeps the low 32 bits, so -1 shows as FFFFFFFF; leading zeros stay.
    const auto bits = static_cast<std::uint32_t>(arg.number());
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(bits >> shift) & 0xFU]);
  } else {
    append_decimal(out, arg.number());
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  if (!needs_escaping(text)) {
    out.append(text);
    return;
  }
  for (std::size_t at = 0; at < text.size();) {
    const ShownChar character = shown_char(text, at);
    // Every byte of a steering character is escaped: U+0085 becomes \xC2\x85.
    for (const char c : text.substr(at, character.size)) {
      if (character.escaped) {
        const auto byte = static_cast<unsigned char>(c);
        out.append("\\x");
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xFU]);
      } else if (c == '\\') {
        out.append("\\\\");
      } else {
        out.push_back(c);
      }
    }
    at += character.size;
  }
}

void append_formatted(std::string& out, const Message& message) {
  const std::string_view format = text_of(message.id);
  auto next = message.args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // With the arguments used up, a "%" is plain text.
    if (format[i] != '%' || next == message.args.end()) {
      out.push_back(format[i]);
      continue;
    }
    const std::size_t end = format.find_first_of("dsX", i);
    append_argument(out, *next, format.substr(i, end + 1 - i));
    ++next;
    // The loop's own step then moves past the conversion's last letter.
    i = end;
  }
}

std::string format(const Message& message) {
  std::string line;
  line.reserve(text_of(message.id).size() + 32);
  append_formatted(line, message);
  return line;
}

}  // namespace sysconv
