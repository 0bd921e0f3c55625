// The canonical text of records with values in every form.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/record.hpp"
#include "support/messages.hpp"
#include "support/source_tree.hpp"
#include "support/text_compiler.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

// Checks the text that text_form_of writes for a Record, mostly by changing a few fields of a
// default record and looking at the lines that result. text_of runs the writer with a fresh
// message sink, and line_starting picks a line by its beginning, so a test can compare a key's
// value, tabs and trailing comment. The expected lines are spelled out here, so a change to the
// writer's layout, defaults or comments has to be made here too. One test also compiles the text
// again to see what a reader gets back.
std::string text_of(const Record& record, std::vector<Message>* messages = nullptr) {
  MessageList sink;
  std::string text = text_form_of(record, sink);
  // Replaces what the caller's vector held. Without a vector the messages are dropped, so a test
  // that cares about them must pass one.
  if (messages) *messages = sink.messages();
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line feed, so sizes do not count it. Blank lines stay as empty strings, and
  // the final line feed adds no extra one.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The one line that begins with `start`; empty when there is none.
std::string line_starting(const std::string& text, const std::string& start) {
  std::string found;
  for (const auto& line : lines_of(text)) {
    // With position 0, rfind tests the beginning alone. Pass the key with its '=': "Weight" would
    // find Weighted= as well as Weight=.
    if (line.rfind(start, 0) == 0) {
      // A second match fails the test but does not end it; the later line is then returned.
      EXPECT_EQ(found, "") << "two lines begin with " << start;
      found = line;
    }
  }
  return found;
}

TEST(Writer, DefaultsGiveTheBundledExample) {
  // Opened as binary so that line ends are compared byte for byte. If the file cannot be opened,
  // example stays empty and the comparison below fails.
  std::ifstream in(testing::source_tree() / "examples" / "SYSTEM.INI", std::ios::binary);
  std::ostringstream example;
  example << in.rdbuf();
  std::vector<Message> messages;
  const std::string text = text_of(Record{}, &messages);
  EXPECT_EQ(text, example.str());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(line_starting(text, "Threshold"), "");
  // The first and last lines are also pinned here, so they cannot change unnoticed when the writer
  // and the example are altered together.
  EXPECT_TRUE(text.starts_with("; System Konfiguration \"Sonvelo\" ab Version 5\nSYSTEM_MODE=0\t\t\t; System Mode"));
  EXPECT_TRUE(text.ends_with("\nTERM_NAME=TESTTERMINAL\t\t\t\t; Der Name des Sonvelos (auch BT Name)\n;\n; vim: ts=8:sts=8\n\n"));
}

// Some values are converted on the way out: a language is divided by 100 without rounding (199
// gives 1, 65535 gives 655), a set is counted from 1 (255 gives 256), and LOOP is the reverse of
// NO_LOOP. Lists end at their first zero, so the tones 3,4,5,6,7 with entry 2 cleared become 3,4,
// and a list that starts with zero is written as 0. PROT_FREQ holds sets of five, so entry 10
// opens the set at index 2.
TEST(Writer, ShowsEachValueInItsForm) {
  const struct {
    const char* what;
    void (*change)(Record&);
    // The beginning of the expected line. A tab after the value keeps a longer one from passing,
    // as LANGUAGE=1 would also begin LANGUAGE=100.
    const char* line;
  } cases[] = {
      {"loop on", [](Record& r) { r.store(Field::NO_LOOP, 0); }, "LOOP=1\t\t\t\t\t; Idle mode"},
      {"loop off", [](Record& r) { r.store(Field::NO_LOOP, 2); }, "LOOP=0\t"},
      {"printer 6", [](Record& r) { r.store(Field::PRINTER, 6); }, "PRINTER=PC\t"},
      {"printer 11", [](Record& r) { r.store(Field::PRINTER, 11); }, "PRINTER=CUSTOM2\t"},
      {"printer 255", [](Record& r) { r.store(Field::PRINTER, 255); }, "PRINTER=SEIKO\t"},
      {"language 199", [](Record& r) { r.store(Field::LANGUAGE, 199); }, "LANGUAGE=1\t"},
      {"language 65535", [](Record& r) { r.store(Field::LANGUAGE, 65535); }, "LANGUAGE=655\t"},
      {"set 255", [](Record& r) { r.store(Field::PROT_SET, 255); }, "PROT_SET=256\t"},
      {"u16 top", [](Record& r) { r.store(Field::STARTDELAY, 65535); }, "STARTDELAY=65535\t"},
      {"u8 top", [](Record& r) { r.store(Field::BRIGHTNESS, 255); }, "BRIGHTNESS=255\t"},
      {"s32 bottom", [](Record& r) { r.store(Field::BAUDRATE, 0x80000000U); }, "BAUDRATE=-2147483648\t"},
      {"font id of four", [](Record& r) { r.set_text(Field::FONT9_ID_NORMAL, "ABC"); r.store(Field::FONT9_ID_NORMAL, 3, 'D'); },
       "FONT9_ID_NORMAL=ABC\t\t; CITIZEN"},
      {"empty font id", [](Record& r) { r.set_text(Field::FONT9_ID_NORMAL, ""); }, "FONT9_ID_NORMAL=\t\t; CITIZEN"},
      {"empty name", [](Record& r) { r.set_text(Field::TERM_NAME, ""); }, "TERM_NAME=\t\t\t\t; Der Name"},
      {"name of 42", [](Record& r) { for (std::size_t i = 0; i < 42; ++i) r.store(Field::TERM_NAME, i, 'x'); },
       "TERM_NAME=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\t"},
      {"name with blanks", [](Record& r) { r.set_text(Field::TERM_NAME, " a;b= "); }, "TERM_NAME= a?b= \t"},
      {"no tones", [](Record& r) { for (std::size_t i = 0; i < 10; ++i) r.store(Field::SV_FREQ, i, 0); },
       "SV_FREQ=0 ; Index"},
      {"tones cut at 0", [](Record& r) { r.store(Field::SV_FREQ, 2, 0); }, "SV_FREQ=3,4 ; Index"},
      {"ten tones", [](Record& r) { for (std::size_t i = 0; i < 10; ++i) r.store(Field::SV_FREQ, i, 1 + static_cast<std::uint32_t>(i)); },
       "SV_FREQ=1,2,3,4,5,6,7,8,9,10 ; Index"},
      {"no weights", [](Record& r) { r.store(Field::WEIGHT, 0, 0); }, "Weight=0"},
      {"empty protection set", [](Record& r) { r.store(Field::PROT_FREQ, 10, 0); },
       "PROT_FREQ2=0 ; Set 1 und 2 darf z.Z. nur 1 Frequenz beinhalten."},
  };
  for (const auto& c : cases) {
    Record record;
    c.change(record);
    const std::string text = text_of(record);
    const std::string line = c.line;
    // Up to and including '='. A case without '=' would give npos + 1, which is 0, and so an empty
    // key that begins every line.
    const std::string key = line.substr(0, line.find('=') + 1);
    EXPECT_TRUE(line_starting(text, key).starts_with(line)) << c.what << ": " << line_starting(text, key);
  }
}

TEST(Writer, ThresholdRowsAppearOnlyWithAValue) {
  Record record;
  // Rows have 12 entries and are numbered from 1: 23 / 12 is 1, hence Threshold2, and 23 % 12 is
  // 11, its last place.
  record.store(Field::THRESHOLD, 23, 5);  // last entry of row 2
  std::string text = text_of(record);
  // One search across three lines shows that row 2 stands alone between SV_FREQ and Weight, and
  // that a value in its last place is enough to bring it out.
  EXPECT_NE(text.find("SV_FREQ=3,4,5,6,7 ; Index in die TRACK_HZ Tabelle fuer die Sonvelo Modus Testtoene\n"
                      "Threshold2=0,0,0,0,0,0,0,0,0,0,0,5 ; Der erste Wert pro Zeile darf dann nicht Null sein!\n"
                      "Weight=1,1,2,3,4\n"),
            std::string::npos);
  EXPECT_EQ(text.find("verwendet"), std::string::npos) << "row 1's comment stays with row 1";

  // Ten rows with a value: ten lines more than the defaults have.
  const std::string defaults = text_of(Record{});
  // Sets the first entry of rows 1 to 10, at 0, 12 and so on up to 108. Row 2 was already shown,
  // but the count below is against the defaults, which show no row.
  for (std::size_t i = 0; i < 120; i += 12) record.store(Field::THRESHOLD, i, 1);
  text = text_of(record);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(defaults.begin(), defaults.end(), '\n') + 10);
  EXPECT_EQ(line_starting(text, "Threshold4="), "Threshold4=1,0,0,0,0,0,0,0,0,0,0,0 ; Frequenz die Zeit direkt uebernommen.");
  EXPECT_EQ(line_starting(text, "Threshold5="), "Threshold5=1,0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(line_starting(text, "Threshold10="), "Threshold10=1,0,0,0,0,0,0,0,0,0,0,0");
}

TEST(Writer, UnknownColoursAreReportedInOrderAndWrittenAsBlack) {
  Record record;
  // Stored in the reverse of the order expected below, which shows that messages follow the
  // writer's order of fields and not the order of the changes.
  record.store(Field::RESULT_COLOR2, 1);
  record.store(Field::TRACK_COLOR, 0x80000000U);
  std::vector<Message> messages;
  const std::string text = text_of(record, &messages);
  EXPECT_EQ(messages, (std::vector<Message>{{MessageId::UnknownColourValue, 0, {0x80000000U}},
                                            {MessageId::UnknownColourValue, 0, {0x00000001U}}}));
  EXPECT_EQ(line_starting(text, "RESULT_COLOR2="), "RESULT_COLOR2=black\t\t\t; Farbe der mittleren \"Ampel\" LED");
  // The neighbour keeps its default colour, so an unknown value affects its own line alone.
  EXPECT_EQ(line_starting(text, "RESULT_COLOR3="), "RESULT_COLOR3=green\t\t\t; Farbe der unteren \"Ampel\" LED");
}

TEST(Writer, FixedPartsOfTheLayout) {
  const std::string text = text_of(Record{});
  // line_starting sees one line at a time, so the blank lines between the PROT_LEVEL entries are
  // checked by searching the whole text.
  EXPECT_NE(text.find("PROT_LEVEL1=300,280,260,240,220,200,180,160,140,120,100,80 ; min. gemittelte Daempfung in "
                      "0,1dB fuer die 12 Ergebnis Level.\n\nPROT_LEVEL2="),
            std::string::npos);
  EXPECT_NE(text.find("1 x 5Frequenzen).\n\nPROT_LEVEL3=300,"), std::string::npos);
  EXPECT_EQ(line_starting(text, "PROT_PMODE="),
            "PROT_PMODE=0\t\t\t; Gehoerschutz Druckmodus. 0: je 2 Kurven ohne/mit Schutz (0..100%), 1: 2 Kurven mit "
            "Daempfung");
  EXPECT_EQ(line_starting(text, "VOLUME="), "VOLUME=-12,-12,-12\t; Ausgabepegel der Ansagen 0..-63dB (normal/laut/sehr laut)");
  EXPECT_EQ(line_starting(text, "Weighted="), "Weighted=155,205,275,365,445,485,555,625,655,685,735,785");
  EXPECT_EQ(line_starting(text, "PROT_FREQ1="), "PROT_FREQ1=1 ; 3 Sets zu 5 Indices in die TRACK_HZ Tabelle fuer den Gehoerschutz Test.");
  EXPECT_EQ(line_starting(text, "FEED_RETRACT="),
            "FEED_RETRACT=0\t\t\t; GeBE: Manueller Schnitt - Vorschub,Schneiden,Rueckzug | CITIZEN: Vorschub Xmm nach dem "
            "Schneiden");
}

TEST(Writer, FieldsTheTextDoesNotShowChangeNothing) {
  Record record;
  std::size_t hidden = 0;
  // Counts on kFields being in the order of the Field values, as f serves both as index and as
  // Field.
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (kFields[f].in_text == InText::Shown) continue;
    ++hidden;
    // Overwrites all entries of the field, not just the first, so that a list read in part would
    // show as well.
    for (std::size_t i = 0; i < entry_count(static_cast<Field>(f)); ++i) record.store(static_cast<Field>(f), i, 0xA5A5A5A5U);
  }
  ASSERT_GT(hidden, 0U) << "no field is hidden, so nothing was tried";
  EXPECT_EQ(text_of(record), text_of(Record{}));
}

// Each byte a line cannot carry is written as '?' (a zero byte ends the
// text), with one message for each field that held any; the text read back
// holds the '?'s.
TEST(Writer, BytesALineCannotCarryAreWrittenAsQuestionMarks) {
  std::string unwritable;
  for (int byte = 1; byte < 32; ++byte) unwritable.push_back(static_cast<char>(byte));
  // The escape ends at ';', which is no hex digit, so this adds two characters: 0x7F and the
  // semicolon. A semicolon would begin a comment in the text.
  unwritable += "\x7F;";
  for (const char c : unwritable) {
    SCOPED_TRACE(static_cast<int>(c));
    Record record;
    // The byte stands twice in the name, yet one message is expected for the field. The
    // std::string is needed, as "a" + c would move a pointer instead of joining text.
    record.set_text(Field::TERM_NAME, std::string("a") + c + "b" + c);
    record.set_text(Field::FONT9_ID_NORMAL, std::string(1, c) + "Z");
    std::vector<Message> messages;
    const std::string text = text_of(record, &messages);
    EXPECT_TRUE(line_starting(text, "TERM_NAME=").starts_with("TERM_NAME=a?b?\t")) << text;
    EXPECT_TRUE(line_starting(text, "FONT9_ID_NORMAL=").starts_with("FONT9_ID_NORMAL=?Z\t")) << text;
    EXPECT_EQ(messages, (std::vector<Message>{{MessageId::TextReplaced, 0, {"FONT9_ID_NORMAL"}},
                                              {MessageId::TextReplaced, 0, {"TERM_NAME"}}}));
    // Reading back shows that nothing was cut or split: a line feed written as it is would have
    // ended the line after the a.
    const testing::Compiled back = testing::compile(text);
    EXPECT_EQ(back.record.text(Field::TERM_NAME), "a?b?");
    EXPECT_EQ(back.record.text(Field::FONT9_ID_NORMAL), "?Z");
  }

  Record ended;
  // The length of 3 carries the zero byte and the b into the string; without it the literal would
  // end at a. What follows the zero is left out without a message.
  ended.set_text(Field::TERM_NAME, std::string("a\0b", 3));
  std::vector<Message> messages;
  EXPECT_TRUE(line_starting(text_of(ended, &messages), "TERM_NAME=").starts_with("TERM_NAME=a\t"));
  EXPECT_TRUE(messages.empty());
}

TEST(Writer, LongestLineHas257Characters) {
  Record record;
  // As a signed 32-bit number this is -2147483648, whose 11 characters are the most such a value
  // can take.
  for (std::size_t i = 0; i < 7; ++i) record.store(Field::PROT_BASELEVEL, i, 0x80000000U);
  const auto lines = lines_of(text_of(record));
  EXPECT_EQ(line_starting(text_of(record), "PROT_BASELEVEL=").size(), 257U);
  // The first check measures the widened line, this one that no other line is longer while the
  // other fields have their defaults. A longer comment or key in the writer can change both
  // numbers.
  EXPECT_EQ(std::max_element(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.size() < b.size(); })->size(),
            257U);
}

}  // namespace
}  // namespace sysconv
