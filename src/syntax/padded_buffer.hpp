// The reader's buffer and its byte searches: the line ends of a large text,
// a block of bytes at a time rather than one search per line, and the first
// "=" or ";" of a line. A line is short, and a search set up for each one
// costs more than the bytes it looks at. The searches read past the bytes
// they are given, so they take only views that a PaddedBuffer hands out,
// with padding behind them; and the lines it hands out are closed by a
// "\n" or a zero byte, so a scan over blanks or digits stops by itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/grammar.hpp"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define SYSCONV_SCAN_SSE2 1
#endif

namespace sysconv {

inline constexpr std::size_t kLineEndBlock = 64;

namespace scan {

// The eight bytes from `at` on, the first the lowest, on any host.
inline std::uint64_t word_at(const char* at) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) word |= std::uint64_t{static_cast<std::uint8_t>(at[i])} << (8 * i);
  return word;
}

// A bit for each "\n" among the kLineEndBlock bytes from `at` on, the first
// byte's the lowest: eight bytes at a time, for hosts without SSE2 (the
// browser editor's WebAssembly among them), where a loop over the bytes
// took the most time of reading a large text.
inline std::uint64_t newline_bits_portable(const char* at) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
  constexpr std::uint64_t kNewlines = 0x0101010101010101U * static_cast<std::uint8_t>(grammar::kLineEnd);
  // Multiplied by this, the high bits of the eight bytes gather in the top
  // byte, the first byte's lowest; no two products meet below it.
  constexpr std::uint64_t kGather = 0x0002040810204081U;
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kLineEndBlock / 8; ++i) {
    const std::uint64_t word = word_at(at + 8 * i) ^ kNewlines;  // each "\n" is now zero
    // The high bit of every zero byte and of no other.
    const std::uint64_t zeros = ~(((word & kLow7) + kLow7) | word | kLow7);
    bits |= ((zeros * kGather) >> 56) << (8 * i);
  }
  return bits;
}

inline std::uint64_t newline_bits(const char* at) {
#ifdef SYSCONV_SCAN_SSE2
  const __m128i newline = _mm_set1_epi8(grammar::kLineEnd);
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
class NewlineBits {
 public:
  NewlineBits(const char* begin, const char* end) : block_(begin), end_(end) {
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

}  // namespace scan

// Bytes that a PaddedBuffer holds, with at least kPadding bytes behind them
// that may be read; a part of one is one too.
class PaddedView {
 public:
  static constexpr std::size_t kPadding = kLineEndBlock;

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  operator std::string_view() const { return {begin_, size()}; }
  // The parts from `at` and before `at`, for an `at` inside the view.
  PaddedView from(const char* at) const { return {at, end_}; }
  PaddedView until(const char* at) const { return {begin_, at}; }

 private:
  friend class PaddedBuffer;
  friend class Line;
  friend class Lines;
  PaddedView(const char* begin, const char* end) : begin_(begin), end_(end) {}
  const char* begin_;
  const char* end_;
};

// The first `c` of `view`, or nullptr.
inline const char* find_first(PaddedView view, char c) { return scan::find_first(view.begin(), view.end(), c); }

// A line of a PaddedBuffer, closed by a "\n" or a zero byte at end() - 1 or
// at end(): a skip over blanks or digits stops there at the latest.
class Line : public PaddedView {
 public:
  // The rest of the line from `at` on, closed as the line is.
  Line from(const char* at) const { return {at, end()}; }
  // The line before its first zero byte, where it holds one.
  Line before_zero() const {
    const void* zero = std::memchr(begin(), 0, size());
    return zero == nullptr ? *this : Line(begin(), static_cast<const char*>(zero));
  }

 private:
  friend class PaddedBuffer;
  friend class Lines;
  Line(const char* begin, const char* end) : PaddedView(begin, end) {}
};

// The lines of a view that end in a "\n", in order; `searched` is the part
// of the view that may hold their line ends.
class Lines {
 public:
  Lines(PaddedView text, const char* searched) : next_(text.begin()), newlines_(searched, text.end()) {}
  // Nothing past the last line.
  std::optional<Line> next() {
    const char* newline = newlines_.next();
    if (newline == nullptr) return std::nullopt;
    const Line line(next_, newline + 1);
    next_ = newline + 1;
    return line;
  }
  // Where the bytes after the last line begin.
  const char* rest() const { return next_; }

 private:
  const char* next_;
  scan::NewlineBits newlines_;
};

// The reader's buffer: `capacity` bytes and the padding behind them.
class PaddedBuffer {
 public:
  explicit PaddedBuffer(std::size_t capacity) : bytes_(capacity + PaddedView::kPadding) {}
  // A copy of `text`.
  explicit PaddedBuffer(std::string_view text) : PaddedBuffer(text.size()) { text.copy(bytes_.data(), text.size()); }

  std::size_t capacity() const { return bytes_.size() - PaddedView::kPadding; }
  // Keeps what the buffer holds.
  void grow(std::size_t capacity) { bytes_.resize(capacity + PaddedView::kPadding); }
  std::span<char> bytes() { return std::span(bytes_).first(capacity()); }
  PaddedView view(std::size_t from, std::size_t to) const { return {bytes_.data() + from, bytes_.data() + to}; }
  // [from, to) as a line of its own, its "\n" written into the byte at `to`.
  Line last_line(std::size_t from, std::size_t to) {
    bytes_[to] = grammar::kLineEnd;
    return {bytes_.data() + from, bytes_.data() + to};
  }

 private:
  std::vector<char> bytes_;
};

}  // namespace sysconv
