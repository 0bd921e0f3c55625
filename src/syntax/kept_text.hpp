// A text of a line as the reader keeps it, however long the line: its
// first bytes and its length in all. Every codec and every message needs no
// more than that, so no line of any length is held whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string_view>

#include "config/messages.hpp"
#include "syntax/ascii.hpp"

namespace sysconv {

// Enough for every reading of a value: a text field keeps at most 41
// characters, a colour or printer name compares whole where it is this
// short, and a message shows kEchoedBytes and needs the byte after them.
inline constexpr std::size_t kKeptBytes = 256;
static_assert(kKeptBytes > kEchoedBytes);

struct KeptText {
  constexpr KeptText() = default;
  // A text that is all there: its first kKeptBytes are kept.
  constexpr KeptText(std::string_view whole) : start(whole.substr(0, kKeptBytes)), length(whole.size()) {}
  constexpr KeptText(const char* whole) : KeptText(std::string_view(whole)) {}
  // A text of `size` bytes, of which `first` holds the first (all of them,
  // or at least kKeptBytes).
  constexpr KeptText(std::string_view first, std::uint64_t size) : start(first), length(size) {}

  constexpr bool whole() const { return start.size() == length; }
  // Equal to `name` without regard to letter case.
  constexpr bool equals_folded(std::string_view name) const { return whole() && sysconv::equals_folded(start, name); }
  // As a message shows it: cut, with its length, where it is long.
  operator MessageArg() const { return {start, length}; }

  std::string_view start;
  std::uint64_t length = 0;
};

// Appends [at, end) to a kept start of `length` bytes so far, as far as it
// has room: a text passing by in pieces keeps its first kKeptBytes.
inline void keep(std::array<char, kKeptBytes>& start, std::uint64_t length, const char* at, const char* end) {
  if (length >= kKeptBytes) return;
  const std::size_t room = kKeptBytes - static_cast<std::size_t>(length);
  std::memcpy(start.data() + length, at, std::min(room, static_cast<std::size_t>(end - at)));
}

}  // namespace sysconv
