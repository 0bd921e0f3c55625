// Editing a text form in place: which line takes the new value, what is
// appended where, every other byte kept in the file's encoding and line
// ends, and the edited text compiling as the text with the lines appended.
#include "textform/text_edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/assignments.hpp"
#include "support/plain_reader.hpp"
#include "support/text_compiler.hpp"
#include "support/text_generator.hpp"
#include "support/trickling_source.hpp"
#include "textform/writer.hpp"

namespace sysconv {
namespace {

using testing::assignments_of;
using testing::compile;

std::string edited(std::string_view text, const std::vector<std::string>& arguments,
                   LineEnds without_line_ends = LineEnds::Lf) {
  const auto result = edit_text_form(text, assignments_of(arguments), without_line_ends);
  EXPECT_TRUE(result.has_value()) << text;
  return result.value_or("");
}

TEST(TextEdit, LastLineThatSetsTheRowTakesTheValue) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> arguments;
    std::string edited;
  } cases[] = {
      {"blanks and comment kept", "BAUDRATE = 9600   ; fast\n", {"BAUDRATE=115200"}, "BAUDRATE = 115200   ; fast\n"},
      {"tabs and a comment without blanks",
       "\tbaudrate\t=\t9600;fast\n",
       {"BAUDRATE=4800"},
       "\tbaudrate\t=\t4800;fast\n"},
      {"the last of several lines",
       "BAUDRATE=1\nBAUDRATE=2\nSYSTEM_MODE=0\n",
       {"BAUDRATE=9600"},
       "BAUDRATE=1\nBAUDRATE=9600\nSYSTEM_MODE=0\n"},
      {"CR LF kept", "SYSTEM_MODE=0\r\nBAUDRATE=9600\r\n", {"BAUDRATE=4800"}, "SYSTEM_MODE=0\r\nBAUDRATE=4800\r\n"},
      {"the last line without a line end",
       "SYSTEM_MODE=0\nBAUDRATE=9600",
       {"BAUDRATE=4800"},
       "SYSTEM_MODE=0\nBAUDRATE=4800"},
      {"a row spelt its own way", "threshold 3 = 5,6 ; x\n", {"Threshold3=1,2"}, "threshold 3 = 1,2 ; x\n"},
      {"a value with a carriage return in it", "BAUDRATE=96\r00 ;x\n", {"BAUDRATE=4800"}, "BAUDRATE=4800 ;x\n"},
      {"a line cut by a zero byte",
       std::string("BAUDRATE=9600\0 junk=1\n", 22),
       {"BAUDRATE=4800"},
       std::string("BAUDRATE=4800\0 junk=1\n", 22)},
      {"a longer or shorter value",
       "TERM_NAME=  Site A  ; name\n",
       {"TERM_NAME=Terminal in the hall"},
       "TERM_NAME=  Terminal in the hall  ; name\n"},
      {"several rows at once, each on its line",
       "Threshold1=1\nBASELEVEL2=-5,-5,-5,-5,-5,-5,-5,-5,-5,-5\nThreshold2=2\n",
       {"Threshold2=7", "baselevel2=-9,-9,-9,-9,-9,-9,-9,-9,-9,-9", "THRESHOLD1=8"},
       "Threshold1=8\nBASELEVEL2=-9,-9,-9,-9,-9,-9,-9,-9,-9,-9\nThreshold2=7\n"},
      {"a zero-ended list set whole by any line", "SV_FREQ=1,2,3 ; tones\n", {"SV_FREQ=4"}, "SV_FREQ=4 ; tones\n"},
      {"a list line given as many entries", "TRACK_HZ=5,6,7\n", {"TRACK_HZ=1, 2 ,3"}, "TRACK_HZ=1, 2 ,3\n"},
      {"the UTF-8 mark kept",
       "\xEF\xBB\xBF"
       "BAUDRATE=9600\n",
       {"BAUDRATE=4800"},
       "\xEF\xBB\xBF"
       "BAUDRATE=4800\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited(c.text, c.arguments), c.edited) << c.what;
  }
}

TEST(TextEdit, RowThatNoLineSetsIsAppended) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> arguments;
    LineEnds without_line_ends;
    std::string edited;
  } cases[] = {
      {"LF", "SYSTEM_MODE=0\n", {"baudrate=9600"}, LineEnds::CrLf, "SYSTEM_MODE=0\nBAUDRATE=9600\n"},
      {"CR LF", "SYSTEM_MODE=0\r\n", {"BAUDRATE=9600"}, LineEnds::Lf, "SYSTEM_MODE=0\r\nBAUDRATE=9600\r\n"},
      {"the first line end decides",
       "; a\nSYSTEM_MODE=0\r\n",
       {"BAUDRATE=9600"},
       LineEnds::CrLf,
       "; a\nSYSTEM_MODE=0\r\nBAUDRATE=9600\n"},
      {"a last line without a line end gets one",
       "SYSTEM_MODE=0\r\nBRIGHTNESS=30",
       {"BAUDRATE=9600"},
       LineEnds::Lf,
       "SYSTEM_MODE=0\r\nBRIGHTNESS=30\r\nBAUDRATE=9600\r\n"},
      {"an empty file", "", {"BAUDRATE=9600"}, LineEnds::CrLf, "BAUDRATE=9600\r\n"},
      {"a file without line ends", "SYSTEM_MODE=0", {"BAUDRATE=9600"}, LineEnds::Lf, "SYSTEM_MODE=0\nBAUDRATE=9600\n"},
      {"the key as the canonical text spells it",
       "; x\n",
       {"threshold 3=1,2", "prot_freq2=4"},
       LineEnds::Lf,
       "; x\nThreshold3=1,2\nPROT_FREQ2=4\n"},
      {"lines that do not set the row",
       "; BAUDRATE=1\nBAUDRATE=\nBAUDRATE ; =2\nBAUDRATE1=3\n",
       {"BAUDRATE=9600"},
       LineEnds::Lf,
       "; BAUDRATE=1\nBAUDRATE=\nBAUDRATE ; =2\nBAUDRATE1=3\nBAUDRATE=9600\n"},
      {"a row that does not exist is no line of another row",
       "Threshold11=1\nThreshold 1x=2\n",
       {"Threshold1=5"},
       LineEnds::Lf,
       "Threshold11=1\nThreshold 1x=5\n"},
      {"before the byte 26 that ends the text",
       "SYSTEM_MODE=0\n\x1A"
       "BAUDRATE=1\n",
       {"BAUDRATE=9600"},
       LineEnds::Lf,
       "SYSTEM_MODE=0\nBAUDRATE=9600\n\x1A"
       "BAUDRATE=1\n"},
      {"the byte 26 ends the last line",
       "SYSTEM_MODE=0\x1A\n",
       {"BAUDRATE=9600"},
       LineEnds::Lf,
       "SYSTEM_MODE=0\nBAUDRATE=9600\n\x1A\n"},
      {"the UTF-8 mark of an otherwise empty file",
       "\xEF\xBB\xBF",
       {"BAUDRATE=9600"},
       LineEnds::Lf,
       "\xEF\xBB\xBF"
       "BAUDRATE=9600\n"},
      {"in the order given, after the edited lines",
       "BRIGHTNESS=30\n",
       {"TERM_NAME=A", "BRIGHTNESS=40", "BAUDRATE=9600"},
       LineEnds::Lf,
       "BRIGHTNESS=40\nTERM_NAME=A\nBAUDRATE=9600\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited(c.text, c.arguments, c.without_line_ends), c.edited) << c.what;
  }
}

// Where giving the last line the new value would compile to other settings
// than appending the line, the line is appended.
TEST(TextEdit, AppendsWhereAnEditWouldReadOtherwise) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> arguments;
    std::string edited;
  } cases[] = {
      {"a list line that sets fewer entries than the one it would replace",
       "TRACK_HZ=5,6,7\n",
       {"TRACK_HZ=1"},
       "TRACK_HZ=5,6,7\nTRACK_HZ=1\n"},
      {"... unless the entries it leaves were so before", "TRACK_HZ=5,500,1000\n", {"TRACK_HZ=1"}, "TRACK_HZ=1\n"},
      {"NO_AGE read before SYSTEM_MODE=1",
       "NO_AGE=1\nSYSTEM_MODE=1\n",
       {"SYSTEM_MODE=1", "NO_AGE=0"},
       "NO_AGE=1\nSYSTEM_MODE=1\nNO_AGE=0\n"},
      {"a NO_AGE line after the SYSTEM_MODE line",
       "SYSTEM_MODE=0\nNO_AGE=0\n",
       {"SYSTEM_MODE=1"},
       "SYSTEM_MODE=0\nNO_AGE=0\nSYSTEM_MODE=1\n"},
      {"SYSTEM_MODE edited, and NO_AGE, whose line it reads in mode 0, appended",
       "SYSTEM_MODE=0\nNO_AGE=1\n",
       {"SYSTEM_MODE=1", "NO_AGE=0"},
       "SYSTEM_MODE=1\nNO_AGE=1\nNO_AGE=0\n"},
  };
  for (const auto& c : cases) {
    const std::string text = edited(c.text, c.arguments);
    EXPECT_EQ(text, c.edited) << c.what;
    EXPECT_EQ(compile(text).record, compile(c.text + testing::lines_of(assignments_of(c.arguments))).record) << c.what;
  }
}

// The text in UTF-16, each character one code unit or a surrogate pair.
std::string utf16(std::string_view utf8, bool big_endian, bool mark) {
  std::string out;
  const auto put = [&](std::uint32_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += big_endian ? std::string{high, low} : std::string{low, high};
  };
  if (mark) put(0xFEFF);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = size == 1 ? lead : lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += size;
    if (code >= 0x10000) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
  }
  return out;
}

struct Utf16Form {
  const char* what;
  bool big_endian;
  bool mark;
};
constexpr Utf16Form kUtf16Forms[] = {
    {"UTF-16 LE with its mark", false, true},
    {"UTF-16 BE with its mark", true, true},
    {"UTF-16 LE without a mark", false, false},
    {"UTF-16 BE without a mark", true, false},
};

TEST(TextEdit, Utf16StaysUtf16) {
  const std::string text = "; Sonvelo\r\nTERM_NAME = Z\xC3\xBCrich \xF0\x9F\x98\x80 ; name\r\nBAUDRATE=9600\r\n";
  const std::vector<std::string> arguments = {"TERM_NAME=Gen\xC3\xA8ve \xF0\x9F\x8F\x94", "PRINTER=SEIKO",
                                              "BAUDRATE=4800"};
  const std::string expected =
      "; Sonvelo\r\nTERM_NAME = Gen\xC3\xA8ve \xF0\x9F\x8F\x94 ; name\r\nBAUDRATE=4800\r\nPRINTER=SEIKO\r\n";
  for (const Utf16Form& form : kUtf16Forms) {
    EXPECT_EQ(edited(utf16(text, form.big_endian, form.mark), arguments), utf16(expected, form.big_endian, form.mark))
        << form.what;
  }
}

// UTF-16 without a mark is told by its first line, which keeps to
// U+0001 to U+00FF: a value beyond it goes to a line of its own.
TEST(TextEdit, FirstLineStillTellsUtf16WithoutAMark) {
  for (const bool big_endian : {false, true}) {
    const std::string text = utf16("TERM_NAME=Site\nBAUDRATE=9600\n", big_endian, false);
    EXPECT_EQ(edited(text, {"TERM_NAME=Gen\xC3\xA8ve"}),
              utf16("TERM_NAME=Gen\xC3\xA8ve\nBAUDRATE=9600\n", big_endian, false));
    const std::string mountain = "TERM_NAME=Gen\xC3\xA8ve \xF0\x9F\x8F\x94";
    const std::string result = edited(text, {mountain, "BAUDRATE=4800 "});
    EXPECT_EQ(result, utf16("TERM_NAME=Site\nBAUDRATE=4800\n" + mountain + "\n", big_endian, false));
    EXPECT_EQ(compile(result).record.text(Field::TERM_NAME), "Gen\xC3\xA8ve \xF0\x9F\x8F\x94");
    // A first line longer than the bytes that tell the encoding: a shorter
    // value would draw its later characters, U+0100 among them, in.
    const std::string long_line = utf16("TERM_NAME=" + std::string(3000, 'x') + " ; ", big_endian, false) +
                                  utf16("\xC4\x80\nBAUDRATE=9600\n", big_endian, false);
    const std::string shorter = edited(long_line, {"TERM_NAME=Hall"});
    EXPECT_EQ(shorter, long_line + utf16("TERM_NAME=Hall\n", big_endian, false));
    EXPECT_EQ(compile(shorter).record.text(Field::TERM_NAME), "Hall");
  }
}

TEST(TextEdit, BrokenUtf16KeepsItsBytes) {
  // An unpaired surrogate in the value, read as U+FFFD, is replaced with it.
  std::string text =
      utf16("; x\nTERM_NAME=A", false, false) + std::string("\x00\xD8", 2) + utf16("B ; c\n", false, false);
  EXPECT_EQ(edited(text, {"TERM_NAME=Z"}), utf16("; x\nTERM_NAME=Z ; c\n", false, false));
  // Half a character at the end is written as the U+FFFD it reads as,
  // where lines are added after it; it stays half where none are.
  text = utf16("; x\nTERM_NAME=ab", false, false) + "X";
  EXPECT_EQ(edited(text, {"BRIGHTNESS=50"}), utf16("; x\nTERM_NAME=ab\xEF\xBF\xBD\nBRIGHTNESS=50\n", false, false));
  EXPECT_EQ(compile(edited(text, {"BRIGHTNESS=50"})).record.text(Field::TERM_NAME), "ab\xEF\xBF\xBD");
  EXPECT_EQ(edited(text, {"TERM_NAME=cd"}), utf16("; x\nTERM_NAME=cd", false, false));
  text = utf16("; x\nTERM_NAME=ab ;", false, false) + "X";
  EXPECT_EQ(edited(text, {"TERM_NAME=cd"}), utf16("; x\nTERM_NAME=cd ;", false, false) + "X");
}

// Both passes read in pieces of any size: characters, line ends and the
// encoding's first bytes split between reads.
TEST(TextEdit, ReadsInPiecesAsWhole) {
  const std::string text = "; Sonvelo\r\nTERM_NAME = Z\xC3\xBCrich ; name\r\nBAUDRATE=9600\r\nTRACK_HZ=1,2\x1Atail";
  const std::vector<Assignment> assignments =
      assignments_of({"TERM_NAME=Gen\xC3\xA8ve", "PRINTER=SEIKO", "BAUDRATE=4800"});
  for (const std::string& file : {text, utf16(text, false, true), utf16(text, true, false)}) {
    const auto whole = edit_text_form(file, assignments);
    ASSERT_TRUE(whole);
    for (std::size_t step = 1; step <= 7; ++step) {
      testing::TricklingSource first(file, step, false);
      IgnoredMessages ignored;
      const auto plan = plan_text_edit(first, "SITE.INI", assignments, LineEnds::Lf, ignored);
      ASSERT_TRUE(plan) << step;
      testing::TricklingSource second(file, step, false);
      StringSink out;
      ASSERT_TRUE(write_text_edit(second, "SITE.INI", *plan, out, ignored)) << step;
      EXPECT_EQ(out.data(), *whole) << "step " << step;
    }
  }
}

TEST(TextEdit, FileThatFailsOrChangesBetweenThePassesIsNotEdited) {
  const std::vector<Assignment> assignments = assignments_of({"BAUDRATE=4800"});
  const std::string text = "BAUDRATE=9600\nSYSTEM_MODE=0\n";
  const std::vector<Message> unreadable = {{MessageId::SourceRead, 0, {"SITE.INI"}}};
  MessageList messages;
  testing::TricklingSource failing(text, 5, true);
  EXPECT_FALSE(plan_text_edit(failing, "SITE.INI", assignments, LineEnds::Lf, messages));
  EXPECT_EQ(messages.messages(), unreadable);

  MemorySource first(text);
  IgnoredMessages ignored;
  const auto plan = plan_text_edit(first, "SITE.INI", assignments, LineEnds::Lf, ignored);
  ASSERT_TRUE(plan);
  for (const std::string& other : {std::string("BAUDRATE=9601\nSYSTEM_MODE=0\n"), std::string("BAUDRATE=9600\nSYSTEM_MODE=0"),
                                   text + "\n", std::string("X\n") + text}) {
    MemorySource second(other);
    StringSink out;
    MessageList said;
    EXPECT_FALSE(write_text_edit(second, "SITE.INI", *plan, out, said)) << other;
    EXPECT_EQ(said.messages(), unreadable) << other;
  }
  testing::TricklingSource failing_second(text, 5, true);
  StringSink out;
  MessageList said;
  EXPECT_FALSE(write_text_edit(failing_second, "SITE.INI", *plan, out, said));
  EXPECT_EQ(said.messages(), unreadable);
}

// One line of UTF-16 without a mark, ending in half a character: the line
// tells the encoding, so U+FFFD cannot be written in it, and a line after
// half a character would read out of step.
TEST(TextEdit, OneLineOfUtf16CutInHalfACharacterTakesNoLine) {
  for (const bool big_endian : {false, true}) {
    const std::string text = utf16("BAUDRATE=9600 ;", big_endian, false) + "X";
    MessageList messages;
    EXPECT_FALSE(edit_text_form(text, assignments_of({"TERM_NAME=A"}), LineEnds::Lf, messages, "SITE.INI"));
    EXPECT_EQ(messages.messages(), (std::vector<Message>{{MessageId::OddByte, 1, {1}},
                                                          {MessageId::CannotAddLine, 0, {"SITE.INI"}}}));
    EXPECT_EQ(format(messages.messages().back()),
              "Cannot add a line to SITE.INI: it is one line of UTF-16 without a mark, ending in half a character");
    // Its line can still take a value, and the half character in a value
    // goes with it.
    EXPECT_EQ(edited(text, {"BAUDRATE=4800"}), utf16("BAUDRATE=4800 ;", big_endian, false) + "X");
    EXPECT_EQ(edited(utf16("BAUDRATE=9600", big_endian, false) + "X", {"BAUDRATE=4800"}),
              utf16("BAUDRATE=4800", big_endian, false));
  }
}

// A text read as bytes whose byte 26 stands in its first line: a line
// added before it ends that line there, and the shorter line, a zero byte
// in every other position, would make the file read as UTF-16.
TEST(TextEdit, ALineThatWouldMakeTheFileReadAsUtf16IsNotAdded) {
  const std::string text("\0;\0K\0\x1A\nBAUDRATE=1\n", 18);
  MessageList messages;
  EXPECT_FALSE(edit_text_form(text, assignments_of({"BAUDRATE=4800"}), LineEnds::Lf, messages, "SITE.INI"));
  ASSERT_FALSE(messages.messages().empty());
  EXPECT_EQ(messages.messages().back(), (Message{MessageId::CannotEndFirstLine, 0, {"SITE.INI"}}));
  // Where the first line keeps its own end, the line is added as ever.
  EXPECT_EQ(edited(std::string("\0;\0K\n\x1A", 6), {"BAUDRATE=4800"}), std::string("\0;\0K\nBAUDRATE=4800\n\x1A", 20));
  // UTF-16 whose one line is a carriage return: a line added into it would
  // bring a character above U+00FF into the first line, so it gets a line
  // end of its own first.
  EXPECT_EQ(edited(std::string("\0\r", 2), {"TERM_NAME=\xF0\x9F\x8F\x94"}),
            std::string("\0\r\0\n", 4) + utf16("TERM_NAME=\xF0\x9F\x8F\x94\n", true, false));
}

TEST(TextEdit, PlanTellsTheSettingsOfTheEditedText) {
  const std::string text = "TRACK_HZ=5,6,7\nSYSTEM_MODE=1\nNO_AGE=1\nSV_FREQ=1,2\n";
  const std::vector<Assignment> assignments = assignments_of({"TRACK_HZ=1", "SYSTEM_MODE=1", "NO_AGE=0", "SV_FREQ=3"});
  MemorySource source(text);
  MessageList messages;
  const auto plan = plan_text_edit(source, "SITE.INI", assignments, LineEnds::Lf, messages);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->result, compile(text + testing::lines_of(assignments)).record);
  EXPECT_EQ(plan->result.raw(Field::TRACK_HZ, 1), 6U);
  EXPECT_EQ(plan->result.raw(Field::NO_AGE), 0U);
  // The edited text's warnings: tone 1 has no threshold in mode 1.
  EXPECT_EQ(messages.messages(), (std::vector<Message>{{MessageId::EmptyThreshold, 0, {1}}}));
}

// The line with its value (as a plain reading finds it) replaced.
std::string with_value(std::string_view line, std::string_view value) {
  const std::size_t equals = line.find('=');
  std::size_t start = equals + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  std::size_t end = std::min(line.find(';', start), line.size());
  while (end > start &&
         (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' || line[end - 1] == '\n')) {
    --end;
  }
  return std::string(line.substr(0, start)) + std::string(value) + std::string(line.substr(end));
}

std::vector<std::string> lines_with_ends(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

// For generated texts, the edited text compiles as the text with the lines
// KEY=VALUE appended, and differs from it only in lines that set an
// assigned row, each given its value, and in the lines appended.
TEST(TextEdit, EditedTextCompilesAsAppendedLinesAndChangesOnlyThem) {
  std::size_t edited_lines = 0;
  std::size_t appended_lines = 0;
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    testing::TextFormGenerator generator(seed);
    const std::string text = generator.text();
    const std::vector<Assignment> assignments = assignments_of(testing::accepted_arguments(generator));
    const std::string lines = testing::lines_of(assignments);
    const auto result = edit_text_form(text, assignments);
    ASSERT_TRUE(result) << "seed " << seed;
    const std::string appended = text + (text.empty() || text.ends_with('\n') ? "" : "\n") + lines;
    ASSERT_EQ(compile(*result).record, compile(appended).record) << "seed " << seed << "\n"
                                                                 << lines << "text:\n"
                                                                 << text;

    const std::size_t first_line_end = text.find('\n');
    const std::string line_end =
        first_line_end != std::string::npos && first_line_end > 0 && text[first_line_end - 1] == '\r' ? "\r\n" : "\n";
    const std::vector<std::string> before = lines_with_ends(text);
    const std::vector<std::string> after = lines_with_ends(*result);
    ASSERT_GE(after.size(), before.size()) << "seed " << seed;
    std::vector<bool> used(assignments.size(), false);
    for (std::size_t i = 0; i < before.size(); ++i) {
      std::string original = before[i];
      if (i + 1 == before.size() && !original.ends_with('\n') && after.size() > before.size()) original += line_end;
      if (after[i] == original) continue;
      const std::string_view key = std::string_view(original).substr(0, original.find('='));
      const auto found = testing::plain::find(testing::plain::trim_front(testing::plain::trim_back(key)));
      ASSERT_TRUE(found && found->setting) << "seed " << seed << ": line " << i + 1 << " changed:\n" << after[i];
      bool matched = false;
      for (std::size_t k = 0; k < assignments.size() && !matched; ++k) {
        if (used[k] || assignments[k].target != SettingRow{found->setting, found->row}) continue;
        ASSERT_EQ(after[i], with_value(original, assignments[k].value)) << "seed " << seed;
        used[k] = matched = true;
      }
      ASSERT_TRUE(matched) << "seed " << seed << ": line " << i + 1;
      ++edited_lines;
    }
    // A line given the value it held reads as it did.
    const auto edited_alike = [&](const Assignment& assignment) {
      return std::ranges::any_of(before, [&](const std::string& line) {
        const auto found = testing::plain::find(
            testing::plain::trim_front(testing::plain::trim_back(std::string_view(line).substr(0, line.find('=')))));
        return found && found->setting && SettingRow{found->setting, found->row} == assignment.target &&
               line.find('=') != std::string::npos && with_value(line, assignment.value) == line;
      });
    };
    std::size_t next = before.size();
    for (std::size_t k = 0; k < assignments.size(); ++k) {
      if (used[k]) continue;
      const std::string appended_line =
          key_of(*assignments[k].target.setting, assignments[k].target.row) + "=" + assignments[k].value + line_end;
      if ((next == after.size() || after[next] != appended_line) && edited_alike(assignments[k])) continue;
      ASSERT_LT(next, after.size()) << "seed " << seed;
      EXPECT_EQ(after[next], key_of(*assignments[k].target.setting, assignments[k].target.row) + "=" +
                                 assignments[k].value + line_end)
          << "seed " << seed;
      ++next;
      ++appended_lines;
    }
    ASSERT_EQ(next, after.size()) << "seed " << seed;
  }
  // Both ways are taken, often.
  EXPECT_GT(edited_lines, 500U);
  EXPECT_GT(appended_lines, 500U);
}

// The generator's text with each byte that is not part of its "\xC3\xA4"
// made a "?", so that the text is UTF-8 and means the same in UTF-16.
std::string as_utf8(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xC3\xA4") == 0) {
      ++i;
    } else if (static_cast<unsigned char>(text[i]) >= 0x80) {
      text[i] = '?';
    }
  }
  return text;
}

// The same edits in every encoding the reader takes.
TEST(TextEdit, GeneratedTextsEditAlikeInEveryEncoding) {
  for (std::uint32_t seed = 1; seed <= 500; ++seed) {
    testing::TextFormGenerator generator(seed);
    // A first line that tells UTF-16 without a mark.
    const std::string text = "; Sonvelo\n" + as_utf8(generator.text());
    const std::vector<Assignment> assignments = assignments_of(testing::accepted_arguments(generator));
    const auto plain_edit = edit_text_form(text, assignments);
    ASSERT_TRUE(plain_edit);
    EXPECT_EQ(edit_text_form("\xEF\xBB\xBF" + text, assignments), "\xEF\xBB\xBF" + *plain_edit) << "seed " << seed;
    for (const Utf16Form& form : kUtf16Forms) {
      EXPECT_EQ(edit_text_form(utf16(text, form.big_endian, form.mark), assignments),
                utf16(*plain_edit, form.big_endian, form.mark))
          << form.what << ", seed " << seed;
    }
  }
}

}  // namespace
}  // namespace sysconv
