// The edit of a document, as --set and the editor make it: each row holds
// exactly the value assigned and nothing else changes; in a text form the
// line that says the value where it stands, every other byte kept in the
// file's encoding and line ends; in a SYSTEM.DAT only the row's bytes.
#include "document/edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/container.hpp"
#include "support/assignments.hpp"
#include "support/text_compiler.hpp"
#include "support/text_generator.hpp"
#include "support/trickling_source.hpp"
#include "support/utf16.hpp"
#include "document/check.hpp"
#include "text/long_line.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

using testing::assignments_of;
using testing::compile;
using testing::utf16;

std::string edited(std::string_view text, const std::vector<std::string>& arguments,
                   LineEnds without_line_ends = LineEnds::Lf) {
  MessageList messages;
  const auto result = edit_document(Form::Text, text, assignments_of(arguments), without_line_ends, messages, "SITE.INI");
  EXPECT_TRUE(result.has_value()) << text << (messages.empty() ? "" : format(messages.messages().back()));
  return result.value_or("");
}

// A text, the assignments made of it and the text they give.
struct EditCase {
  const char* what;
  std::string text;
  std::vector<std::string> arguments;
  std::string edited;
};

// The refusal of an edit, as it is formatted.
std::string refusal(Form form, std::string_view bytes, const std::vector<std::string>& arguments) {
  MessageList messages;
  EXPECT_FALSE(edit_document(form, bytes, assignments_of(arguments), LineEnds::Lf, messages, "SITE.INI"));
  return messages.empty() ? "" : format(messages.messages().back());
}

TEST(Edit, TheLastLineThatSetsTheRowTakesItsWholeValue) {
  const EditCase cases[] = {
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
      {"a row spelt its own way, its other entries written out",
       "threshold 3 = 5,6 ; x\n",
       {"Threshold3=1,2"},
       "threshold 3 = 1,2,0,0,0,0,0,0,0,0,0,0 ; x\n"},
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
       {"Threshold2=7", "baselevel2=-6,-5,-5,-5,-5,-5,-5,-5,-5,-5", "THRESHOLD1=8"},
       "Threshold1=8,0,0,0,0,0,0,0,0,0,0,0\nBASELEVEL2=-6,-5,-5,-5,-5,-5,-5,-5,-5,-5\n"
       "Threshold2=7,0,0,0,0,0,0,0,0,0,0,0\n"},
      {"a zero-ended list set whole by any line", "SV_FREQ=1,2,3 ; tones\n", {"SV_FREQ=4"}, "SV_FREQ=4 ; tones\n"},
      {"a list given fewer entries than it has: the others as they were",
       "VOLUME=-5,-5,-5\n",
       {"VOLUME=-10"},
       "VOLUME=-10,-5,-5\n"},
      {"a value in the form the canonical text writes",
       "PRINTER=PC\nSTART_COLOR=red\nDIRECTION=0\nBAUDRATE=1\n",
       {"printer=gebe", "START_COLOR=Blue", "DIRECTION=vertical", "BAUDRATE=+0038400"},
       "PRINTER=GEBE\nSTART_COLOR=blue\nDIRECTION=1\nBAUDRATE=38400\n"},
      {"the UTF-8 mark kept",
       "\xEF\xBB\xBF"
       "BAUDRATE=9600\n",
       {"BAUDRATE=4800"},
       "\xEF\xBB\xBF"
       "BAUDRATE=4800\n"},
      {"a line of the key without a value, where no line sets it, gets the value",
       "TRACK_COLOR=\r\nBAUDRATE =  ; fast\r\n",
       {"TRACK_COLOR=magenta", "BAUDRATE=9600"},
       "TRACK_COLOR=magenta\r\nBAUDRATE =9600  ; fast\r\n"},
      {"a line that sets the row goes before one without a value",
       "BAUDRATE=\nBAUDRATE=1200\nBAUDRATE=\n",
       {"BAUDRATE=9600"},
       "BAUDRATE=\nBAUDRATE=9600\nBAUDRATE=\n"},
      {"a line without a value that ends the text", "SYSTEM_MODE=0\nTRACK_COLOR=", {"TRACK_COLOR=red"},
       "SYSTEM_MODE=0\nTRACK_COLOR=red"},
      {"blank lines around the line kept", "\n \r\n\tBAUDRATE=9600\n\n\t\n", {"BAUDRATE=4800"},
       "\n \r\n\tBAUDRATE=4800\n\n\t\n"},
      {"a last line of carriage returns and blanks after the line kept", "BAUDRATE=9600\r\n\r \r", {"BAUDRATE=4800"},
       "BAUDRATE=4800\r\n\r \r"},
      {"a last line without a line end and carriage returns after its value", "BAUDRATE=9600\r\r",
       {"BAUDRATE=4800"}, "BAUDRATE=4800\r\r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited(c.text, c.arguments), c.edited) << c.what;
  }
}

TEST(Edit, ARowThatNoLineSetsGetsALineAtTheEnd) {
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
      {"a last line of blanks gets its line end", "SYSTEM_MODE=0\n \t", {"BAUDRATE=9600"}, LineEnds::Lf,
       "SYSTEM_MODE=0\n \t\nBAUDRATE=9600\n"},
      {"a last line of carriage returns alone needs none", "SYSTEM_MODE=0\r\n\r\r", {"BAUDRATE=9600"},
       LineEnds::Lf, "SYSTEM_MODE=0\r\n\r\rBAUDRATE=9600\r\n"},
      {"blank lines only", "\n\n", {"BAUDRATE=9600"}, LineEnds::CrLf, "\n\nBAUDRATE=9600\n"},
      {"the key as the canonical text spells it, the value whole",
       "; x\n",
       {"threshold 3=1,2", "prot_freq2=4"},
       LineEnds::Lf,
       "; x\nThreshold3=1,2,0,0,0,0,0,0,0,0,0,0\nPROT_FREQ2=4\n"},
      {"lines that do not set the row",
       "; BAUDRATE=1\nBAUDRATE ; =2\nBAUDRATE1=3\n",
       {"BAUDRATE=9600"},
       LineEnds::Lf,
       "; BAUDRATE=1\nBAUDRATE ; =2\nBAUDRATE1=3\nBAUDRATE=9600\n"},
      {"a row that does not exist is no line of another row",
       "Threshold11=1\nThreshold 1x=2\n",
       {"Threshold1=5"},
       LineEnds::Lf,
       "Threshold11=1\nThreshold 1x=5,0,0,0,0,0,0,0,0,0,0,0\n"},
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
      {"in the order of the canonical text, whatever the order given",
       "BRIGHTNESS=30\n",
       {"TERM_NAME=A", "BRIGHTNESS=40", "BAUDRATE=9600"},
       LineEnds::Lf,
       "BRIGHTNESS=40\nBAUDRATE=9600\nTERM_NAME=A\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited(c.text, c.arguments, c.without_line_ends), c.edited) << c.what;
  }
}

// Where the last line alone does not give the value, or would leave the
// lines of its row saying otherwise, every line of the row gets it, so
// that they agree: the lines of a flag that lines move one way only, a
// row given twice. A NO_AGE line read before SYSTEM_MODE=1 stays as it
// is, comment and all, and a line after it gives the value; no line moves.
TEST(Edit, WhatTheLastLineCannotSayOtherLinesSay) {
  const EditCase cases[] = {
      {"a flag that only a 1 moves, set back", "LOOP=1 ; loop\n", {"LOOP=0"}, "LOOP=0 ; loop\n"},
      {"a flag cleared by two lines, set", "BAD_PAPER=0\nBRIGHTNESS=9\nBAD_PAPER=0\n", {"BAD_PAPER=1"},
       "BAD_PAPER=1\nBRIGHTNESS=9\nBAD_PAPER=1\n"},
      {"a flag set by an earlier line, cleared",
       "WITH_LOGO=1\nWITH_LOGO=0\n",
       {"WITH_LOGO=0"},
       "WITH_LOGO=0\nWITH_LOGO=0\n"},
      {"a row given twice alike", "BAUDRATE=9600\nBAUDRATE=9600\n", {"BAUDRATE=57600"},
       "BAUDRATE=57600\nBAUDRATE=57600\n"},
      {"a list given twice alike", "SV_FREQ=1,2,3\nBRIGHTNESS=9\nSV_FREQ=1,2,3 ; tones\n", {"SV_FREQ=4,5"},
       "SV_FREQ=4,5\nBRIGHTNESS=9\nSV_FREQ=4,5 ; tones\n"},
      {"a row given twice otherwise", "BAUDRATE=4800\nBAUDRATE=9600\n", {"BAUDRATE=57600"},
       "BAUDRATE=4800\nBAUDRATE=57600\n"},
      {"an earlier line that sets nothing stays", "PRINTER=9600 baud\nprinter=gebe\n", {"PRINTER=citizen"},
       "PRINTER=9600 baud\nprinter=CITIZEN\n"},
      {"a last line without a line end gets one before the lines after it",
       "BAUDRATE=4800\nNO_AGE=1",
       {"SYSTEM_MODE=1", "NO_AGE=2"},
       "BAUDRATE=4800\nNO_AGE=1\nSYSTEM_MODE=1\nNO_AGE=2\n"},
      {"the same after blank lines, with carriage returns after it",
       "\r\n \t\r\nNO_AGE=1\r\r",
       {"SYSTEM_MODE=1", "NO_AGE=2"},
       "\r\n \t\r\nNO_AGE=1\r\r\r\nSYSTEM_MODE=1\r\nNO_AGE=2\r\n"},
      {"NO_AGE read before SYSTEM_MODE=1 keeps its line and comment",
       "NO_AGE=1 ; set at the site visit 2024-03, keep\nSYSTEM_MODE=1\n",
       {"NO_AGE=0"},
       "NO_AGE=1 ; set at the site visit 2024-03, keep\nSYSTEM_MODE=1\nNO_AGE=0\n"},
      {"a NO_AGE line before SYSTEM_MODE=1 and one after",
       "NO_AGE=0\nSYSTEM_MODE=1\nNO_AGE=1\n",
       {"NO_AGE=0"},
       "NO_AGE=0\nSYSTEM_MODE=1\nNO_AGE=0\n"},
      {"SYSTEM_MODE and NO_AGE together",
       "SYSTEM_MODE=0\nNO_AGE=1\n",
       {"NO_AGE=0", "SYSTEM_MODE=1"},
       "SYSTEM_MODE=1\nNO_AGE=0\n"},
      {"a NO_AGE line the SYSTEM_MODE line now counts", "SYSTEM_MODE=0\nNO_AGE=1\n", {"SYSTEM_MODE=1"},
       "SYSTEM_MODE=1\nNO_AGE=1\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited(c.text, c.arguments), c.edited) << c.what;
  }
}

// Where the file already holds a value, nothing changes: the same bytes.
TEST(Edit, AValueTheRowHoldsChangesNothing) {
  const std::string text = "BAUDRATE=0115200 ; typed so\nLOOP=0\nPRINTER=gebe\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"BAUDRATE=115200"}, {"LOOP=0"}, {"PRINTER=GEBE", "BRIGHTNESS=30"}}) {
    MemorySource source(text);
    IgnoredMessages ignored;
    const DocumentEdit edit =
        DocumentEdit::plan(Form::Text, source, "SITE.INI", assignments_of(arguments), LineEnds::Lf, ignored);
    EXPECT_EQ(edit.status(), EditStatus::Unchanged) << arguments.front();
    EXPECT_TRUE(edit.changes().empty());
  }
}

TEST(Edit, ARefusalNamesTheFileAndWhatWouldBecomeOfTheValue) {
  const struct {
    std::string text;
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {"SYSTEM_MODE=0\n", {"NO_AGE=0"}, "sysconv: SITE.INI: NO_AGE=0 would read back as 1, so the file is left as it was"},
      {"SYSTEM_MODE=1\nNO_AGE=0\n",
       {"SYSTEM_MODE=0"},
       "sysconv: SITE.INI: SYSTEM_MODE=0 would also change NO_AGE to 1, so the file is left as it was"},
      {"ATTENUATION=50,50,50\n",
       {"BASELEVEL1=-40,-50,-50,-50,-50,-50,-50,-50,-50,-50"},
       "sysconv: SITE.INI: BASELEVEL1=-40,-50,-50,-50,-50,-50,-50,-50,-50,-50 would also change ATTENUATION to 40,50,50, "
       "so the file is left as it was"},
      {"; x\n", {"ATTENUATION=60"}, "sysconv: SITE.INI: ATTENUATION=60 would read back as 50,50,50, so the file is left as it was"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(Form::Text, c.text, c.arguments), c.said) << c.text;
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

TEST(Edit, Utf16StaysUtf16) {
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
// U+0001 to U+00FF. A value beyond it could only go to a line of its own,
// which the first line's value would be given again by: refused, naming
// the line --check would then report.
TEST(Edit, FirstLineStillTellsUtf16WithoutAMark) {
  const auto refused = [](const std::string& text, const std::vector<std::string>& arguments) {
    MessageList messages;
    EXPECT_FALSE(edit_document(Form::Text, text, assignments_of(arguments), LineEnds::Lf, messages, "SITE.INI"));
    return messages.messages();
  };
  for (const bool big_endian : {false, true}) {
    const std::string text = utf16("TERM_NAME=Site\nBAUDRATE=9600\n", big_endian, false);
    EXPECT_EQ(edited(text, {"TERM_NAME=Gen\xC3\xA8ve"}),
              utf16("TERM_NAME=Gen\xC3\xA8ve\nBAUDRATE=9600\n", big_endian, false));
    // U+00FF is the last character it may hold, U+0100 the first it may not.
    EXPECT_EQ(edited(text, {"TERM_NAME=\xC3\xBF"}), utf16("TERM_NAME=\xC3\xBF\nBAUDRATE=9600\n", big_endian, false));
    EXPECT_EQ(refused(text, {"TERM_NAME=\xC4\x8C" "esk\xC3\xBD"}),
              (std::vector<Message>{{MessageId::SetFindsMore, 0, {"SITE.INI", "TERM_NAME", "\xC4\x8C" "esk\xC3\xBD", 3}}}));
    EXPECT_EQ(refused(text, {"TERM_NAME=Gen\xC3\xA8ve \xF0\x9F\x8F\x94", "BAUDRATE=4800 "}),
              (std::vector<Message>{
                  {MessageId::SetFindsMore, 0, {"SITE.INI", "TERM_NAME", "Gen\xC3\xA8ve \xF0\x9F\x8F\x94", 3}}}));
    // A first line longer than the bytes that tell the encoding: a shorter
    // value would draw its later characters, U+0100 among them, in.
    const std::string long_line = utf16("TERM_NAME=" + std::string(3000, 'x') + " ; ", big_endian, false) +
                                  utf16("\xC4\x80\nBAUDRATE=9600\n", big_endian, false);
    EXPECT_EQ(refused(long_line, {"TERM_NAME=Hall"}),
              (std::vector<Message>{{MessageId::SetFindsMore, 0, {"SITE.INI", "TERM_NAME", "Hall", 3}}}));
    // A row whose first line does not tell the encoding takes the value.
    EXPECT_EQ(edited(text, {"BAUDRATE=4800"}), utf16("TERM_NAME=Site\nBAUDRATE=4800\n", big_endian, false));
  }
}

TEST(Edit, BrokenUtf16KeepsItsBytes) {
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
  // A value that holds it and changes, with a line added after it.
  EXPECT_EQ(edited(text, {"TERM_NAME=cd", "BRIGHTNESS=50"}),
            utf16("; x\nTERM_NAME=cd\nBRIGHTNESS=50\n", false, false));
  EXPECT_EQ(edited(utf16("; x\nTERM_NAME=", false, false) + "X", {"TERM_NAME=cd", "BRIGHTNESS=50"}),
            utf16("; x\nTERM_NAME=cd\nBRIGHTNESS=50\n", false, false));
  text = utf16("; x\nTERM_NAME=ab ;", false, false) + "X";
  EXPECT_EQ(edited(text, {"TERM_NAME=cd"}), utf16("; x\nTERM_NAME=cd ;", false, false) + "X");
}

// Every pass reads in pieces of any size: characters, line ends and the
// encoding's first bytes split between reads.
TEST(Edit, ReadsInPiecesAsWhole) {
  const std::string text = "; Sonvelo\r\nTERM_NAME = Z\xC3\xBCrich ; name\r\nBAUDRATE=9600\r\nTRACK_HZ=1,2\x1Atail";
  const std::vector<Assignment> assignments =
      assignments_of({"TERM_NAME=Gen\xC3\xA8ve", "PRINTER=SEIKO", "BAUDRATE=4800"});
  for (const std::string& file : {text, utf16(text, false, true), utf16(text, true, false)}) {
    IgnoredMessages ignored;
    const auto whole = edit_document(Form::Text, file, assignments, LineEnds::Lf, ignored);
    ASSERT_TRUE(whole);
    for (std::size_t step = 1; step <= 7; ++step) {
      testing::TricklingSource source(file, step, false);
      const DocumentEdit edit = DocumentEdit::plan(Form::Text, source, "SITE.INI", assignments, LineEnds::Lf, ignored);
      ASSERT_EQ(edit.status(), EditStatus::Changes) << step;
      StringSink out;
      ASSERT_TRUE(edit.write(source, "SITE.INI", out, ignored)) << step;
      EXPECT_EQ(out.data(), *whole) << "step " << step;
    }
  }
}

TEST(Edit, AFileThatFailsOrChangesBetweenThePassesIsNotEdited) {
  const std::vector<Assignment> assignments = assignments_of({"BAUDRATE=4800"});
  const std::string text = "BAUDRATE=9600\nSYSTEM_MODE=0\n";
  const std::vector<Message> unreadable = {{MessageId::SourceRead, 0, {"SITE.INI"}}};
  {
    MessageList messages;
    testing::TricklingSource failing(text, 5, true);
    EXPECT_EQ(DocumentEdit::plan(Form::Text, failing, "SITE.INI", assignments, LineEnds::Lf, messages).status(),
              EditStatus::Unreadable);
    EXPECT_EQ(messages.messages(), unreadable);
  }
  // A source whose bytes change once the edit is planned: after the look
  // at its first bytes and the reading back of the plan.
  class Changing final : public ByteSource {
   public:
    Changing(std::string first, std::string then) : first_(std::move(first)), then_(std::move(then)) {}
    std::optional<std::size_t> read(std::span<char> buffer) override { return source_->read(buffer); }
    bool rewind() override {
      if (++rewinds_ >= 3) source_.emplace(then_);
      return source_->rewind();
    }

   private:
    std::string first_;
    std::string then_;
    std::optional<MemorySource> source_{std::in_place, first_};
    int rewinds_ = 0;
  };
  for (const std::string& other : {std::string("BAUDRATE=9601\nSYSTEM_MODE=0\n"),
                                   std::string("BAUDRATE=9600\nSYSTEM_MODE=0"), text + "\n", std::string("X\n") + text}) {
    Changing source(text, other);
    IgnoredMessages ignored;
    const DocumentEdit edit = DocumentEdit::plan(Form::Text, source, "SITE.INI", assignments, LineEnds::Lf, ignored);
    ASSERT_EQ(edit.status(), EditStatus::Changes);
    StringSink out;
    MessageList said;
    EXPECT_FALSE(edit.write(source, "SITE.INI", out, said)) << other;
    EXPECT_EQ(said.messages(), unreadable) << other;
  }
}

// One line of UTF-16 without a mark, ending in half a character: the line
// tells the encoding, so U+FFFD cannot be written in it, and a line after
// half a character would read out of step.
TEST(Edit, OneLineOfUtf16CutInHalfACharacterTakesNoLine) {
  for (const bool big_endian : {false, true}) {
    const std::string text = utf16("BAUDRATE=9600 ;", big_endian, false) + "X";
    MessageList messages;
    EXPECT_FALSE(edit_document(Form::Text, text, assignments_of({"TERM_NAME=A"}), LineEnds::Lf, messages, "SITE.INI"));
    EXPECT_EQ(messages.messages(), (std::vector<Message>{{MessageId::OddByte, 1, {1}},
                                                          {MessageId::CannotAddLine, 0, {"SITE.INI"}}}));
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
TEST(Edit, ALineThatWouldMakeTheFileReadAsUtf16IsNotAdded) {
  const std::string text("\0;\0K\0\x1A\nBAUDRATE=1\n", 18);
  MessageList messages;
  EXPECT_FALSE(edit_document(Form::Text, text, assignments_of({"BRIGHTNESS=40"}), LineEnds::Lf, messages, "SITE.INI"));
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

// A SYSTEM.DAT of `size` bytes whose header fits it, from elsewhere: its
// record bytes are those of `record`, and the bytes past the record count up.
std::string system_dat(const Record& record, std::size_t size) {
  StringSink file;
  write_container(file, record);
  std::string bytes = file.take();
  bytes.resize(std::max(size, kHeaderSize));
  for (std::size_t i = kContainerSize; i < size; ++i) bytes[i] = static_cast<char>(i);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * k));
  };
  put(4, static_cast<std::uint32_t>(size - 8));
  put(12, static_cast<std::uint32_t>(size - 16));
  return bytes;
}

// The offsets of the bytes that differ.
std::vector<std::size_t> bytes_that_differ(std::string_view a, std::string_view b) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) offsets.push_back(i);
  }
  return offsets;
}

TEST(Edit, ASystemDatChangesOnlyTheBytesOfTheRowsAssigned) {
  // BAUDRATE is record bytes 312 to 315, file bytes 328 to 331: 115200 is
  // 00 C2 01 00, 38400 00 96 00 00.
  Record from_elsewhere;
  from_elsewhere.store(Field::ATTENUATION, 0, 60);  // more than its base levels let a text say
  from_elsewhere.store(Field::NO_AGE, 0);           // in mode 0
  from_elsewhere.store(Field::PRINTER, 7);          // shown as GEBE
  for (const std::size_t size : {kContainerSize, std::size_t{1000}}) {
    const std::string file = system_dat(from_elsewhere, size);
    MessageList messages;
    const auto result = edit_document(Form::Binary, file, assignments_of({"BAUDRATE=38400"}), LineEnds::Lf, messages);
    ASSERT_TRUE(result) << size;
    EXPECT_EQ(result->size(), size);
    EXPECT_EQ(bytes_that_differ(file, *result), (std::vector<std::size_t>{329, 330})) << size;
    EXPECT_TRUE(messages.empty());
  }
  // SV_FREQ brings TONE_COUNT, record byte 4, with it.
  const std::string file = system_dat(Record(), kContainerSize);
  const auto tones = edit_document(Form::Binary, file, assignments_of({"SV_FREQ=3,4"}), LineEnds::Lf);
  ASSERT_TRUE(tones);
  EXPECT_EQ(static_cast<unsigned char>((*tones)[16 + 4]), 2);
  // A short one is made whole where the row lies past its end: 100 bytes
  // hold the record's first 84.
  const std::string short_file = system_dat(Record(), 100);
  const auto whole = edit_document(Form::Binary, short_file, assignments_of({"BAUDRATE=38400"}), LineEnds::Lf);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), kContainerSize);
  EXPECT_EQ(whole->substr(0, 16), std::string("QVR \x88\x03\0\0SYS \x80\x03\0\0", 16));
  const auto in_place = edit_document(Form::Binary, short_file, assignments_of({"BRIGHTNESS=40"}), LineEnds::Lf);
  ASSERT_TRUE(in_place);
  EXPECT_EQ(bytes_that_differ(short_file, *in_place), (std::vector<std::size_t>{16 + 5}));
}

TEST(Edit, ASystemDatIsRefusedWhereItsRecordWouldSettleOtherwise) {
  Record mode_one;
  mode_one.store(Field::SYSTEM_MODE, 1);
  mode_one.store(Field::NO_AGE, 0);
  EXPECT_EQ(refusal(Form::Binary, system_dat(mode_one, kContainerSize), {"SYSTEM_MODE=0"}),
            "sysconv: SITE.INI: SYSTEM_MODE=0 would also change NO_AGE to 1, so the file is left as it was");
  EXPECT_EQ(refusal(Form::Binary, system_dat(Record(), kContainerSize), {"NO_AGE=0"}),
            "sysconv: SITE.INI: NO_AGE=0 would read back as 1, so the file is left as it was");
  EXPECT_EQ(refusal(Form::Binary, system_dat(Record(), kContainerSize), {"ATTENUATION=60"}),
            "sysconv: SITE.INI: ATTENUATION=60 would read back as 50,50,50, so the file is left as it was");
}

// The edit itself refuses what --set refuses of a value, whoever made the
// assignment: a front end that builds its own (the editor) cannot store a
// tab, a ";", bytes that are not UTF-8 or an empty value in either form.
TEST(Edit, RefusesTheValuesSetRefusesHoweverTheAssignmentWasMade) {
  const Setting& name = setting_of(Field::TERM_NAME);
  const std::string text = "TERM_NAME=SITE A\n";
  const struct {
    std::string value;
    std::string refusal;
  } cases[] = {
      {"Praxis\tNord",
       "sysconv: --set TERM_NAME=Praxis\\x09Nord: a value cannot hold control characters, line separators, bidirectional controls, ';' or bytes that are not UTF-8"},
      {"A;B", "sysconv: --set TERM_NAME=A;B: a value cannot hold control characters, line separators, bidirectional controls, ';' or bytes that are not UTF-8"},
      {"Z\xFCrich",
       "sysconv: --set TERM_NAME=Z\xFCrich: a value cannot hold control characters, line separators, bidirectional controls, ';' or bytes that are not UTF-8"},
      {"", "sysconv: --set TERM_NAME= gives no value: write KEY=VALUE"},
  };
  for (const auto& c : cases) {
    const std::vector<Assignment> made{{{&name, 0}, "TERM_NAME", c.value}};
    for (const auto& [form, bytes] : {std::pair{Form::Text, text}, std::pair{Form::Binary, system_dat(compile(text).record, kContainerSize)}}) {
      MessageList messages;
      EXPECT_FALSE(edit_document(form, bytes, made, LineEnds::Lf, messages, "SITE.INI")) << c.value;
      ASSERT_FALSE(messages.empty()) << c.value;
      EXPECT_EQ(format(messages.messages().back()), c.refusal);
    }
  }
}

// For generated texts and assignments: the result holds exactly the values
// assigned and every other setting as before, and editing it again with
// the same assignments changes nothing; or the refusal says why.
TEST(Edit, GeneratedEditsHoldTheirValuesAndChangeNothingElse) {
  std::size_t edits = 0;
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    testing::TextFormGenerator generator(seed);
    const std::string text = generator.text();
    const std::vector<Assignment> assignments = assignments_of(testing::accepted_arguments(generator));
    MessageList messages;
    const auto result = edit_document(Form::Text, text, assignments, LineEnds::Lf, messages);
    if (!result) {
      ASSERT_FALSE(messages.empty()) << "seed " << seed;
      const MessageId id = messages.messages().back().id;
      ASSERT_TRUE(id == MessageId::SetReadsBackOtherwise || id == MessageId::SetChangesAnother ||
                  id == MessageId::SetFindsMore)
          << "seed " << seed;
      continue;
    }
    ++edits;
    Record expected = compile(text).record;
    for (const Assignment& assignment : assignments) {
      ValueScan scan;
      const Setting& setting = *assignment.target.setting;
      ASSERT_FALSE(assign(setting, assignment.target.row, scan_whole(scan, setting, assignment.value), expected));
      if (setting.field == Field::SV_FREQ) {
        expected.store(Field::TONE_COUNT, static_cast<std::uint32_t>(expected.list_length(Field::SV_FREQ)));
      }
    }
    ASSERT_EQ(compile(*result).record, expected) << "seed " << seed << "\n" << testing::lines_of(assignments) << text;
    ASSERT_EQ(edit_document(Form::Text, *result, assignments, LineEnds::Lf), *result) << "seed " << seed;
  }
  EXPECT_GT(edits, 2000U);
}

// After any edit the check finds nothing it did not find before: no line
// moves, so each line keeps its number, and where several lines set a row
// the edit leaves them agreeing. What the completion warns of the new
// settings (mode 1 without thresholds, tones without weights) the edit says
// itself. The texts are generated with the rows assigned given again, as
// they stand or with the value they hold, and with NO_AGE lines before a
// SYSTEM_MODE=1, so that rows of several lines are common.
TEST(Edit, AnEditAddsNoFinding) {
  std::size_t edits = 0;
  std::size_t refused = 0;
  std::size_t refused_for_findings = 0;
  for (const std::uint32_t first : {1U, 1000001U}) {
    for (std::uint32_t seed = first; seed < first + 4000; ++seed) {
      testing::TextFormGenerator generator(seed);
      const std::vector<Assignment> assignments = assignments_of(testing::accepted_arguments(generator));
      const std::string generated = generator.text();
      std::vector<std::string> lines;
      for (std::size_t at = 0; at < generated.size();) {
        const std::size_t end = std::min(generated.find('\n', at), generated.size());
        lines.push_back(generated.substr(at, end - at));
        at = end + 1;
      }
      const Record read = compile(generated).record;
      for (const Assignment& assignment : assignments) {
        const std::string key = key_of(*assignment.target.setting, assignment.target.row);
        IgnoredMessages ignored;
        std::string held;
        append_value(*assignment.target.setting, assignment.target.row, read, held, ignored);
        for (int copies = generator.pick(0, 3); copies > 0; --copies) {
          const std::string value = generator.chance(50) ? held : generator.value_for(*assignment.target.setting);
          const std::string line = key + "=" + value;
          lines.insert(lines.begin() + generator.pick(0, static_cast<int>(lines.size())), line);
        }
      }
      if (generator.chance(20)) lines.insert(lines.begin(), "NO_AGE=" + std::to_string(generator.pick(0, 2)));
      if (generator.chance(20)) lines.push_back("NO_AGE=" + std::to_string(generator.pick(0, 2)));
      std::string text;
      for (const std::string& line : lines) text += line + "\n";

      MessageList said;
      const auto result = edit_document(Form::Text, text, assignments, LineEnds::Lf, said);
      if (!result) {
        ASSERT_FALSE(said.empty()) << "seed " << seed;
        const MessageId id = said.messages().back().id;
        ASSERT_TRUE(id == MessageId::SetReadsBackOtherwise || id == MessageId::SetChangesAnother ||
                    id == MessageId::SetFindsMore)
            << "seed " << seed << ": " << format(said.messages().back()) << "\n" << testing::lines_of(assignments) << text;
        ++refused;
        if (id == MessageId::SetFindsMore) ++refused_for_findings;
        continue;
      }
      ++edits;
      const std::vector<Finding> before = check_text_form(text);
      for (const Finding& finding : check_text_form(*result)) {
        const bool found_before = std::find(before.begin(), before.end(), finding) != before.end();
        const bool said_by_the_edit = finding.message.line == 0 &&
            std::find(said.messages().begin(), said.messages().end(), finding.message) != said.messages().end();
        ASSERT_TRUE(found_before || said_by_the_edit)
            << "seed " << seed << ": " << format(finding.message) << "\n"
            << testing::lines_of(assignments) << "before:\n" << text << "after:\n" << *result;
      }
    }
  }
  EXPECT_GT(edits, 6000U);
  EXPECT_LT(refused, 1000U);
  // Where no way keeps the lines saying what they said: few, and only in
  // texts whose lines already contradict each other.
  EXPECT_LT(refused_for_findings, 80U);
}

// The same assignments on a text and on the SYSTEM.DAT it compiles to:
// where both forms take them, the two documents hold the same settings. A
// form may refuse what the other takes only because of what else it
// holds: a text's lines whose values the completion hid (a NO_AGE line
// before SYSTEM_MODE=0) come to count, or would say more to a check, and a
// record has no lines to give.
TEST(Edit, ATextAndItsSystemDatEditAlike) {
  std::size_t both = 0;
  const auto refused_for_what_else_it_holds = [](const MessageList& messages) {
    const MessageId id = messages.messages().back().id;
    return id == MessageId::SetReadsBackOtherwise || id == MessageId::SetChangesAnother ||
           id == MessageId::SetFindsMore;
  };
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    testing::TextFormGenerator generator(seed);
    const std::string text = generator.text();
    const std::vector<Assignment> assignments = assignments_of(testing::accepted_arguments(generator));
    const std::string dat = system_dat(compile(text).record, kContainerSize);
    MessageList text_said;
    MessageList dat_said;
    const auto edited_text = edit_document(Form::Text, text, assignments, LineEnds::Lf, text_said);
    const auto edited_dat = edit_document(Form::Binary, dat, assignments, LineEnds::Lf, dat_said);
    if (!edited_text || !edited_dat) {
      if (!edited_text) {
        ASSERT_TRUE(refused_for_what_else_it_holds(text_said)) << "seed " << seed;
      }
      if (!edited_dat) {
        ASSERT_TRUE(refused_for_what_else_it_holds(dat_said)) << "seed " << seed;
      }
      continue;
    }
    ++both;
    Record from_dat;
    IgnoredMessages ignored;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(edited_dat->data()), edited_dat->size());
    ASSERT_EQ(read_container(bytes, edited_dat->size(), from_dat, ignored), ContainerVerdict::Accepted);
    ASSERT_EQ(compile(*edited_text).record, from_dat) << "seed " << seed << "\n" << testing::lines_of(assignments) << text;
  }
  EXPECT_GT(both, 2000U);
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
TEST(Edit, GeneratedTextsEditAlikeInEveryEncoding) {
  for (std::uint32_t seed = 1; seed <= 500; ++seed) {
    testing::TextFormGenerator generator(seed);
    // A first line that tells UTF-16 without a mark.
    const std::string text = "; Sonvelo\n" + as_utf8(generator.text());
    const std::vector<Assignment> assignments = assignments_of(testing::accepted_arguments(generator));
    IgnoredMessages ignored;
    const auto plain_edit = edit_document(Form::Text, text, assignments, LineEnds::Lf, ignored);
    if (!plain_edit) continue;
    EXPECT_EQ(edit_document(Form::Text, "\xEF\xBB\xBF" + text, assignments, LineEnds::Lf, ignored),
              "\xEF\xBB\xBF" + *plain_edit)
        << "seed " << seed;
    for (const Utf16Form& form : kUtf16Forms) {
      EXPECT_EQ(edit_document(Form::Text, utf16(text, form.big_endian, form.mark), assignments, LineEnds::Lf, ignored),
                utf16(*plain_edit, form.big_endian, form.mark))
          << form.what << ", seed " << seed;
    }
  }
}

}  // namespace
}  // namespace sysconv
