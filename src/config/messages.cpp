// Formatting a message value into its one line of text.

#include "config/messages.hpp"

#include "config/stream.hpp"

namespace sysconv {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool needs_escape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127 || c == '\\';
}

void append_argument(std::string& out, const MessageArg& arg, std::string_view conversion) {
  if (!arg.is_number()) {
    append_escaped(out, arg.text());
  } else if (conversion == "%08X") {
    const auto bits = static_cast<std::uint32_t>(arg.number());
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(bits >> shift) & 0xFU]);
  } else {
    append_decimal(out, arg.number());
  }
}

}  // namespace

const std::string& MessageArg::text() const {
  static const std::string kNoText;
  return is_number() ? kNoText : std::get<std::string>(value_);
}

// Control bytes as \xHH and the backslash doubled, so that the escapes read
// back unambiguously; bytes of 128 and above pass, so UTF-8 shows as typed.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (!needs_escape(c)) {
      out.push_back(c);
    } else if (c == '\\') {
      out.append("\\\\");
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.append("\\x");
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xFU]);
    }
  }
}

void append_formatted(std::string& out, const Message& message) {
  const std::string_view format = text_of(message.id);
  auto next = message.args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || next == message.args.end()) {
      out.push_back(format[i]);
      continue;
    }
    const std::size_t end = format.find_first_of("dsX", i);
    append_argument(out, *next, format.substr(i, end + 1 - i));
    ++next;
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
