// Message values: a text argument cut to what a message shows of it.

#include "config/messages.hpp"

#include <algorithm>

namespace sysconv {
namespace {

// A byte that continues a UTF-8 character rather than beginning one.
constexpr bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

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

}  // namespace sysconv
