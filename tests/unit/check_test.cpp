// The check of texts and records: each finding as a message value, with
// its line and the setting it concerns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/messages.hpp"
#include "support/text_generator.hpp"
#include "document/check.hpp"

namespace sysconv {
namespace {

using Messages = std::vector<Message>;

Messages messages_of(const std::vector<Finding>& findings) {
  Messages messages;
  for (const Finding& finding : findings) messages.push_back(finding.message);
  return messages;
}

TEST(Check, TextFormFindingsNameTheirLine) {
  const struct {
    const char* text;
    Messages findings;
  } cases[] = {
      {"BAUDRATE=1152OO\n", {{MessageId::CheckNotANumber, 1, {"BAUDRATE", "1152OO", 1152}}}},
      {"BRIGHTNESS=300\n", {{MessageId::CheckCut, 1, {"BRIGHTNESS", "300", 44}}}},
      {"TRACKLENGTH=-1\n", {{MessageId::CheckCut, 1, {"TRACKLENGTH", "-1", 65535}}}},
      {"BAUDRATE=99999999999\n", {{MessageId::CheckCut, 1, {"BAUDRATE", "99999999999", 1215752191}}}},
      {"TRACK_HZ=250Hz, 500 Hz, 1kHz\n",
       {{MessageId::CheckNotANumber, 1, {"TRACK_HZ", "250Hz", 250}},
        {MessageId::CheckNotANumber, 1, {"TRACK_HZ", "Hz", 0}},
        {MessageId::CheckNotANumber, 1, {"TRACK_HZ", "1kHz", 1}}}},
      {"VOLUME=1,2,3,4\n", {{MessageId::CheckPastEntries, 1, {"VOLUME", 3}}}},
      {"PRINTER=GEBE2\n", {{MessageId::CheckNotAPrinter, 1, {"PRINTER", "GEBE2"}}}},
      {"DIRECTION=HORIZONTAL\n", {{MessageId::CheckNotADirection, 1, {"DIRECTION", "HORIZONTAL"}}}},
      {"DIRECTION=7\n", {{MessageId::CheckCut, 1, {"DIRECTION", "7", 1}}}},
      // A line given again is told where it loses an earlier line's value,
      // not where it says the same again, and only of an earlier line that
      // set the row: one whose value the row does not take sets nothing.
      {"BAD_PAPER=0\nBAD_PAPER=1\nBAD_PAPER=0\n", {{MessageId::CheckNoEffect, 2, {"BAD_PAPER", "1", 0}}}},
      {"BAD_PAPER=1\nBAD_PAPER=0\nBAD_PAPER=1\n", {{MessageId::CheckNoEffect, 3, {"BAD_PAPER", "1", 0}}}},
      {"LOOP=0\nLOOP=1\nLOOP=0\n", {{MessageId::CheckNoEffect, 3, {"LOOP", "0", 1}}}},
      {"BAUDRATE=9600\nbaudrate = 9600 ; again\nBAUDRATE=4800\nBAUDRATE=9600\n",
       {{MessageId::CheckGivenAgain, 3, {"BAUDRATE", 1}}, {MessageId::CheckGivenAgain, 4, {"BAUDRATE", 1}}}},
      {"PRINTER=9600 baud\nprinter=citizen\n", {{MessageId::CheckNotAPrinter, 1, {"PRINTER", "9600 baud"}}}},
      {"RESULT_LEVELS=5\nRESULT_LEVELS=4\nRESULT_LEVELS=3\n", {{MessageId::CheckOutOfRange, 1, {"RESULT_LEVELS", "5", 2, 4}},
                                                                {MessageId::CheckGivenAgain, 3, {"RESULT_LEVELS", 2}}}},
      {"TRACK_HZ=1,2,3\nTRACK_HZ=1,2\nTRACK_HZ=1,5\n", {{MessageId::CheckGivenAgainEntries, 3, {"TRACK_HZ", 1, 2}}}},
      // The trigger is compared before the value is cut to the flag's
      // 8 bits: 257 is no 1.
      {"LOOP=257\n", {{MessageId::CheckNoEffect, 1, {"LOOP", "257", 1}}}},
      {"WITH_LOGO=257\n", {{MessageId::CheckNoEffect, 1, {"WITH_LOGO", "257", 1}}}},
      {"RESULT_LEVELS=5\n", {{MessageId::CheckOutOfRange, 1, {"RESULT_LEVELS", "5", 2, 4}}}},
      {"NO_AGE=0\nSYSTEM_MODE=1\nNO_AGE=0\nSV_FREQ=0\n", {{MessageId::CheckNoAge, 1, {"NO_AGE"}}}},
      {"NO_AGE=0\nSYSTEM_MODE=1\nNO_AGE=0\nNO_AGE=1\nSV_FREQ=0\n",
       {{MessageId::CheckNoAge, 1, {"NO_AGE"}}, {MessageId::CheckGivenAgain, 4, {"NO_AGE", 3}}}},
      {"LANGUAGE=7\n", {{MessageId::CheckNotALanguage, 1, {"LANGUAGE", "7"}}}},
      {"LANGUAGE=65539\n", {{MessageId::CheckCut, 1, {"LANGUAGE", "65539", 3}}}},
      {"PROT_SET=0\n", {{MessageId::CheckNotASet, 1, {"PROT_SET", "0", 1, 5, 255}}}},
      {"; rows\nTHRESHOLD11=1,2\n", {{MessageId::CheckNoSuchRow, 2, {"THRESHOLD11"}}}},
      {"FONT9_ID_NORMAL=ABCD\n", {{MessageId::CheckTextCut, 1, {"FONT9_ID_NORMAL", "ABCD", 3}}}},
      {"AGES=1,2\nAges=3\n", {{MessageId::CheckGivenAgainEntries, 2, {"Ages", 1, 1}}}},
      {"Foo=1\nSTART_COLOR=purple\nBRIGHTNESS\n",
       {{MessageId::UnknownKey, 1, {"Foo", 1}},
        {MessageId::UnknownColourName, 2, {"purple"}},
        {MessageId::MissingValue, 3, {"BRIGHTNESS", 3}}}},
      {"SYSTEM_MODE=1\nSV_FREQ=3\n", {{MessageId::EmptyThreshold, 0, {1}}}},
      {"; nothing\n", {{MessageId::CheckNoSetting}}},
      {"TRACK_HZ=1, 2 ; a comment\nBRIGHTNESS=+30\nPRINTER=none\nDIRECTION=vertical\nLOOP=1\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messages_of(check_text_form(c.text)), c.findings) << c.text;
  }
}

// Lines longer than the reader's window are judged by what it keeps of
// them: the findings are those of the lines held whole, their echoes cut.
TEST(Check, LinesLongerThanTheWindowAreJudgedAsWhole) {
  const std::string blanks(300, ' ');
  const std::string noise(300, 'x');
  const std::string zeros(300, '0');
  const struct {
    std::string text;
    Messages findings;
  } cases[] = {
      {"BRIGHTNESS=7" + noise + "\n", {{MessageId::CheckNotANumber, 1, {"BRIGHTNESS", "7" + noise, 7}}}},
      {"BRIGHTNESS=" + zeros + "7" + blanks + ";\n", {}},
      {"BAUDRATE=" + zeros + "99999999999\n",
       {{MessageId::CheckCut, 1, {"BAUDRATE", zeros + "99999999999", 1215752191}}}},
      {"TERM_NAME=" + noise + "\n", {{MessageId::CheckTextCut, 1, {"TERM_NAME", noise, 41}}}},
      {"TERM_NAME=" + std::string(41, 'n') + blanks + "; " + noise + "\n", {}},
      {"VOLUME=1,2,3," + blanks + "4\n", {{MessageId::CheckPastEntries, 1, {"VOLUME", 3}}}},
      {"VOLUME=1,2,3," + blanks + "\v\n", {}},
      {"TRACK_HZ=250," + zeros + "500x, 1\v\n", {{MessageId::CheckNotANumber, 1, {"TRACK_HZ", zeros + "500x", 500}}}},
      {"Threshold" + blanks + "11=1\n", {{MessageId::CheckNoSuchRow, 1, {"Threshold" + blanks + "11"}}}},
      {"PRINTER=GEBE" + blanks + "2\n", {{MessageId::CheckNotAPrinter, 1, {"PRINTER", "GEBE" + blanks + "2"}}}},
      {"DIRECTION=VERTICAL" + noise + "\n", {{MessageId::CheckNotADirection, 1, {"DIRECTION", "VERTICAL" + noise}}}},
      {"Ages=1," + blanks + "2\nAges=3" + blanks + "\n", {{MessageId::CheckGivenAgainEntries, 2, {"Ages", 1, 1}}}},
  };
  for (const auto& c : cases) {
    for (const std::size_t window : {kReadWindow, std::size_t{16}, std::size_t{1}}) {
      SCOPED_TRACE(c.text.substr(0, 20) + ", window " + std::to_string(window));
      MemorySource source(c.text);
      Record record;
      FindingList findings;
      check_text_form(source, record, findings, window);
      EXPECT_EQ(messages_of(findings.findings()), c.findings);
    }
  }
}

// The ";" that ends a long line's value is found by the search of the
// line's stops, through reads long enough to be searched two blocks at a
// time: wherever it stands, the findings are those of the same line held
// whole.
TEST(Check, ALongLinesCommentIsFoundWhereverItStands) {
  const std::string noise(3000, 'x');
  for (std::size_t offset = 0; offset < 300; ++offset) {
    const std::string texts[] = {
        "TERM_NAME=" + std::string(41, 'n') + std::string(offset, ' ') + ";" + noise + "\n",
        "TERM_NAME=" + std::string(41 + offset, 'n') + " ;" + noise + "\n",
        "TERM_NAME=" + std::string(41 + offset, 'n') + "\r;" + noise + ";\n",
    };
    for (const std::string& text : texts) {
      const std::vector<Finding> whole = check_text_form(text);
      for (const std::size_t window : {std::size_t{256}, std::size_t{1000}}) {
        MemorySource source(text);
        Record record;
        FindingList findings;
        check_text_form(source, record, findings, window);
        ASSERT_EQ(messages_of(findings.findings()), messages_of(whole))
            << "offset " << offset << ", window " << window << ": " << text.substr(0, 60);
      }
    }
  }
}

// A conversion's check looks closely only at a line whose codec did not
// store exactly what it says; looking at every line must find the same, on
// texts of every kind of value, well formed or not.
TEST(Check, LinesReadExactlyHoldNoFinding) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    testing::TextFormGenerator generator(seed);
    const std::string text = generator.text();
    // Each finding with the setting it names.
    const auto findings = [&](Scrutiny scrutiny) {
      MemorySource source(text);
      Record record;
      FindingList found;
      check_text_form(source, record, found, kReadWindow, scrutiny);
      std::vector<std::pair<Message, std::string_view>> named;
      for (const Finding& finding : found.findings()) {
        named.emplace_back(finding.message, finding.setting != nullptr ? finding.setting->key : "");
      }
      return named;
    };
    ASSERT_EQ(findings(Scrutiny::WhereInexact), findings(Scrutiny::EveryLine)) << "seed " << seed << "\n" << text;
  }
}

TEST(Check, FindingsNameTheSettingOfTheirLine) {
  const std::vector<Finding> findings = check_text_form("BRIGHTNESS=300\nSTART_COLOR=purple\nFoo=1\n");
  ASSERT_EQ(findings.size(), 3U);
  ASSERT_NE(findings[0].setting, nullptr);
  EXPECT_EQ(findings[0].setting->key, "BRIGHTNESS");
  ASSERT_NE(findings[1].setting, nullptr);
  EXPECT_EQ(findings[1].setting->key, "START_COLOR");
  EXPECT_EQ(findings[2].setting, nullptr);
}

// What the text's decoding says (half a UTF-16 character at its end) is no
// line's setting's, though the reader may have just read a setting's line
// when it reads on.
TEST(Check, AFindingOfTheDecodingNamesNoSetting) {
  std::string text("\xFF\xFE");
  for (const char c : std::string_view("BRIGHTNESS=50\nSTART_COLOR=red\nBRIGHTNESS=50 ;")) {
    text.push_back(c);
    text.push_back('\0');
  }
  text.push_back('X');
  for (const std::size_t window : {kReadWindow, std::size_t{16}, std::size_t{40}, std::size_t{1}}) {
    MemorySource source(text);
    Record record;
    FindingList found;
    check_text_form(source, record, found, window);
    ASSERT_EQ(messages_of(found.findings()), (Messages{{MessageId::OddByte, 3, {3}}})) << window;
    EXPECT_EQ(found.findings()[0].setting, nullptr) << window;
  }
}

TEST(Check, CanonicalTextOfTheDefaultsHasNoFinding) {
  Record defaults;
  EXPECT_TRUE(check_record(defaults).empty());
}

TEST(Check, RecordFindingsNameWhatTheTextCannotShow) {
  const struct {
    const char* what;
    void (*change)(Record&);
    Messages findings;
  } cases[] = {
      {"printer code 7", [](Record& r) { r.store(Field::PRINTER, 7); },
       {{MessageId::CheckNotShown, 0, {"PRINTER", "7", "PRINTER=GEBE", "1"}}}},
      {"unnamed colour", [](Record& r) { r.store(Field::TRACK_COLOR, 1); },
       {{MessageId::UnknownColourValue, 0, {1}}, {MessageId::CheckNotShown, 0, {"TRACK_COLOR", "1", "TRACK_COLOR=black", "0"}}}},
      {"language 250", [](Record& r) { r.store(Field::LANGUAGE, 250); },
       {{MessageId::CheckNotShown, 0, {"LANGUAGE", "250", "LANGUAGE=2", "200"}}}},
      {"loop flag 2", [](Record& r) { r.store(Field::NO_LOOP, 2); },
       {{MessageId::CheckNotShown, 0, {"LOOP", "2", "LOOP=0", "1"}}}},
      // What a check of its text finds, of the record as a whole.
      {"mode 1 without thresholds", [](Record& r) { r.store(Field::SYSTEM_MODE, 1); },
       {{MessageId::EmptyThreshold, 0, {1}}, {MessageId::EmptyThreshold, 0, {2}}, {MessageId::EmptyThreshold, 0, {3}},
        {MessageId::EmptyThreshold, 0, {4}}, {MessageId::EmptyThreshold, 0, {5}}}},
      {"set 11", [](Record& r) { r.store(Field::PROT_SET, 10); },
       {{MessageId::CheckNotASet, 0, {"PROT_SET", "11", 1, 5, 10}}}},
      {"an empty name", [](Record& r) { r.set_text(Field::TERM_NAME, ""); },
       {{MessageId::CheckNotShown, 0, {"TERM_NAME", "", "TERM_NAME=", "TESTTERMINAL"}}}},
      {"entries after a list's end", [](Record& r) { r.store(Field::SV_FREQ, 2, 0); },
       {{MessageId::CheckNotShown, 0, {"SV_FREQ", "3,4,0,6,7,0,0,0,0,0", "SV_FREQ=3,4", "3,4,0,0,0,0,0,0,0,0"}}}},
  };
  for (const auto& c : cases) {
    Record record;
    c.change(record);
    EXPECT_EQ(messages_of(check_record(record)), c.findings) << c.what;
  }
}

}  // namespace
}  // namespace sysconv
