// The texts a message echoes: cut at 200 bytes, at the start of a
// character, with their length; the literal wording of the cut.
#include <gtest/gtest.h>

#include <string>

#include "config/messages.hpp"

namespace sysconv {
namespace {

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
      {"bytes that are no UTF-8", std::string(300, '\x80'),
       "Unknown Parameter '" + std::string(197, '\x80') + "... (300 bytes in all)' in line 3"},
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
