// The message formatter: fills a format's conversions and writes one line.

#include "config/messages.hpp"

namespace sysconv::message {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool needs_escape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127 || c == '\\';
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

}  // namespace

void Arg::append_to(std::string& out, std::string_view conversion) const {
  if (escaped_) {
    out.append(text_);
  } else if (!is_number_) {
    append_escaped(out, text_);
  } else if (conversion == "%08X") {
    const auto bits = static_cast<std::uint32_t>(number_);
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(bits >> shift) & 0xFU]);
  } else {
    append_decimal(out, number_);
  }
}

void emit(ByteSink& out, std::string_view format, std::initializer_list<Arg> args) {
  std::string line;
  line.reserve(format.size() + 32);
  const Arg* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || next == args.end()) {
      line.push_back(format[i]);
      continue;
    }
    const std::size_t end = format.find_first_of("dsX", i);
    next->append_to(line, format.substr(i, end + 1 - i));
    ++next;
    i = end;
  }
  out.write(line);
}

}  // namespace sysconv::message
