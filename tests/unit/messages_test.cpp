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
#include "support/messages.hpp"

namespace sysconv {
namespace {

struct Wording {
  MessageId id;
  std::string_view text;
};

// Written out by hand: the program's own list is what is checked.
constexpr Wording kWordings[] = {
    {MessageId::SourceOpen, "Could not open source file %s"},
    {MessageId::SourceRead, "Could not read source file %s"},
    {MessageId::DestinationOpen, "Cannot open destination file %s"},
    {MessageId::DestinationWrite, "Cannot write destination file %s"},
    {MessageId::SameFile, "Source and destination are the same file %s"},
    {MessageId::OutOfMemory, "Not enough memory to finish the conversion"},
    {MessageId::NotContainer, "Possibly not SYSTEM.DAT file"},
    {MessageId::SameDestination, "%s and %s would both write %s: nothing is converted"},
    {MessageId::TemporaryLeft, "Could not remove the temporary file %s beside %s; delete it"},
    {MessageId::DestinationNotPermitted, "Cannot write destination file %s: not permitted"},
    {MessageId::FileLocked, "%s is locked by another run or program, and is left as it was; try again later"},
    {MessageId::ChangedMeanwhile,
     "%s was changed by another program during the run, and is left as it is; nothing was written"},
    {MessageId::ReplacedMeanwhile,
     "%s was replaced, moved or made a link during the run, and is left as it is; nothing was written"},
    {MessageId::StandardOutputClosed, "sysconv: standard output is closed, so -o - has nowhere to write"},
    {MessageId::StandardOutputWrite, "sysconv: could not write to standard output"},
    {MessageId::UnknownColourName, "Unknown color '%s'"},
    {MessageId::UnknownColourValue, "Unknown color definition 0x%08X"},
    {MessageId::MissingValue, "Missing value for '%s' in line %d"},
    {MessageId::UnknownKey, "Unknown Parameter '%s' in line %d"},
    {MessageId::EmptyThreshold, "Leerer oder fehlender 'Threshold%d=' Eintrag"},
    {MessageId::EmptyWeight, "Leerer oder fehlender %d. Wert (%d Hz) im 'Weight=' Eintrag"},
    {MessageId::NoSetting, "No setting found in %s, so %s holds the built-in defaults"},
    {MessageId::UnpairedSurrogate, "Unpaired UTF-16 surrogate in line %d, read as U+FFFD"},
    {MessageId::OddByte, "UTF-16 text ends in half a character in line %d, read as U+FFFD"},
    {MessageId::TextReplaced, "Control characters or ';' in %s written as '?'"},
    {MessageId::CannotAddLine,
     "Cannot add a line to %s: it is one line of UTF-16 without a mark, ending in half a character"},
    {MessageId::CannotEndFirstLine,
     "Cannot add a line to %s: its text ends in its first line, which would then read in another encoding"},
    {MessageId::BinaryFormNotEdited,
     "%s is a SYSTEM.DAT, not a text form, and is left as it was; give it a name not ending in .INI"},
    {MessageId::HintTextForm, "Hint: %s is a text form; give it a name ending in .INI to compile it"},
    {MessageId::HintRenameFirst, "Hint: to compile %s, first rename it to a name ending in .INI"},
    {MessageId::HintBinaryForm, "Hint: %s is a SYSTEM.DAT; give it a name not ending in .INI to decompile it"},
    {MessageId::CheckNotANumber, "%s: '%s' is not wholly a number, read as %d"},
    {MessageId::CheckCut, "%s: %s does not fit, stored as %d"},
    {MessageId::CheckPastEntries, "%s: holds %d entries, the numbers after them are ignored"},
    {MessageId::CheckNoEffect, "%s: %s changes nothing, only %d does"},
    {MessageId::CheckOutOfRange, "%s: %s is not from %d to %d, the setting stays as it was"},
    {MessageId::CheckNoAge, "%s: counts only after SYSTEM_MODE=1, the line changes nothing"},
    {MessageId::CheckNotALanguage, "%s: %s is not a language from 1 to 5, language 1 is taken"},
    {MessageId::CheckNotASet, "%s: set %s is not from 1 to 5, stored as %d"},
    {MessageId::CheckNotADirection, "%s: '%s' is neither a number nor VERTICAL, 0 is taken"},
    {MessageId::CheckNotAPrinter, "%s: '%s' is not a printer name, the setting stays as it was"},
    {MessageId::CheckTextCut, "%s: '%s' is cut to %d characters"},
    {MessageId::CheckNoSuchRow, "%s: no such row, the line is dropped"},
    {MessageId::CheckGivenAgain, "%s: given in line %d too, this line's value counts"},
    {MessageId::CheckGivenAgainEntries, "%s: given in line %d too, this line sets %d of its entries again"},
    {MessageId::CheckNoSetting, "No setting found: a conversion writes the built-in defaults"},
    {MessageId::CheckNotShown, "%s holds %s, which its line %s reads back as %s"},
    {MessageId::NoExtension,
     "sysconv: %s has no \".\": give a text form ending in .INI, or a SYSTEM.DAT to decompile"},
    {MessageId::UnknownOption, "sysconv: unknown option %s; see sysconv --help"},
    {MessageId::OptionNeedsName, "sysconv: %s needs the name of the file to write; see sysconv --help"},
    {MessageId::OptionGivenTwice, "sysconv: only one %s may be given; see sysconv --help"},
    {MessageId::OutputOfSeveral,
     "sysconv: -o names the output of one file, but %d files are given; see sysconv --help"},
    {MessageId::CheckTakesNoOutput, "sysconv: --check writes nothing, so it takes no -o; see sysconv --help"},
    {MessageId::OptionsConflict, "sysconv: %s and %s cannot be given together; see sysconv --help"},
    {MessageId::OptionNeedsValue, "sysconv: %s needs a value after it; see sysconv --help"},
    {MessageId::DiffOfMore, "sysconv: --diff compares two files, but %d are given; see sysconv --help"},
    {MessageId::NoSuchKey, "sysconv: no setting is named '%s'; settings.md lists every key"},
    {MessageId::NoSuchKeyRow, "sysconv: '%s' names no row: %s has rows 1 to %d"},
    {MessageId::SetNeedsRow, "sysconv: --set takes one row of %s: %s1 to %s%d"},
    {MessageId::SetWithoutValue, "sysconv: --set %s gives no value: write KEY=VALUE"},
    {MessageId::SetValueNotText,
     "sysconv: --set %s: a value cannot hold control characters, ';' or bytes that are not UTF-8"},
    {MessageId::SetGivenTwice, "sysconv: --set gives %s twice"},
};

TEST(Messages, EachSaysItsWording) {
  for (const auto& [id, text] : kWordings) EXPECT_EQ(text_of(id), text) << name_of(id);
}

TEST(Messages, TheWordingsNameEveryMessageOnce) {
  EXPECT_EQ(std::size(kWordings), kMessageCount);
  std::set<MessageId> named;
  for (const auto& wording : kWordings) EXPECT_TRUE(named.insert(wording.id).second) << name_of(wording.id);
  for (std::size_t id = 0; id < kMessageCount; ++id) {
    EXPECT_TRUE(named.contains(static_cast<MessageId>(id))) << name_of(static_cast<MessageId>(id));
  }
}

TEST(Messages, ArgumentsAreShownEscapedAndNumbersAsTheirConversionSays) {
  const struct {
    Message message;
    std::string line;
  } cases[] = {
      // Control bytes as \xHH in upper case, the backslash doubled, the
      // zero byte kept, bytes of 128 and above as they are.
      {{MessageId::UnknownKey, 3, {std::string("a\x01\x1F\x7F\\b\0c\x1B[2J\xC3\xBC\xFF\x80", 16), 3}},
       "Unknown Parameter 'a\\x01\\x1F\\x7F\\\\b\\x00c\\x1B[2J\xC3\xBC\xFF\x80' in line 3"},
      {{MessageId::SourceOpen, 0, {"new\nline\r.ini"}}, "Could not open source file new\\x0Aline\\x0D.ini"},
      {{MessageId::UnknownColourName, 1, {"C:\\\\server\\x"}}, "Unknown color 'C:\\\\\\\\server\\\\x'"},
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
