// Finding the line ends of a large text a block of bytes at a time, rather
// than with one search per line: a line is short, and a search set up for
// each one costs more than the bytes it looks at.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define SYSCONV_LINE_ENDS_SSE2 1
#endif

namespace sysconv {

inline constexpr std::size_t kLineEndBlock = 64;

// A bit for each "\n" among the kLineEndBlock bytes from `at` on, the first
// byte's the lowest.
inline std::uint64_t newline_bits_portable(const char* at) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kLineEndBlock; ++i) bits |= std::uint64_t{at[i] == '\n'} << i;
  return bits;
}

inline std::uint64_t newline_bits(const char* at) {
#ifdef SYSCONV_LINE_ENDS_SSE2
  const __m128i newline = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kLineEndBlock / 16; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))} << (16 * i);
  }
  return bits;
#else
  return newline_bits_portable(at);
#endif
}

// The "\n" bytes of [begin, end) in order. Reads whole blocks, so up to
// kLineEndBlock - 1 bytes after `end` must be readable; they are ignored.
class LineEnds {
 public:
  LineEnds(const char* begin, const char* end) : block_(begin), end_(end) {
    if (block_ < end_) load();
  }

  // The next "\n", or nullptr past the last.
  const char* next() {
    while (bits_ == 0) {
      if (static_cast<std::size_t>(end_ - block_) <= kLineEndBlock) return nullptr;
      block_ += kLineEndBlock;
      load();
    }
    const char* found = block_ + std::countr_zero(bits_);
    bits_ &= bits_ - 1;
    return found;
  }

 private:
  void load() {
    const auto left = static_cast<std::size_t>(end_ - block_);
    bits_ = newline_bits(block_);
    if (left < kLineEndBlock) bits_ &= (std::uint64_t{1} << left) - 1;
  }

  const char* block_;
  const char* end_;
  std::uint64_t bits_ = 0;
};

}  // namespace sysconv
