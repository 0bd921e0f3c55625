// The wording of every message, pinned here once, and how a message shows
// its arguments, long ones cut. Every other test builds the texts it
// expects from the message values, so a change of wording is made here and
// in the manuals.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/messages.hpp"
#include "syntax/message_text.hpp"
#include "support/messages.hpp"

namespace sysconv {
namespace {

struct Wording {
  MessageId id;
  std::string_view text;
};

// Written out by hand: the messages of the converter's first version,
// whose texts the scripts and logs of those who use it match. The others
// are pinned where their tests build the texts they expect.
constexpr Wording kWordings[] = {
    {MessageId::SourceOpen, "Could not open source file %s"},
    {MessageId::DestinationOpen, "Cannot open destination file %s"},
    {MessageId::NotContainer, "Possibly not SYSTEM.DAT file"},
    {MessageId::UnknownColourName, "Unknown color '%s'"},
    {MessageId::UnknownColourValue, "Unknown color definition 0x%08X"},
    {MessageId::MissingValue, "Missing value for '%s' in line %d"},
    {MessageId::UnknownKey, "Unknown Parameter '%s' in line %d"},
    {MessageId::EmptyThreshold, "Leerer oder fehlender 'Threshold%d=' Eintrag"},
    {MessageId::EmptyWeight, "Leerer oder fehlender %d. Wert (%d Hz) im 'Weight=' Eintrag"},
};

TEST(Messages, TheFirstVersionsWordingsStand) {
  for (const auto& [id, text] : kWordings) EXPECT_EQ(text_of(id), text) << name_of(id);
}

// A message that names the program is one for standard error, whatever
// else the run prints, and only such a one.
TEST(Messages, ThoseThatNameTheProgramGoToStandardError) {
  for (std::size_t i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<MessageId>(i);
    EXPECT_EQ(text_of(id).starts_with("sysconv: "), stream_of(id) == MessageStream::Errors) << name_of(id);
  }
}

TEST(Messages, ArgumentsAreShownEscapedAndNumbersAsTheirConversionSays) {
  const struct {
    Message message;
    std::string line;
  } cases[] = {
      // In a text with a control byte: control bytes as \xHH in upper
      // case, the backslash doubled, the zero byte kept, a byte 0x80 to
      // 0x9F that begins no character escaped too, other bytes of 128 and
      // above as they are.
      {{MessageId::UnknownKey, 3, {std::string("a\x01\x1F\x7F\\b\0c\x1B[2J\xC3\xBC\xFF\x80", 16), 3}},
       "Unknown Parameter 'a\\x01\\x1F\\x7F\\\\b\\x00c\\x1B[2J\xC3\xBC\xFF\\x80' in line 3"},
      {{MessageId::SourceOpen, 0, {"new\nline\r.ini"}}, "Could not open source file new\\x0Aline\\x0D.ini"},
      // A text without such a byte, and without what an escape looks like,
      // is shown as it is, backslashes and all: a Windows path reads as
      // typed, "\x" and all where no two hexadecimal digits follow.
      {{MessageId::SourceOpen, 0, {"C:\\Sites\\A.ini"}}, "Could not open source file C:\\Sites\\A.ini"},
      {{MessageId::SourceOpen, 0, {"\\\\server\\share\\a.ini"}}, "Could not open source file \\\\server\\share\\a.ini"},
      {{MessageId::UnknownColourName, 1, {"C:\\\\server\\x"}}, "Unknown color 'C:\\\\server\\x'"},
      {{MessageId::SourceOpen, 0, {"C:\\xray\\x1.ini\\xab"}}, "Could not open source file C:\\xray\\x1.ini\\xab"},
      // One that looks escaped is escaped, so that it is not taken for an
      // escaped text: a name that holds a line end and one that holds
      // "\x0A" read apart.
      {{MessageId::SourceOpen, 0, {"a\\x0Ab.ini"}}, "Could not open source file a\\\\x0Ab.ini"},
      {{MessageId::SourceOpen, 0, {"C:\\xAB\\a.ini"}}, "Could not open source file C:\\\\xAB\\\\a.ini"},
      {{MessageId::SourceOpen, 0, {"C:\\Sites\\A\tB.ini"}}, "Could not open source file C:\\\\Sites\\\\A\\x09B.ini"},
      // Characters that steer a terminal or hide what follows, each of
      // their bytes escaped; their neighbours pass.
      {{MessageId::SourceOpen, 0, {"a\xC2\x9B" "2J.ini"}}, "Could not open source file a\\xC2\\x9B2J.ini"},
      {{MessageId::SourceOpen, 0, {"a\xC2\x85" "b\xC2\x80\xC2\x9F.ini"}},
       "Could not open source file a\\xC2\\x85b\\xC2\\x80\\xC2\\x9F.ini"},
      {{MessageId::SourceOpen, 0, {"a\x9B" "2J.ini"}}, "Could not open source file a\\x9B2J.ini"},
      {{MessageId::SourceOpen, 0, {"line\xE2\x80\xA8" "para\xE2\x80\xA9.ini"}},
       "Could not open source file line\\xE2\\x80\\xA8para\\xE2\\x80\\xA9.ini"},
      {{MessageId::SourceOpen, 0, {"exe.\xE2\x80\xAE" "ini.txt"}}, "Could not open source file exe.\\xE2\\x80\\xAEini.txt"},
      {{MessageId::SourceOpen, 0, {"a\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9.ini"}},
       "Could not open source file a\\xE2\\x80\\xAA\\xE2\\x81\\xA6\\xE2\\x81\\xA9.ini"},
      // Just outside those ranges: U+00A0, U+2027, U+202F, U+2065, U+206A,
      // and the euro sign, whose middle byte is 0x82.
      {{MessageId::SourceOpen, 0, {"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x82\xAC.ini"}},
       "Could not open source file \xC2\xA0\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x82\xAC.ini"},
      // A conversion in an argument is only text.
      {{MessageId::SameDestination, 0, {"%s", "%d%%", "a.DAT"}},
       "%s and %d%% would both write a.DAT: nothing is converted"},
      // %08X: eight upper-case hexadecimal digits of the 32 bits.
      {{MessageId::UnknownColourValue, 0, {0xAB}}, "Unknown color definition 0x000000AB"},
      {{MessageId::UnknownColourValue, 0, {0xDEADBEEFU}}, "Unknown color definition 0xDEADBEEF"},
      {{MessageId::UnknownColourValue, 0, {-1}}, "Unknown color definition 0xFFFFFFFF"},
      {{MessageId::UnknownColourValue, 0, {0}}, "Unknown color definition 0x00000000"},
      // %d: a sign where the number is negative.
      {{MessageId::CheckOutOfRange, 4, {"TEXT_SIZE", "-7", -2147483648LL, -1}},
       "TEXT_SIZE: -7 is not from -2147483648 to -1, the setting stays as it was"},
      {{MessageId::EmptyWeight, 0, {4, 4294967295U}},
       "Leerer oder fehlender 4. Wert (4294967295 Hz) im 'Weight=' Eintrag"},
      {{MessageId::CheckNotANumber, 1, {"BAUDRATE", "-5x", std::int64_t{-5}}},
       "BAUDRATE: '-5x' is not wholly a number, read as -5"},
      {{MessageId::OutOfMemory}, "Not enough memory to finish the conversion"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.message), c.line) << c.line;
    EXPECT_EQ(testing::printed({c.message}), c.line + "\n") << c.line;
  }
}

// The helper the other tests build their expectations with fills in
// arguments as given, so that escaping is only ever checked against
// literals.
TEST(Messages, ShownFillsInArgumentsAsGiven) {
  EXPECT_EQ(testing::shown(MessageId::UnknownKey, {"\\x1B[2J", "12"}), "Unknown Parameter '\\x1B[2J' in line 12\n");
  EXPECT_EQ(testing::shown(MessageId::UnknownColourValue, {"00FF0000"}), "Unknown color definition 0x00FF0000\n");
  EXPECT_EQ(testing::shown(MessageId::NotContainer, {}), "Possibly not SYSTEM.DAT file\n");
  EXPECT_THROW(testing::shown(MessageId::MissingValue, {"Foo"}), std::invalid_argument);
  EXPECT_THROW(testing::shown(MessageId::NotContainer, {"extra"}), std::invalid_argument);
}

// An echoed text is cut at 200 bytes, at the start of a character, and
// shown with its length.
TEST(Messages, LongTextsAreCutWithTheirLength) {
  const std::string a200(200, 'a');
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"short", "Foo", "Unknown Parameter 'Foo' in line 3"},
      {"200 bytes", a200, "Unknown Parameter '" + a200 + "' in line 3"},
      {"201 bytes", a200 + "b", "Unknown Parameter '" + a200 + "... (201 bytes in all)' in line 3"},
      {"10 MiB", std::string(10485760, 'a'), "Unknown Parameter '" + a200 + "... (10485760 bytes in all)' in line 3"},
      // "\xC3\xA4" is one character, "\xE2\x82\xAC" another.
      {"a character across the cut", std::string(199, 'a') + "\xC3\xA4" + "b",
       "Unknown Parameter '" + std::string(199, 'a') + "... (202 bytes in all)' in line 3"},
      {"a character that ends at the cut", std::string(197, 'a') + "\xE2\x82\xAC" + "bc",
       "Unknown Parameter '" + std::string(197, 'a') + "\xE2\x82\xAC... (202 bytes in all)' in line 3"},
      {"bytes that are no UTF-8", std::string(300, '\xA0'),
       "Unknown Parameter '" + std::string(197, '\xA0') + "... (300 bytes in all)' in line 3"},
      {"bytes that are no UTF-8 and C1 controls, escaped", std::string(300, '\x80'),
       [] {
         std::string escaped;
         for (int i = 0; i < 197; ++i) escaped += "\\x80";
         return "Unknown Parameter '" + escaped + "... (300 bytes in all)' in line 3";
       }()},
      {"control bytes, escaped", std::string(300, '\x1B'),
       [] {
         std::string escaped;
         for (int i = 0; i < 200; ++i) escaped += "\\x1B";
         return "Unknown Parameter '" + escaped + "... (300 bytes in all)' in line 3";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Message message{MessageId::UnknownKey, 3, {c.text, 3}};
    EXPECT_EQ(format(message), c.shown);
    EXPECT_LE(message.args[0].text().size(), 200U);
    EXPECT_EQ(message.args[0].length(), c.text.size());
  }
}

// A reader that keeps only the start of a long text gives the same
// argument as the text held whole.
TEST(Messages, AStartAndALengthMakeTheSameArgument) {
  const std::string text = std::string(250, 'k') + std::string(1000, 'x');
  EXPECT_EQ(MessageArg(std::string_view(text).substr(0, 256), text.size()), MessageArg(text));
  EXPECT_EQ(MessageArg(std::string_view(text).substr(0, 201), text.size()), MessageArg(text));
  EXPECT_NE(MessageArg(std::string_view(text).substr(0, 256), text.size() + 1), MessageArg(text));
}

}  // namespace
}  // namespace sysconv
