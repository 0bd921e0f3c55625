// Which texts are taken as UTF-16 or as marked UTF-8, and how the reader's
// source hands them on: whole or in pieces, without carriage returns and
// up to byte 26, with broken UTF-16 reported in the order of the lines.
#include <gtest/gtest.h>

#include <string>

#include "config/messages.hpp"
#include "support/messages.hpp"
#include "support/plain_reader.hpp"
#include "support/text_compiler.hpp"
#include "support/trickling_source.hpp"
#include "syntax/encoding.hpp"

namespace sysconv {
namespace {

using testing::compile;
using testing::TricklingSource;

// The number is the length of the mark in bytes. Marked UTF-8 stays TextEncoding::Bytes, as only
// its 3 bytes of mark set it apart from plain bytes. kLittle and kBig have a 0 because they stand
// for UTF-16 known by its zero bytes alone; the cases with a UTF-16 mark spell out a 2.
constexpr DetectedEncoding kBytes{TextEncoding::Bytes, 0};
constexpr DetectedEncoding kUtf8Mark{TextEncoding::Bytes, 3};
constexpr DetectedEncoding kLittle{TextEncoding::Utf16Le, 0};
constexpr DetectedEncoding kBig{TextEncoding::Utf16Be, 0};

// Takes ints so that values above 0x7F can be listed without a narrowing error, and gives a string
// that keeps its zero bytes, which a plain literal turned into a std::string would be cut at.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(Encoding, DetectsMarksAndPlainUtf16ButNothingElse) {
  const struct {
    const char* what;
    std::string start;
    std::optional<DetectedEncoding> whole;  // when no more follows
  } cases[] = {
      {"empty", "", kBytes},
      {"one byte", "S", kBytes},
      {"plain text", "SYSTEM_MODE=1\n", kBytes},
      {"UTF-8 mark", "\xEF\xBB\xBFSYSTEM_MODE=1", kUtf8Mark},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", kUtf8Mark},
      {"half a UTF-8 mark", "\xEF\xBB", kBytes},
      {"UTF-16 LE mark", "\xFF\xFE;", DetectedEncoding{TextEncoding::Utf16Le, 2}},
      {"UTF-16 BE mark", "\xFE\xFF", DetectedEncoding{TextEncoding::Utf16Be, 2}},
      {"UTF-32 LE mark, read as UTF-16 LE", bytes({0xFF, 0xFE, 0, 0}), DetectedEncoding{TextEncoding::Utf16Le, 2}},
      {"LE without a mark", bytes({';', 0, ' ', 0, 0xFC, 0, '\r', 0, '\n', 0, 'S', 'Y'}), kLittle},
      {"BE without a mark", bytes({0, ';', 0, 0xFC, 0, '\n', 'S', 'Y'}), kBig},
      {"LE, one character and no line end", bytes({'A', 0}), kLittle},
      {"LE with an odd last byte", bytes({'A', 0, 'B'}), kLittle},
      {"zero bytes only", std::string(100, '\0') + "\n", kBytes},
      {"a zero byte in both halves", bytes({'A', 0, 0, 0, '\n', 0}), kBytes},
      {"empty first line", bytes({'\n', 0, 'S', 0}), kBytes},
      {"empty first line, big-endian", bytes({0, '\n', 0, 'S'}), kBytes},
      {"zero bytes that stop alternating", bytes({'A', 0, 'B', 'C', '\n', 0}), kBytes},
      {"a character above U+00FF in the first line", bytes({'A', 0, 0xAC, 0x20, '\n', 0}), kBytes},
      {"U+0001, the least a first line may hold", bytes({1, 0, '\n', 0}), kLittle},
      {"U+00FF, the most a first line may hold", bytes({'A', 0, 0xFF, 0, '\n', 0}), kLittle},
      {"U+0100 in the first line", bytes({'A', 0, 0, 1, '\n', 0}), kBytes},
      {"U+00FF, big-endian", bytes({0, 'A', 0, 0xFF, 0, '\n'}), kBig},
      {"U+0100, big-endian", bytes({0, 'A', 1, 0, 0, '\n'}), kBytes},
      {"a line cut at a zero byte", std::string("BRIGHTNESS=4\0junk\n", 18), kBytes},
      {"a SYSTEM.DAT", std::string("QVR \x88\x03\0\0SYS \x80\x03\0\0", 16), kBytes},
  };
  // The second argument tells whether more bytes may follow. With false the start is all there is,
  // so an answer is due even for an empty text or half a mark.
  for (const auto& c : cases) {
    EXPECT_EQ(detect_encoding(c.start, false), c.whole) << c.what;
    // Given in pieces, the start never decides otherwise than whole.
    for (std::size_t n = 0; n < c.start.size(); ++n) {
      // An empty answer is allowed here, a wrong one is not. The bytes 'A', 0 are little-endian
      // UTF-16 if nothing follows, yet they also begin the case with a zero byte in both halves,
      // which is plain bytes. So with more to come they must not be settled as UTF-16.
      const auto early = detect_encoding(std::string_view(c.start).substr(0, n), true);
      if (early) {
        EXPECT_EQ(early, c.whole) << c.what << ", first " << n << " bytes";
      }
    }
  }
  // A first line longer than the sample is judged by the sample.
  std::string long_line;
  // Each pass adds the two bytes of one character, so the line fills the sample without a line end
  // in it.
  for (std::size_t i = 0; i < kEncodingSample; i += 2) long_line += bytes({'x', 0});
  EXPECT_EQ(detect_encoding(long_line, false), kLittle);
}

using Messages = std::vector<Message>;

// The line goes in twice, as the place of the message and as the argument of its text.
Message unpaired(std::uint64_t line) { return {MessageId::UnpairedSurrogate, line, {line}}; }
Message odd_byte(std::uint64_t line) { return {MessageId::OddByte, line, {line}}; }

struct Decoded {
  std::string text;
  Messages messages;
};

// All of `raw` through the source, `out_step` bytes asked for at a time.
Decoded decode(const std::string& raw, std::size_t in_step, std::size_t out_step) {
  // The last argument is false for a file that ends normally; ReadErrorsPassOn gives true for one
  // whose reading fails.
  TricklingSource file(raw, in_step, false);
  MessageList messages;
  TextFormSource source(file, messages);
  Decoded decoded;
  std::string buffer(out_step, '\0');
  // A 0 is taken as the end of the text, so the source may not return it merely because a piece
  // held half a UTF-16 unit or nothing but carriage returns: the text would be cut there and the
  // comparison fail.
  while (const auto got = source.read(buffer)) {
    if (*got == 0) break;
    decoded.text.append(buffer, 0, *got);
  }
  // Fetched after the loop, since the source adds to the list while it is read.
  decoded.messages = messages.messages();
  return decoded;
}

TEST(Encoding, DecodesUtf16IntoUtf8InAnyPieces) {
  // A worked pair: 0xD83C and 0xDFA7 give 0x10000 + (0x3C << 10) + 0x3A7 = 0x1F3A7, in UTF-8 F0 9F
  // 8E A7. A high surrogate without its pair becomes one U+FFFD, and the unit after it is looked
  // at afresh: of three high surrogates before a low one, two are replaced and reported and the
  // third still makes its pair.
  const struct {
    const char* what;
    std::string raw;
    std::string text;
    Messages messages;
  } cases[] = {
      {"plain bytes pass unchanged", std::string("A\xFF\0\xFE\n", 5), std::string("A\xFF\0\xFE\n", 5), {}},
      {"UTF-8 mark dropped", "\xEF\xBB\xBF" "A=1\n", "A=1\n", {}},
      {"a second UTF-8 mark stays", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF", {}},
      {"LE, every length of UTF-8", bytes({0xFF, 0xFE, 'A', 0, 0xE4, 0, 0xAC, 0x20, 0x3C, 0xD8, 0xA7, 0xDF, '\n', 0}),
       "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xA7\n", {}},
      {"BE", bytes({0xFE, 0xFF, 0, 'A', 0x20, 0xAC, 0xD8, 0x3C, 0xDF, 0xA7}), "A\xE2\x82\xAC\xF0\x9F\x8E\xA7", {}},
      {"a zero byte kept, carriage returns dropped, the text ended at byte 26",
       bytes({0xFF, 0xFE, 'A', 0, 0, 0, '\r', 0, 'B', 0, 26, 0, 'C', 0}), std::string("A\0B", 3), {}},
      {"the same of bytes", std::string("A\0\r\rB\r\n\x1A" "C\n", 10), std::string("A\0B\n", 4), {}},
      {"nothing after byte 26 is decoded", bytes({0xFF, 0xFE, 'A', 0, 26, 0, 0x00, 0xDC}), "A", {}},
      {"odd last byte", bytes({0xFF, 0xFE, 'A', 0, '\n', 0, 'B'}), "A\n\xEF\xBF\xBD",
       {odd_byte(2)}},
      {"lone low surrogate", bytes({0xFF, 0xFE, 0x00, 0xDC, 'B', 0}), "\xEF\xBF\xBD" "B",
       {unpaired(1)}},
      {"high surrogate before a plain character", bytes({0xFF, 0xFE, '\n', 0, 0x3C, 0xD8, 'B', 0}), "\n\xEF\xBF\xBD" "B",
       {unpaired(2)}},
      {"two high surrogates, then a pair", bytes({0xFE, 0xFF, 0xD8, 0x3C, 0xD8, 0x3C, 0xD8, 0x3C, 0xDF, 0xA7}),
       "\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x8E\xA7",
       {unpaired(1), unpaired(1)}},
      {"high surrogate and an odd byte at the end", bytes({0xFF, 0xFE, 0x3C, 0xD8, 'B'}), "\xEF\xBF\xBD\xEF\xBF\xBD",
       {unpaired(1), odd_byte(1)}},
  };
  for (const auto& c : cases) {
    // Odd steps split UTF-16 units and surrogate pairs between two reads of the file, and 4096
    // hands over each case at once.
    for (const std::size_t in_step : {1, 2, 3, 5, 4096}) {
      // Steps of 1 to 3 are shorter than a character of four bytes in UTF-8, so the source has to
      // keep the rest of it for the next call.
      for (const std::size_t out_step : {1, 2, 3, 7, 65536}) {
        const Decoded decoded = decode(c.raw, in_step, out_step);
        EXPECT_EQ(decoded.text, c.text) << c.what << ", pieces of " << in_step << " and " << out_step;
        EXPECT_EQ(decoded.messages, c.messages) << c.what << ", pieces of " << in_step << " and " << out_step;
      }
    }
  }
}

// The characters at the bounds of each length of UTF-8 and of the
// surrogates, and the bytes beyond them, each way between UTF-8 and UTF-16.
TEST(Encoding, CharactersAtTheBoundsOfEachFormGoBothWays) {
  const struct {
    std::uint32_t code;
    std::string utf8;
    std::string utf16be;
  } cases[] = {
      {0x7F, "\x7F", bytes({0x00, 0x7F})},
      {0x80, "\xC2\x80", bytes({0x00, 0x80})},
      {0xFF, "\xC3\xBF", bytes({0x00, 0xFF})},
      {0x100, "\xC4\x80", bytes({0x01, 0x00})},
      {0x7FF, "\xDF\xBF", bytes({0x07, 0xFF})},
      {0x800, "\xE0\xA0\x80", bytes({0x08, 0x00})},
      {0xD7FF, "\xED\x9F\xBF", bytes({0xD7, 0xFF})},
      {0xE000, "\xEE\x80\x80", bytes({0xE0, 0x00})},
      {0xFFFF, "\xEF\xBF\xBF", bytes({0xFF, 0xFF})},
      {0x10000, "\xF0\x90\x80\x80", bytes({0xD8, 0x00, 0xDC, 0x00})},
      {0x1F3FF, "\xF0\x9F\x8F\xBF", bytes({0xD8, 0x3C, 0xDF, 0xFF})},
      {0x10FC00, "\xF4\x8F\xB0\x80", bytes({0xDB, 0xFF, 0xDC, 0x00})},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", bytes({0xDB, 0xFF, 0xDF, 0xFF})},
  };
  for (const auto& c : cases) {
    // The checks below don't name their case, so the trace does, in decimal: 0x10000 shows as
    // 65536.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(utf8_size_of(c.code), c.utf8.size());
    // Four bytes hold the longest form. encode_utf8 returns the length it wrote, which bounds the
    // string, so no closing zero is needed.
    char out[4];
    EXPECT_EQ(std::string(out, encode_utf8(c.code, out)), c.utf8);
    const auto read = next_utf8(c.utf8, 0);
    // An ASSERT, as the lines after it dereference the result.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->code, c.code);
    EXPECT_EQ(read->size, c.utf8.size());
    std::string be;
    // Only the characters are appended, no mark; the decoding below puts the mark in front itself.
    append_in_encoding(be, c.utf8, TextEncoding::Utf16Be);
    EXPECT_EQ(be, c.utf16be);
    std::string le;
    append_in_encoding(le, c.utf8, TextEncoding::Utf16Le);
    std::string swapped = c.utf16be;
    // Swaps the bytes within each unit and leaves the units in their order, the high surrogate
    // first: D8 00 DC 00 becomes 00 D8 00 DC.
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    EXPECT_EQ(le, swapped);
    for (const std::size_t in_step : {1, 4096}) {
      // The mark is needed: without it a first line with a character above U+00FF, such as 01 00
      // for U+0100, is taken as plain bytes.
      const Decoded from_be = decode("\xFE\xFF" + c.utf16be, in_step, 3);
      EXPECT_EQ(from_be.text, c.utf8);
      EXPECT_EQ(from_be.messages, Messages{});
      EXPECT_EQ(decode("\xFF\xFE" + swapped, in_step, 2).text, c.utf8);
    }
  }
  // Each surrogate at the bounds of its range without its pair.
  for (const std::string& lone : {bytes({0xD8, 0x00}), bytes({0xDB, 0xFF}), bytes({0xDC, 0x00}), bytes({0xDF, 0xFF})}) {
    // The 'B' shows that the unit read in search of a low surrogate is not lost with the broken
    // one.
    const Decoded decoded = decode("\xFE\xFF" + lone + bytes({0, 'B'}), 1, 5);
    EXPECT_EQ(decoded.text, "\xEF\xBF\xBD" "B") << static_cast<int>(static_cast<unsigned char>(lone[0]));
    EXPECT_EQ(decoded.messages, Messages{unpaired(1)});
  }
  // UTF-8 that is no character: too long a form, a surrogate, past
  // U+10FFFF, a lead byte no character begins with, a character cut short.
  for (const std::string_view broken : {"\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF",
                                        "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80",
                                        "\xE2\x82"}) {
    // Decoded without checks, E0 9F BF would give U+07FF, which has a form of two bytes, ED A0 80
    // the surrogate 0xD800, and F4 90 80 80 0x110000, one past the last character.
    EXPECT_FALSE(next_utf8(broken, 0).has_value()) << ::testing::PrintToString(std::string(broken));
  }
  // The first line of UTF-16 without a mark holds characters up to U+00FF.
  EXPECT_FALSE(holds_a_character_above_u00ff("Gen\xC3\xA8ve \xC3\xBF"));
  // C4 80 is U+0100, the first character above the bound, while C3 BF just before is U+00FF, the
  // last one within it.
  EXPECT_TRUE(holds_a_character_above_u00ff("\xC4\x80"));
  EXPECT_TRUE(holds_a_character_above_u00ff("\xC4\x8C" "esk\xC3\xBD"));
}

TEST(Encoding, BrokenUtf16IsReportedAmongTheLinesMessages) {
  std::string raw = bytes({0xFF, 0xFE});
  for (const char c : std::string_view("FOO=1\nTERM_NAME=ab")) raw += bytes({c, 0});
  raw += bytes({0x3C, 0xD8});
  for (const char c : std::string_view("\nBAR=2\n")) raw += bytes({c, 0});
  const auto compiled = compile(raw);
  // The source decodes ahead of the lines being read, and a message added at once could come
  // before the one for FOO. The order must follow the lines: 1, 2, 3.
  EXPECT_EQ(compiled.messages, (Messages{{MessageId::UnknownKey, 1, {"FOO", 1}},
                                         unpaired(2),
                                         {MessageId::UnknownKey, 3, {"BAR", 3}}}));
  EXPECT_EQ(compiled.record.text(Field::TERM_NAME), "ab\xEF\xBF\xBD");
}

// The plain reader decodes UTF-16 whole and on its own; both readers must
// make the same of broken UTF-16 too, messages and their order included.
TEST(Encoding, ThePlainReaderReadsUtf16Alike) {
  auto le = [](std::string_view ascii) {
    std::string out;
    for (const char c : ascii) out += bytes({c, 0});
    return out;
  };
  const std::string cases[] = {
      "\xFF\xFE" + le("FOO=1\nTERM_NAME=ab") + bytes({0x3C, 0xD8}) + le("\nBAR=2\n"),
      le("; x\r\nBRIGHTNESS=5\r\nBAR\n") + bytes({0, 0xDC}) + le("TERM_NAME=q") + "z",
      "\xFE\xFF" + bytes({0, 'B', 0, 'A', 0, 'R', 0, '=', 0, '1', 0, 0x1A, 0xD8, 0x3C, 0, '\n'}),
      "\xEF\xBB\xBF" "BRIGHTNESS=5\nFOO\n",
  };
  for (const std::string& text : cases) {
    const auto fast = compile(text);
    Record plain;
    MessageList plain_messages;
    testing::read_text_form_plainly(text, plain, plain_messages);
    EXPECT_EQ(fast.record, plain) << text;
    EXPECT_EQ(fast.messages, plain_messages.messages()) << text;
    // Keeps the comparison from passing on two empty lists; each text holds something to report.
    EXPECT_FALSE(fast.messages.empty()) << text;
  }
}

TEST(Encoding, ReadErrorsPassOn) {
  for (const std::string& text : {std::string(), std::string("\xFF\xFE"), std::string("\xFF\xFE" "A", 3),
                                  std::string("SYSTEM_MODE=1\n")}) {
    TricklingSource file(text, 4096, true);
    MessageList messages;
    TextFormSource source(file, messages);
    char buffer[64];
    std::optional<std::size_t> got;
    // Declared outside the loop, got keeps the last answer: 0 would mean that the failure was
    // passed off as the end of the text.
    while ((got = source.read(buffer)) && *got > 0) {}
    EXPECT_EQ(got, std::nullopt) << text;
    // The text with a lone 'A' after its mark would give an odd-byte message at a real end. After
    // a failed read the missing half is no fault of the text, so nothing is reported.
    EXPECT_TRUE(messages.empty()) << text;
  }
}

}  // namespace
}  // namespace sysconv
