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

// Two blocks at a time, which halves the loop's steps and branches, then a
// block, a vector and a byte.
template <class Ops, const ByteClass& C>
const char* find_in_class(const char* at, const char* end) {
  constexpr std::size_t kVectors = kBlock / Ops::kWidth;
  for (; end - at >= static_cast<std::ptrdiff_t>(2 * kBlock); at += 2 * kBlock) {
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
    case Stops::LineEndOrEndOfText: return find_in_class<Ops, kLineEndOrEndOfText>(at, end);
    case Stops::LineBreaks: break;
  }
  return find_in_class<Ops, kLineBreaks>(at, end);
}

template <class Ops>
constexpr PathFunctions kFunctionsOf{&classify_lines_with<Ops>, &find_stop_with<Ops>};

}  // namespace
}  // namespace sysconv::classes
