// What the core's sources take from the standard library and the libc++ of
// Debian's emscripten (version 13) lacks: std::ranges::equal over two
// ranges. Included ahead of every source of the web build only.
#pragma once

#include <algorithm>
#include <iterator>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std::ranges {
struct equal_over_ranges {
  template <class First, class Second>
  constexpr bool operator()(const First& first, const Second& second) const {
    return std::equal(std::begin(first), std::end(first), std::begin(second), std::end(second));
  }
};
inline constexpr equal_over_ranges equal{};
}  // namespace std::ranges
#endif
