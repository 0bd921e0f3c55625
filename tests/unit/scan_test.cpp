// The byte classes on every path this processor runs, against the bytes
// each class holds written out by hand; the searches of their masks and the
// reader's lines against loops over the bytes, around block edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/every_path.hpp"
#include "syntax/byte_classes.hpp"
#include "syntax/grammar.hpp"
#include "syntax/padded_buffer.hpp"

namespace sysconv {
namespace {

using classes::kBlock;
using classes::LineMasks;
using classes::ScanPath;
using classes::Stops;

using ByteClassPaths = testing::EveryPath;

// Bytes that tell the classes apart and the bytes one bit from them, above
// 127 too (a signed comparison would take 0x8A for a blank), and any byte.
char byte_drawn(std::mt19937& random) {
  static constexpr unsigned char kNear[] = {0,    9,    10,   11,   12,   13,   26,   32,   59,   61,   0x80, 0x89,
                                            0x8A, 0x8B, 0x8D, 0x9A, 0xA0, 0xBB, 0xBD, 0xFF, 8,    14,   25,   27,
                                            31,   33,   58,   60,   62,   0x7F, 0x1B, 0xC3};
  if (random() % 3 == 0) return static_cast<char>(random() % 256);
  return static_cast<char>(kNear[random() % sizeof kNear]);
}

LineMasks masks_by_hand(const char* block) {
  LineMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const auto c = static_cast<unsigned char>(block[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == 10) masks.line_end |= bit;
    if (c == 61) masks.equals |= bit;
    if (c == 0) masks.cut |= bit;
  }
  return masks;
}

TEST_F(ByteClassPaths, MasksEachByteInTheClassesThatHoldIt) {
  ASSERT_EQ(classes::available_paths().front(), ScanPath::Portable);
  for (const ScanPath path : classes::available_paths()) {
    ASSERT_TRUE(classes::use_path(path));
    std::mt19937 random(5);
    for (int round = 0; round < 500; ++round) {
      // Several blocks in one call, from an address of any alignment.
      const std::size_t count = 1 + round % 4;
      std::vector<char> bytes(count * kBlock + 1 + round % 7);
      const std::size_t offset = bytes.size() - count * kBlock;
      for (char& c : bytes) c = byte_drawn(random);
      std::vector<LineMasks> masks(count);
      const std::uint64_t cuts = classes::path_functions().classify_lines(bytes.data() + offset, count, masks.data());
      std::uint64_t cuts_by_hand = 0;
      for (std::size_t block = 0; block < count; ++block) {
        const LineMasks expected = masks_by_hand(bytes.data() + offset + block * kBlock);
        ASSERT_EQ(masks[block], expected) << classes::name_of(path) << ", round " << round << ", block " << block;
        cuts_by_hand |= expected.cut;
      }
      ASSERT_EQ(cuts, cuts_by_hand) << classes::name_of(path) << ", round " << round;
    }
  }
}

// Every byte some search stops at, and every search.
constexpr char kStops[] = {'\r', '\x1A', '\n', '\0', ';'};
constexpr Stops kSets[] = {Stops::DroppedOrEndOfText, Stops::LineEndOrEndOfText, Stops::LineBreaks,
                           Stops::LineBreaksOrComment};

bool stops_at(Stops stops, char c) {
  switch (c) {
    case '\r': return stops != Stops::LineEndOrEndOfText;
    case '\x1A': return true;
    case '\n': return stops != Stops::DroppedOrEndOfText;
    case '\0': return stops == Stops::LineBreaks || stops == Stops::LineBreaksOrComment;
    case ';': return stops == Stops::LineBreaksOrComment;
    default: return false;
  }
}

// Every length around the two blocks searched at once, the byte found at
// each place or nowhere, in memory of just that length, where a read past
// its end would be a fault under the sanitizers.
TEST_F(ByteClassPaths, FindsTheFirstStopAndReadsNothingPastTheEnd) {
  for (const ScanPath path : classes::available_paths()) {
    ASSERT_TRUE(classes::use_path(path));
    std::mt19937 random(9);
    for (std::size_t size = 0; size <= 4 * kBlock + 40; ++size) {
      // Bytes that no search stops at, and then one or two that some do.
      std::vector<char> bytes(size);
      for (char& c : bytes) {
        do c = byte_drawn(random);
        while (c == '\r' || c == '\x1A' || c == '\n' || c == '\0' || c == ';');
      }
      const char* begin = bytes.data();
      for (std::size_t at = 0; at <= size; ++at) {
        const char first = kStops[random() % std::size(kStops)];
        const char second = kStops[random() % std::size(kStops)];
        if (at < size) bytes[at] = first;
        if (at + 1 < size) bytes[at + 1] = second;
        for (const Stops stops : kSets) {
          std::size_t expected = size;
          if (at + 1 < size && stops_at(stops, second)) expected = at + 1;
          if (at < size && stops_at(stops, first)) expected = at;
          ASSERT_EQ(classes::find_stop(begin, begin + size, stops) - begin, static_cast<std::ptrdiff_t>(expected))
              << classes::name_of(path) << ", size " << size << ", at " << at;
        }
        if (at < size) bytes[at] = 'x';
        if (at + 1 < size) bytes[at + 1] = 'x';
      }
    }
  }
}

// The same where no other byte is as small as a stop (letters, and bytes
// of 128 and above, which no unsigned comparison may take for small ones):
// the searches through a long line skip two blocks at a time that hold no
// byte below the blank, and each stop byte must still be found at every
// place.
TEST_F(ByteClassPaths, FindsAStopAmongBytesAboveEveryStop) {
  for (const ScanPath path : classes::available_paths()) {
    ASSERT_TRUE(classes::use_path(path));
    std::mt19937 random(11);
    for (const std::size_t size : {2 * kBlock, 4 * kBlock + 3, 6 * kBlock}) {
      std::vector<char> bytes(size);
      for (char& c : bytes) c = static_cast<char>(random() % 2 == 0 ? 'a' + random() % 26 : 0x80 + random() % 128);
      const char* begin = bytes.data();
      for (std::size_t at = 0; at < size; ++at) {
        for (const char stop : kStops) {
          const char was = bytes[at];
          bytes[at] = stop;
          for (const Stops stops : kSets) {
            const std::size_t expected = stops_at(stops, stop) ? at : size;
            ASSERT_EQ(classes::find_stop(begin, begin + size, stops) - begin, static_cast<std::ptrdiff_t>(expected))
                << classes::name_of(path) << ", size " << size << ", at " << at << ", byte " << int{stop};
          }
          bytes[at] = was;
        }
      }
    }
  }
}

// The search of masks against a loop over their bits, for every range of
// three blocks.
TEST(ClassMasks, SearchFindsWhatALoopOverTheBitsFinds) {
  std::mt19937_64 random(3);
  for (int round = 0; round < 40; ++round) {
    // One block past the last searched, which a search may read.
    std::vector<LineMasks> masks(5);
    for (LineMasks& m : masks) {
      m.equals = random();
      if (round % 3 == 0) m.equals &= random() & random() & random();
      if (round % 3 == 1) m.equals = random() % 5 == 0 ? std::uint64_t{1} << (random() % 64) : 0;
    }
    const auto bit = [&](std::size_t at) { return (masks[at / kBlock].equals >> (at % kBlock) & 1) != 0; };
    for (std::size_t from = 0; from <= 3 * kBlock; ++from) {
      for (std::size_t to = from; to <= 3 * kBlock; ++to) {
        std::size_t expected = to;
        for (std::size_t i = from; i < to && expected == to; ++i) {
          if (bit(i)) expected = i;
        }
        ASSERT_EQ((classes::first_of<&LineMasks::equals>(masks.data(), from, to)), expected) << from << ", " << to;
      }
    }
  }
}

// Texts of every length around the block size, with line ends sparse and
// dense, at the start, the end and on both sides of a block's edge; each
// followed by line ends that must be ignored, on every path.
TEST_F(ByteClassPaths, LinesEndAtEveryLineEndInOrderAndNoneBeyondTheText) {
  for (const ScanPath path : classes::available_paths()) {
    ASSERT_TRUE(classes::use_path(path));
    std::mt19937 random(7);
    for (std::size_t size = 0; size <= 3 * kBlock + 2; ++size) {
      for (const unsigned density : {0U, 2U, 10U, 50U, 100U}) {
        std::string text(size, 'x');
        for (char& c : text) {
          if (random() % 100 < density) c = '\n';
        }
        PaddedBuffer buffer(size + kBlock);
        std::memset(buffer.bytes().data(), '\n', buffer.bytes().size());
        text.copy(buffer.bytes().data(), size);
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < size; ++i) {
          if (text[i] == '\n') expected.push_back(i);
        }
        std::vector<std::size_t> found;
        Lines lines(buffer, 0, 0, size);
        while (const auto line = lines.next()) found.push_back(static_cast<std::size_t>(line->end() - 1 - buffer.data()));
        EXPECT_EQ(found, expected) << classes::name_of(path) << ", size " << size << ", density " << density;
      }
    }
  }
}

// Lines of the bytes a line's grammar tells apart, with runs of them
// across block edges: the splitter finds the same parts of each through
// the buffer's searches as through its plain ones, zero bytes and all.
TEST_F(ByteClassPaths, BufferSplitsEachLineAsThePlainSearchesDo) {
  static constexpr char kBytes[] = {' ', '\t', '\r', '\v', '\f', '=', ';', 'a', 'K', '\0', '\x8A', '\xA0', '\n'};
  for (const ScanPath path : classes::available_paths()) {
    ASSERT_TRUE(classes::use_path(path));
    std::mt19937 random(13);
    for (int round = 0; round < 400; ++round) {
      std::string text;
      const std::size_t size = random() % (5 * kBlock);
      while (text.size() < size) {
        const char c = kBytes[random() % sizeof kBytes];
        // Runs of one byte, up to beyond a block; no zero byte in most texts.
        if (c == '\0' && round % 4 != 0) continue;
        text.append(random() % 8 == 0 ? random() % 90 : 1 + random() % 3, c);
      }
      text += '\n';
      PaddedBuffer buffer(text.size());
      text.copy(buffer.bytes().data(), text.size());
      Lines lines(buffer, 0, 0, text.size());
      std::size_t at = 0;
      while (const auto line = lines.next()) {
        const std::size_t close = text.find('\n', at);
        const std::size_t end = std::min(close, text.find('\0', at));
        const std::string shown = std::string(classes::name_of(path)) + ", round " + std::to_string(round) +
                                  ", line at " + std::to_string(at);
        ASSERT_EQ(line->begin() - buffer.data(), static_cast<std::ptrdiff_t>(at)) << shown;
        ASSERT_EQ(buffer.content_end(*line) - buffer.data(), static_cast<std::ptrdiff_t>(end)) << shown;
        grammar::LineSplitter plain;
        plain.feed(text.data() + at, text.data() + end);
        grammar::LineSplitter masked;
        masked.feed(line->begin(), buffer.content_end(*line), buffer.piece());
        const grammar::LineParts& want = plain.parts();
        const grammar::LineParts& got = masked.parts();
        ASSERT_EQ(got.kind, want.kind) << shown;
        ASSERT_EQ(got.content_begin, want.content_begin) << shown;
        ASSERT_EQ(got.equals, want.equals) << shown;
        ASSERT_EQ(got.key_end, want.key_end) << shown;
        ASSERT_EQ(got.value_begin, want.value_begin) << shown;
        ASSERT_EQ(got.comment, want.comment) << shown;
        at = close + 1;
      }
      ASSERT_EQ(at, text.size()) << classes::name_of(path) << ", round " << round;
    }
  }
}

#if defined(__linux__) && defined(__x86_64__)
// Whether the processor runs AVX2, as the kernel lists its flags, and not
// as the program asks: the path is taken exactly where it runs.
TEST(ByteClassPathChoice, Avx2IsAmongThePathsWhereTheProcessorHasIt) {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  bool listed = false;
  while (std::getline(info, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    listed = (line + ' ').find(" avx2 ") != std::string::npos;
    break;
  }
  const auto paths = classes::available_paths();
  EXPECT_EQ(std::find(paths.begin(), paths.end(), ScanPath::Avx2) != paths.end(), listed);
}
#endif

}  // namespace
}  // namespace sysconv
