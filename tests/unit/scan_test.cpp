// The reader's byte searches against plain loops, around block edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "syntax/padded_buffer.hpp"

namespace sysconv {
namespace {

// Texts of every length around the block size, with line ends sparse and
// dense, at the start, the end and on both sides of a block's edge; each
// followed by a block of newlines that must be ignored.
TEST(LineEnds, FindsEveryLineEndInOrderAndNoneBeyondTheText) {
  std::mt19937 random(7);
  for (std::size_t size = 0; size <= 3 * kLineEndBlock + 2; ++size) {
    for (const unsigned density : {0U, 2U, 10U, 50U, 100U}) {
      std::string text(size, 'x');
      for (char& c : text) {
        if (random() % 100 < density) c = '\n';
      }
      const PaddedBuffer padded(text + std::string(kLineEndBlock, '\n'));
      std::vector<std::size_t> expected;
      for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '\n') expected.push_back(i);
      }
      std::vector<std::size_t> found;
      const PaddedView view = padded.view(0, size);
      Lines lines(view, view.begin());
      while (const auto line = lines.next()) found.push_back(static_cast<std::size_t>(line->end() - 1 - view.begin()));
      EXPECT_EQ(found, expected) << "size " << size << ", density " << density;
    }
  }
}

// The vector search and the word search, which builds without it, each
// agree with a loop over the bytes, for bytes of every value beside the
// line ends (0x8A and 0x0B among them, one bit from "\n").
TEST(LineEnds, BlockSearchAgreesWithTheByteLoop) {
  std::mt19937 random(11);
  std::string block(kLineEndBlock, ' ');
  for (int round = 0; round < 4000; ++round) {
    const unsigned density = round % 5 == 0 ? 0 : round % 5 == 1 ? 100 : 25;
    for (char& c : block) c = static_cast<char>(random() % 100 < density ? '\n' : random() % 256);
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < kLineEndBlock; ++i) {
      if (block[i] == '\n') expected |= std::uint64_t{1} << i;
    }
    EXPECT_EQ(scan::newline_bits(block.data()), expected);
    EXPECT_EQ(scan::newline_bits_portable(block.data()), expected);
  }
}

// Both searches find the first byte wherever it lies: in the first 16
// bytes, beyond them, just past the end (where it must not count) or not
// at all, for texts shorter and longer than the bytes read at once.
TEST(FindFirst, FindsTheFirstByteBeforeTheEndOnly) {
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at <= size + 1; ++at) {
      std::string text(size + kLineEndBlock, 'k');
      if (at < text.size()) text[at] = '=';
      if (at + 3 < text.size()) text[at + 3] = '=';
      const PaddedBuffer padded(text);
      const PaddedView view = padded.view(0, size);
      const char* begin = view.begin();
      const char* expected = at < size ? begin + at : nullptr;
      EXPECT_EQ(find_first(view, '='), expected) << "size " << size << ", at " << at;
      EXPECT_EQ(scan::find_first_portable(begin, begin + size, '='), expected) << "size " << size << ", at " << at;
    }
  }
}

}  // namespace
}  // namespace sysconv
