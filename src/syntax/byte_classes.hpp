// The bytes of a text that its grammar tells apart, classed 64 at a time:
// a bit mask per class for each block of bytes, made by the widest vector
// instructions the processor has (AVX2 or SSE2 on x86-64, chosen when the
// program starts; WebAssembly SIMD in the browser editor) or eight bytes
// at a time in a machine word anywhere else. Every path builds its masks
// from the same classes, each found at compile time from the grammar's
// own tests of a byte (grammar.hpp, ascii.hpp), so that no path states
// which bytes are white space or end a line a second time.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "syntax/grammar.hpp"

namespace sysconv::classes {

// The bytes that make one mask.
inline constexpr std::size_t kBlock = 64;

// A class of bytes as the few byte values it holds, each of which every
// path compares a vector of bytes with. A byte of 128 or above takes part
// as the value it is, never as a negative number.
struct ByteClass {
  static constexpr std::size_t kMostBytes = 5;
  std::array<std::uint8_t, kMostBytes> bytes{};
  std::size_t count = 0;
};

// The bytes for which `holds` is true.
template <class Test>
constexpr ByteClass class_of(Test holds) {
  ByteClass found;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!holds(static_cast<char>(byte))) continue;
    if (found.count == ByteClass::kMostBytes) throw "a class of more bytes than the paths compare with";
    found.bytes[found.count++] = static_cast<std::uint8_t>(byte);
  }
  return found;
}

// The classes a line is found and split by: where it ends, where its key
// ends, and the zero byte that cuts it short.
inline constexpr ByteClass kLineEnds = class_of([](char c) { return c == grammar::kLineEnd; });
inline constexpr ByteClass kEqualsSigns = class_of([](char c) { return c == grammar::kEquals; });
inline constexpr ByteClass kLineCuts = class_of([](char c) { return c == grammar::kLineCut; });

// The bytes a search stops at: the source's, which drops carriage returns
// and ends the text at its byte 26; and a long line's, read on from the
// file as it stands: to its end, where the text may end too, and, while its
// reading still takes its bytes, at every byte that breaks a line, and at
// a ";" as well while it looks for nothing else, so that the value's scan
// need not search the same bytes for it.
enum class Stops : std::uint8_t { DroppedOrEndOfText, LineEndOrEndOfText, LineBreaks, LineBreaksOrComment };
inline constexpr ByteClass kDroppedOrEndOfText =
    class_of([](char c) { return c == grammar::kDropped || c == grammar::kEndOfText; });
inline constexpr ByteClass kLineEndOrEndOfText =
    class_of([](char c) { return c == grammar::kLineEnd || c == grammar::kEndOfText; });
inline constexpr ByteClass kLineBreaks = class_of(grammar::breaks_a_line);
inline constexpr ByteClass kLineBreaksOrComment =
    class_of([](char c) { return grammar::breaks_a_line(c) || c == grammar::kCommentMark; });

// The classes of one block that a line's reading looks up, a bit for each
// of its bytes, its first byte's the lowest.
struct LineMasks {
  std::uint64_t line_end = 0;
  std::uint64_t equals = 0;
  std::uint64_t cut = 0;  // the zero byte a line ends before
  friend bool operator==(const LineMasks&, const LineMasks&) = default;
};

// The ways of classing bytes. Each builds where its instructions exist;
// Portable everywhere.
enum class ScanPath : std::uint8_t { Portable, Sse2, Avx2, Wasm128 };
std::string_view name_of(ScanPath path);

// The paths this program holds that this processor runs, the fastest last.
std::span<const ScanPath> available_paths();
// The path in use: the fastest available unless use_path() chose another.
ScanPath current_path();
// Makes `path` the one in use, where it is available: for the tests, which
// check every path, and the fuzz targets, which run over each. Whether it
// is.
bool use_path(ScanPath path);

// What a path does.
struct PathFunctions {
  // The masks of `count` blocks from `at` on, which must all be readable,
  // and their zero bytes' bits, all in one word, which is 0 where there are
  // none.
  std::uint64_t (*classify_lines)(const char* at, std::size_t count, LineMasks* out);
  // The first byte of [at, end) in the class of `stops`, or `end`; reads
  // nothing outside the range.
  const char* (*find_stop)(const char* at, const char* end, Stops stops);
};
const PathFunctions& path_functions();

inline const char* find_stop(const char* at, const char* end, Stops stops) {
  return path_functions().find_stop(at, end, stops);
}

// Searches of masks, in bytes from the first masked.

// The 64 bits of the field `Mask` from byte `from` on, from its block and
// the next at once, without a branch; shifted twice, so that no shift is by
// 64 where `from` begins a block. The next block's masks need not hold
// where what is searched ends before it.
template <std::uint64_t LineMasks::*Mask>
std::uint64_t bits_from(const LineMasks* masks, std::size_t from) {
  const std::size_t block = from / kBlock;
  const std::size_t shift = from % kBlock;
  return (masks[block].*Mask >> shift) | ((masks[block + 1].*Mask << 1) << (kBlock - 1 - shift));
}

// The first byte of [from, to) whose bit is set in the field `Mask`, or
// `to` where there is none, searched a block at a time past the 64 bytes
// from `from` on, where there is none.
template <std::uint64_t LineMasks::*Mask>
std::size_t first_of_beyond(const LineMasks* masks, std::size_t from, std::size_t to) {
  std::size_t block = from / kBlock + 1;
  std::uint64_t bits = masks[block].*Mask & (~std::uint64_t{0} << (from % kBlock));
  while (bits == 0) {
    if (++block * kBlock >= to) return to;
    bits = masks[block].*Mask;
  }
  return std::min(block * kBlock + static_cast<std::size_t>(std::countr_zero(bits)), to);
}

// The first byte of [from, to) whose bit is set in the field `Mask`, or
// `to` where there is none. Every block of the range must be masked, and
// the one after the block of `from` must exist. The bytes of a line mostly
// lie within the 64 from where it begins, where a search is a few
// operations on two words.
template <std::uint64_t LineMasks::*Mask>
inline std::size_t first_of(const LineMasks* masks, std::size_t from, std::size_t to) {
  if (const std::uint64_t ahead = bits_from<Mask>(masks, from); ahead != 0) {
    return std::min(from + static_cast<std::size_t>(std::countr_zero(ahead)), to);
  }
  return from + kBlock >= to ? to : first_of_beyond<Mask>(masks, from, to);
}

}  // namespace sysconv::classes
