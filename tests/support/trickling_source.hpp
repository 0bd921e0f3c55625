// A byte source over text in memory that hands it out a few bytes at a
// time, and then fails if asked to: for the tests of reading in pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "config/stream.hpp"

namespace sysconv::testing {

class TricklingSource final : public ByteSource {
 public:
  TricklingSource(std::string text, std::size_t step, bool fail_at_end)
      : text_(std::move(text)), step_(step), fail_at_end_(fail_at_end) {}
  std::optional<std::size_t> read(std::span<char> buffer) override {
    if (at_ == text_.size() && fail_at_end_) return std::nullopt;
    const std::size_t n = text_.copy(buffer.data(), std::min(step_, buffer.size()), at_);
    at_ += n;
    return n;
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::string text_;
  std::size_t step_;
  bool fail_at_end_;
  std::size_t at_ = 0;
};

}  // namespace sysconv::testing
