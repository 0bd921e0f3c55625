// The reader's buffer and its lines: the bytes of a window of the text,
// padding behind them, and the class masks of their blocks
// (byte_classes.hpp), made a stripe at a time just ahead of the lines
// walked, while the stripe's bytes are in the processor's first cache. A
// line is found by its "\n" in the masks, its key's end by its first "="
// there, and a zero byte that cuts it short by a bit of its own, which a
// read without any need not look for at all. The few blanks a line's
// grammar looks at, at its content's start, before its "=" and at its
// value's start, are tested byte by byte where they stand. Masks cover
// whole blocks, so they read past the bytes they are given, into the
// padding; and the lines handed out are closed by a "\n" or a zero byte,
// so that a scan over blanks or digits stops by itself.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/byte_classes.hpp"
#include "syntax/grammar.hpp"

namespace sysconv {

// Bytes that a PaddedBuffer holds, with at least kPadding bytes behind them
// that may be read.
class PaddedView {
 public:
  static constexpr std::size_t kPadding = classes::kBlock;

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  operator std::string_view() const { return {begin_, size()}; }

 protected:
  PaddedView(const char* begin, const char* end) : begin_(begin), end_(end) {}

 private:
  const char* begin_;
  const char* end_;
};

// A line of a PaddedBuffer, closed by its "\n" at end() - 1: a skip over
// blanks or digits stops there at the latest. Two pointers, so that it
// passes in registers.
class Line : public PaddedView {
 private:
  friend class Lines;
  Line(const char* begin, const char* end) : PaddedView(begin, end) {}
};

// The reader's buffer: `capacity` bytes, the padding behind them, and the
// masks of each block.
class PaddedBuffer {
 public:
  explicit PaddedBuffer(std::size_t capacity) { grow(capacity); }

  std::size_t capacity() const { return bytes_.size() - PaddedView::kPadding; }
  // Keeps what the buffer holds.
  void grow(std::size_t capacity) {
    bytes_.resize(capacity + PaddedView::kPadding);
    // One block more than the bytes, for the words searched past a line's
    // last block.
    masks_.resize(capacity / classes::kBlock + 2);
  }
  std::span<char> bytes() { return std::span(bytes_).first(capacity()); }
  const char* data() const { return bytes_.data(); }

  // The byte at `to` made the "\n" of a last line that has none, for Lines
  // to take.
  void close_last_line(std::size_t to) { bytes_[to] = grammar::kLineEnd; }

  // The bytes of `line` before its "\n": before its first zero byte, where
  // it holds one, which then closes it instead.
  const char* content_end(Line line) const {
    if (!cuts_) return line.end() - 1;
    return place(classes::first_of<&classes::LineMasks::cut>(masks_.data(), offset(line.begin()), offset(line.end() - 1)));
  }

  // How the grammar's splitter searches a line of the buffer: for its "="
  // by the masks, for blanks byte by byte, since a line has few where it
  // is searched for them; its close stops a skip over blanks.
  class Piece {
   public:
    const char* find_equals(const char* at, const char* end) const {
      const auto from = static_cast<std::size_t>(at - base_);
      return base_ + classes::first_of<&classes::LineMasks::equals>(masks_, from, static_cast<std::size_t>(end - base_));
    }
    const char* skip_blanks(const char* at, const char* end) const {
      while (grammar::in_class(*at, grammar::kBlank)) ++at;
      return std::min(at, end);
    }
    std::size_t through_last_character(const char* at, const char* end) const {
      return grammar::through_last_character(at, end);
    }

   private:
    friend class PaddedBuffer;
    Piece(const char* base, const classes::LineMasks* masks) : base_(base), masks_(masks) {}
    const char* base_;  // the buffer's first byte, where the masks begin
    const classes::LineMasks* masks_;
  };
  Piece piece() const { return {bytes_.data(), masks_.data()}; }

 private:
  friend class Lines;
  // Blocks masked at once: 1 KiB, which stays in the first cache until the
  // lines in it are read.
  static constexpr std::size_t kStripe = 16;

  std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - bytes_.data()); }
  const char* place(std::size_t offset) const { return bytes_.data() + offset; }

  // Its bytes are read anew as lines: the masks are made again from its
  // first byte, as the lines are walked.
  void begin_lines() {
    masked_ = 0;
    cuts_ = false;
  }
  // The masks of the blocks through the one that holds byte `at`, made
  // where they are not yet a stripe at a time, but not past the block of
  // byte `end` - 1: beyond that, the buffer holds nothing of the text.
  void mask_through(std::size_t at, std::size_t end) {
    const std::size_t block = at / classes::kBlock;
    if (block < masked_) return;
    const std::size_t last = (std::max(end, at + 1) - 1) / classes::kBlock;
    const std::size_t to = std::min(std::max(block, masked_ + kStripe - 1), last) + 1;
    const std::size_t from = masked_;
    const std::uint64_t cuts =
        functions_->classify_lines(bytes_.data() + from * classes::kBlock, to - from, masks_.data() + from);
    masked_ = to;
    if (cuts == 0) return;
    // Bytes from `end` on are none of the text's: their zero bytes cut nothing.
    if (const std::size_t kept = end % classes::kBlock; to == last + 1 && kept != 0) {
      masks_[last].cut &= (std::uint64_t{1} << kept) - 1;
    }
    for (std::size_t i = from; i < to && !cuts_; ++i) cuts_ = masks_[i].cut != 0;
  }

  std::vector<char> bytes_;
  std::vector<classes::LineMasks> masks_;
  std::size_t masked_ = 0;  // blocks from the first whose masks hold
  // Whether a block masked since the lines began holds a zero byte: one
  // test spares the lines of a text without any a search each.
  bool cuts_ = false;
  // The path is taken when the buffer is made, so that a reading keeps
  // one path from its start to its end.
  const classes::PathFunctions* functions_ = &classes::path_functions();
};

// The lines of a buffer's bytes [first, end) that end in a "\n", in order,
// their line ends looked for from `searched` on.
class Lines {
 public:
  Lines(PaddedBuffer& buffer, std::size_t first, std::size_t searched, std::size_t end)
      : buffer_(buffer), next_(first), end_(end), block_(searched / classes::kBlock) {
    buffer_.begin_lines();
    if (searched < end_) load(searched % classes::kBlock);
  }

  // Nothing past the last line.
  std::optional<Line> next() {
    while (bits_ == 0) {
      if ((block_ + 1) * classes::kBlock >= end_) return std::nullopt;
      ++block_;
      load(0);
    }
    const std::size_t newline = block_ * classes::kBlock + static_cast<std::size_t>(std::countr_zero(bits_));
    bits_ &= bits_ - 1;
    const char* base = buffer_.data();
    const Line line(base + next_, base + newline + 1);
    next_ = newline + 1;
    return line;
  }
  // Where the bytes after the last line begin.
  std::size_t rest() const { return next_; }

 private:
  // The line ends of the block from its byte `from` on, and before end_.
  void load(std::size_t from) {
    buffer_.mask_through(block_ * classes::kBlock, end_);
    bits_ = buffer_.masks_[block_].line_end & (~std::uint64_t{0} << from);
    const std::size_t left = end_ - block_ * classes::kBlock;
    if (left < classes::kBlock) bits_ &= (std::uint64_t{1} << left) - 1;
  }

  PaddedBuffer& buffer_;
  std::size_t next_;
  std::size_t end_;
  std::size_t block_;
  std::uint64_t bits_ = 0;
};

}  // namespace sysconv
