// Every path of the byte classes this processor runs reads as the plain
// reader of tests/support does: generated texts with zero bytes, byte 26,
// carriage returns and bytes above 127 among their lines, in every encoding
// a file may take, through windows from 1 byte to 1 MiB; and the check
// finds the same of each text on every path.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "document/check.hpp"
#include "support/plain_reader.hpp"
#include "support/text_generator.hpp"
#include "support/utf16.hpp"
#include "support/every_path.hpp"
#include "syntax/byte_classes.hpp"
#include "text/reader.hpp"

namespace sysconv {
namespace {

using classes::ScanPath;

struct Encoding {
  const char* what;
  std::string (*bytes)(std::string_view utf8);
};
const Encoding kEncodings[] = {
    {"bytes", [](std::string_view utf8) { return std::string(utf8); }},
    {"UTF-8 with its mark", [](std::string_view utf8) { return "\xEF\xBB\xBF" + std::string(utf8); }},
    {"UTF-16 LE with its mark", [](std::string_view utf8) { return testing::utf16(utf8, false, true); }},
    {"UTF-16 BE with its mark", [](std::string_view utf8) { return testing::utf16(utf8, true, true); }},
    {"UTF-16 LE", [](std::string_view utf8) { return testing::utf16(utf8, false, false); }},
    {"UTF-16 BE", [](std::string_view utf8) { return testing::utf16(utf8, true, false); }},
};

// Windows of every size that makes lines longer than the window, and the
// reader's own and larger, which texts of several MiB fill.
constexpr std::size_t kWindows[] = {1, 2, 3, 7, 16, 63, 64, 65, 100, 1000, 4096, kReadWindow, std::size_t{1} << 20};

// A generated text in well-formed UTF-8, its first line one that tells
// UTF-16 without a mark, with the bytes the generator leaves out put among
// its lines now and then: zero bytes, carriage returns, byte 26, a line of
// blanks longer than a block, and characters above U+007F.
std::string text_of(std::uint32_t seed) {
  testing::TextFormGenerator generator(seed);
  std::mt19937 random(seed);
  std::string text = "; Sonvelo\n" + generator.text();
  const auto somewhere = [&] { return static_cast<std::size_t>(random() % (text.size() + 1)); };
  static constexpr std::string_view kInserts[] = {std::string_view("\0", 1), "\r", "\r\n", "\x1A", "\xC2\xA0",
                                                 "\xE2\x82\xAC", "\xF0\x9F\x8F\x94", "  \t\t\t  \t\t  \t\t\t  \t\t\t\t\t\t"
                                                 "           \t\t\t\t\t                        "};
  for (int n = static_cast<int>(random() % 4); n > 0; --n) {
    const std::string_view insert = kInserts[random() % std::size(kInserts)];
    // Byte 26 ends the text: seldom, so that most of it is read.
    if (insert == "\x1A" && random() % 4 != 0) continue;
    std::size_t at = somewhere();
    // Never inside a character.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    text.insert(at, insert);
  }
  return text;
}

struct Reading {
  Record record;
  std::vector<Message> messages;
  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading plainly(std::string_view bytes) {
  Reading reading;
  MessageList messages;
  testing::read_text_form_plainly(bytes, reading.record, messages);
  reading.messages = messages.messages();
  return reading;
}

Reading through(std::string_view bytes, std::size_t window) {
  Reading reading;
  MessageList messages;
  MemorySource source(bytes);
  read_text_form(source, reading.record, messages, nullptr, window);
  reading.messages = messages.messages();
  return reading;
}

using ReaderPaths = testing::EveryPath;

TEST_F(ReaderPaths, ReadsGeneratedTextsInEveryEncodingThroughEveryWindowAsThePlainReader) {
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    const std::string utf8 = text_of(seed);
    for (const Encoding& encoding : kEncodings) {
      const std::string bytes = encoding.bytes(utf8);
      const Reading expected = plainly(bytes);
      for (const ScanPath path : classes::available_paths()) {
        ASSERT_TRUE(classes::use_path(path));
        for (const std::size_t window : kWindows) {
          if (window > 4096 && window != kReadWindow) continue;  // the same as 4096 for a text this short
          ASSERT_EQ(through(bytes, window), expected) << classes::name_of(path) << ", " << encoding.what << ", window "
                                                      << window << ", seed " << seed << ", text:\n" << utf8;
        }
      }
    }
  }
}

// Texts of a few MiB, which windows of 64 KiB and 1 MiB take in several
// reads, each read ending in the middle of a line.
TEST_F(ReaderPaths, ReadsLargeTextsThroughLargeWindowsAsThePlainReader) {
  std::string utf8 = "; Sonvelo\n";
  for (std::uint32_t seed = 1; utf8.size() < std::size_t{3} << 20; ++seed) utf8 += text_of(seed) + "\n";
  for (const Encoding& encoding : {kEncodings[0], kEncodings[5]}) {
    const std::string bytes = encoding.bytes(utf8);
    const Reading expected = plainly(bytes);
    for (const ScanPath path : classes::available_paths()) {
      ASSERT_TRUE(classes::use_path(path));
      for (const std::size_t window : {std::size_t{4096}, kReadWindow, std::size_t{1} << 20}) {
        ASSERT_EQ(through(bytes, window), expected)
            << classes::name_of(path) << ", " << encoding.what << ", window " << window;
      }
    }
  }
}

TEST_F(ReaderPaths, TheCheckFindsTheSameOfEachText) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const std::string bytes = kEncodings[seed % std::size(kEncodings)].bytes(text_of(seed));
    ASSERT_TRUE(classes::use_path(ScanPath::Portable));
    const std::vector<Finding> expected = check_text_form(bytes);
    for (const ScanPath path : classes::available_paths()) {
      ASSERT_TRUE(classes::use_path(path));
      ASSERT_EQ(check_text_form(bytes), expected) << classes::name_of(path) << ", seed " << seed;
    }
  }
}

}  // namespace
}  // namespace sysconv
