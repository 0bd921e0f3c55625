// The one classing of bytes that every path runs, over the few vector
// operations each path brings (`Ops`): a byte is in a class when it equals
// one of the class's bytes. Only for
// the files of the paths (byte_classes*.cpp): all of it has internal
// linkage, so that the AVX2 path's file, built for AVX2 alone, makes no
// function that another file could take in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "syntax/byte_classes.hpp"

namespace sysconv::classes {
namespace {

// The vector of lanes that hold a byte of class C: an equality with each of
// its bytes, which are template arguments, so that nothing of the class is
// looked up while the program runs.
template <class Ops, std::uint8_t... Bytes>
typename Ops::Vec equal_to_any(typename Ops::Vec bytes) {
  typename Ops::Vec found = Ops::none();
  ((found = Ops::either(found, Ops::equal(bytes, Bytes))), ...);
  return found;
}

template <class Ops, const ByteClass& C, std::size_t... I>
typename Ops::Vec in_bytes(typename Ops::Vec bytes, std::index_sequence<I...>) {
  return equal_to_any<Ops, C.bytes[I]...>(bytes);
}

template <class Ops, const ByteClass& C>
typename Ops::Vec in_class(typename Ops::Vec bytes) {
  static_assert(C.count > 0, "a class without bytes");
  return in_bytes<Ops, C>(bytes, std::make_index_sequence<C.count>());
}

// The bits of a block's bytes in class C.
template <class Ops, const ByteClass& C>
std::uint64_t block_bits(const char* at) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kBlock / Ops::kWidth; ++i) {
    bits |= Ops::bits(in_class<Ops, C>(Ops::load(at + i * Ops::kWidth))) << (i * Ops::kWidth);
  }
  return bits;
}

template <class Ops>
std::uint64_t classify_lines_with(const char* at, std::size_t count, LineMasks* out) {
  std::uint64_t cuts = 0;
  for (; count > 0; --count, at += kBlock, ++out) {
    LineMasks masks;
    for (std::size_t i = 0; i < kBlock / Ops::kWidth; ++i) {
      const typename Ops::Vec bytes = Ops::load(at + i * Ops::kWidth);
      const std::size_t shift = i * Ops::kWidth;
      masks.line_end |= Ops::bits(in_class<Ops, kLineEnds>(bytes)) << shift;
      masks.equals |= Ops::bits(in_class<Ops, kEqualsSigns>(bytes)) << shift;
      masks.cut |= Ops::bits(in_class<Ops, kLineCuts>(bytes)) << shift;
    }
    cuts |= masks.cut;
    *out = masks;
  }
  return cuts;
}

// The same test of one byte, for the bytes after the last whole vector.
template <std::uint8_t... Bytes>
bool is_any(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return ((byte == Bytes) || ...);
}

template <const ByteClass& C, std::size_t... I>
bool holds(char c, std::index_sequence<I...>) {
  return is_any<C.bytes[I]...>(c);
}

// A class's bytes below the blank, and the others: the search of few hits
// asks first whether two blocks hold any byte from the smallest to the
// largest of the first, or any of the second.
template <class Test>
constexpr ByteClass part_of(const ByteClass& whole, Test keeps) {
  ByteClass part;
  for (std::size_t i = 0; i < whole.count; ++i) {
    if (keeps(whole.bytes[i])) part.bytes[part.count++] = whole.bytes[i];
  }
  return part;
}
template <const ByteClass& C>
constexpr ByteClass kSmallOf = part_of(C, [](std::uint8_t byte) { return byte < 0x20; });
template <const ByteClass& C>
constexpr ByteClass kLargeOf = part_of(C, [](std::uint8_t byte) { return byte >= 0x20; });
template <const ByteClass& C>
constexpr std::uint8_t kLargest = [] {
  std::uint8_t most = 0;
  for (std::size_t i = 0; i < C.count; ++i) most = C.bytes[i] > most ? C.bytes[i] : most;
  return most;
}();
template <const ByteClass& C>
constexpr std::uint8_t kSmallest = [] {
  std::uint8_t least = 0xFF;
  for (std::size_t i = 0; i < C.count; ++i) least = C.bytes[i] < least ? C.bytes[i] : least;
  return least;
}();

// Whether a path can ask, in one comparison, whether any lane is at most a
// byte: the vector paths, which have the unsigned least of two lanes and a
// subtraction in each lane that wraps.
template <class Ops>
concept OrdersLanes = requires(typename Ops::Vec v) {
  Ops::least(v, v);
  Ops::minus(v, std::uint8_t{1});
};

// Whether surely no byte of the two blocks from `at` on is in class C: none
// lies between its smallest and its largest byte below the blank, and none
// equals its others. Each byte less the smallest, a subtraction that wraps
// (so that a zero byte is far from the line end and byte 26), the lanes'
// least over the blocks' vectors, then one comparison, in place of one for
// each small byte of the class and each vector; unsigned, so that no byte
// of 128 or above passes for a small one. Only a search of few hits gains
// by it: the search through a line longer than the window, whose bytes
// below the blank are rare.
template <class Ops, const ByteClass& C>
bool surely_none(const char* at) {
  constexpr const ByteClass& kSmall = kSmallOf<C>;
  constexpr const ByteClass& kLarge = kLargeOf<C>;
  static_assert(kSmall.count > 0, "a class without bytes below the blank");
  constexpr std::uint8_t kFrom = kSmallest<kSmall>;
  constexpr std::size_t kVectors = 2 * kBlock / Ops::kWidth;
  const auto from_smallest = [](typename Ops::Vec bytes) {
    if constexpr (kFrom == 0) return bytes;
    else return Ops::minus(bytes, kFrom);
  };
  typename Ops::Vec bytes = Ops::load(at);
  typename Ops::Vec least = from_smallest(bytes);
  typename Ops::Vec large = Ops::none();
  if constexpr (kLarge.count > 0) large = in_class<Ops, kLarge>(bytes);
  for (std::size_t i = 1; i < kVectors; ++i) {
    bytes = Ops::load(at + i * Ops::kWidth);
    least = Ops::least(least, from_smallest(bytes));
    if constexpr (kLarge.count > 0) large = Ops::either(large, in_class<Ops, kLarge>(bytes));
  }
  const typename Ops::Vec span = Ops::splat(static_cast<std::uint8_t>(kLargest<kSmall> - kFrom));
  const typename Ops::Vec small = Ops::equal_lanes(Ops::least(least, span), least);
  return Ops::bits(Ops::either(small, large)) == 0;
}

// Two blocks at a time, which halves the loop's steps and branches, then a
// block, a vector and a byte. `Rare`: the class's bytes are rare in what
// is searched, so that two blocks are first asked whether they surely hold
// none.
template <class Ops, const ByteClass& C, bool Rare = false>
const char* find_in_class(const char* at, const char* end) {
  constexpr std::size_t kVectors = kBlock / Ops::kWidth;
  for (; end - at >= static_cast<std::ptrdiff_t>(2 * kBlock); at += 2 * kBlock) {
    if constexpr (Rare && OrdersLanes<Ops>) {
      if (surely_none<Ops, C>(at)) continue;
    }
    typename Ops::Vec any = Ops::none();
    for (std::size_t i = 0; i < 2 * kVectors; ++i) {
      any = Ops::either(any, in_class<Ops, C>(Ops::load(at + i * Ops::kWidth)));
    }
    if (Ops::bits(any) == 0) continue;
    if (const std::uint64_t bits = block_bits<Ops, C>(at)) return at + __builtin_ctzll(bits);
    return at + kBlock + __builtin_ctzll(block_bits<Ops, C>(at + kBlock));
  }
  for (; end - at >= static_cast<std::ptrdiff_t>(Ops::kWidth); at += Ops::kWidth) {
    if (const std::uint64_t bits = Ops::bits(in_class<Ops, C>(Ops::load(at)))) return at + __builtin_ctzll(bits);
  }
  for (; at != end; ++at) {
    if (holds<C>(*at, std::make_index_sequence<C.count>())) return at;
  }
  return end;
}

template <class Ops>
const char* find_stop_with(const char* at, const char* end, Stops stops) {
  switch (stops) {
    case Stops::DroppedOrEndOfText: return find_in_class<Ops, kDroppedOrEndOfText>(at, end);
    case Stops::LineEndOrEndOfText: return find_in_class<Ops, kLineEndOrEndOfText, true>(at, end);
    case Stops::LineBreaks: return find_in_class<Ops, kLineBreaks, true>(at, end);
    case Stops::LineBreaksOrComment: break;
  }
  return find_in_class<Ops, kLineBreaksOrComment, true>(at, end);
}

template <class Ops>
constexpr PathFunctions kFunctionsOf{&classify_lines_with<Ops>, &find_stop_with<Ops>};

}  // namespace
}  // namespace sysconv::classes
