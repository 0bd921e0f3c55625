// Formatting a message value into its one line of text.

#include "config/messages.hpp"

#include <algorithm>

#include "config/stream.hpp"

namespace sysconv {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// A byte that would split a line or drive a terminal: it must be escaped.
constexpr bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// A byte that continues a UTF-8 character rather than beginning one.
constexpr bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

void append_argument(std::string& out, const MessageArg& arg, std::string_view conversion) {
  if (!arg.is_number()) {
    append_escaped(out, arg.text());
    if (arg.cut()) {
      out.append("... (");
      append_decimal(out, static_cast<long long>(arg.length()));
      out.append(" bytes in all)");
    }
  } else if (conversion == "%08X") {
    const auto bits = static_cast<std::uint32_t>(arg.number());
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(bits >> shift) & 0xFU]);
  } else {
    append_decimal(out, arg.number());
  }
}

}  // namespace

// Cut before the character that would pass kEchoedBytes: a UTF-8 character
// takes at most four bytes, so at most three are given back. Text that is
// no UTF-8 is cut where that rule finds.
MessageArg::MessageArg(std::string_view start, std::uint64_t length) : value_(Text{{}, length}) {
  auto shown = static_cast<std::size_t>(std::min<std::uint64_t>(start.size(), length));
  if (length > kEchoedBytes && start.size() > kEchoedBytes) {
    shown = kEchoedBytes;
    while (shown > kEchoedBytes - 3 && continues_character(start[shown])) --shown;
  }
  std::get<Text>(value_).shown.assign(start.substr(0, shown));
}

const std::string& MessageArg::text() const {
  static const std::string kNoText;
  return is_number() ? kNoText : std::get<Text>(value_).shown;
}

// A text without control bytes is shown as it is, backslashes and all, so
// that a Windows path reads as typed. One with a control byte is escaped
// whole: each control byte as \xHH and each backslash doubled, so that the
// escapes read back unambiguously. Bytes of 128 and above pass either way,
// so UTF-8 shows as typed.
void append_escaped(std::string& out, std::string_view text) {
  if (std::none_of(text.begin(), text.end(), is_control)) {
    out.append(text);
    return;
  }
  for (const char c : text) {
    if (!is_control(c) && c != '\\') {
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
