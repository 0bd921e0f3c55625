// Byte searches over the reader's buffer: the line ends of a large text, a
// block of bytes at a time rather than one search per line, and the first
// "=" or ";" of a line. A line is short, and a search set up for each one
// costs more than the bytes it looks at. Each search may read past the
// bytes it is given, as far as the buffer's padding allows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define SYSCONV_SCAN_SSE2 1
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
#ifdef SYSCONV_SCAN_SSE2
  const __m128i newline = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kLineEndBlock / 16; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    // movemask sets only the low 16 bits.
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))} << (16 * i);
  }
  return bits;
#else
  return newline_bits_portable(at);
#endif
}

// The first `c` in [at, end), or nullptr; reads 16 bytes from `at` on
// whether or not the text is that long. The "=" and the ";" that lines are
// searched for mostly lie that close, where testing a word at a time beats
// setting up a call to memchr; further on, memchr wins.
inline const char* find_first_portable(const char* at, const char* end, char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
  const std::uint64_t pattern = 0x0101010101010101U * static_cast<std::uint8_t>(c);
  for (std::size_t offset = 0; offset < 16; offset += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at + offset, sizeof word);
    word ^= pattern;  // each byte equal to `c` is now zero
    // The high bit of every zero byte and of no other.
    const std::uint64_t zeros = ~(((word & kLow7) + kLow7) | word | kLow7);
    if (zeros != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(zeros) : std::countl_zero(zeros);
      const char* found = at + offset + static_cast<std::size_t>(bit) / 8;
      return found < end ? found : nullptr;
    }
  }
  if (end - at <= 16) return nullptr;
  return static_cast<const char*>(std::memchr(at + 16, c, static_cast<std::size_t>(end - at) - 16));
}

inline const char* find_first(const char* at, const char* end, char c) {
#ifdef SYSCONV_SCAN_SSE2
  const auto bits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8(c))));
  if (bits != 0) {
    const char* found = at + std::countr_zero(bits);
    return found < end ? found : nullptr;
  }
  if (end - at <= 16) return nullptr;
  return static_cast<const char*>(std::memchr(at + 16, c, static_cast<std::size_t>(end - at) - 16));
#else
  return find_first_portable(at, end, c);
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
