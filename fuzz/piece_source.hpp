// A byte source that hands a fuzz input out in pieces of 1 to `most`
// bytes, their sizes following a seed, so that what a reader must see whole
// (line ends, characters, an encoding's first bytes) falls on both sides of
// a piece's edge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "config/stream.hpp"

namespace sysconv::fuzz {

class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string_view text, std::size_t seed, std::size_t most)
      : whole_(text), text_(text), step_(seed), most_(most) {}
  std::optional<std::size_t> read(std::span<char> buffer) override {
    step_ = step_ * 5 + 3;
    const std::size_t n = text_.copy(buffer.data(), std::min<std::size_t>(1 + step_ % most_, buffer.size()));
    text_.remove_prefix(n);
    return n;
  }
  bool rewind() override {
    text_ = whole_;
    return true;
  }

 private:
  std::string_view whole_;
  std::string_view text_;
  std::size_t step_;
  std::size_t most_;
};

}  // namespace sysconv::fuzz
