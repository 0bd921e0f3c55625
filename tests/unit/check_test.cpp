// The check of texts and records: each finding with its line, as literal
// text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textform/check.hpp"

namespace sysconv {
namespace {

std::vector<std::string> lines_of(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) lines.push_back(std::to_string(finding.line) + ": " + finding.message);
  return lines;
}

TEST(Check, TextFormFindingsNameTheirLine) {
  const struct {
    const char* text;
    std::vector<std::string> findings;
  } cases[] = {
      {"BAUDRATE=1152OO\n", {"1: BAUDRATE: '1152OO' is not wholly a number, read as 1152"}},
      {"BRIGHTNESS=300\n", {"1: BRIGHTNESS: 300 does not fit, stored as 44"}},
      {"TRACKLENGTH=-1\n", {"1: TRACKLENGTH: -1 does not fit, stored as 65535"}},
      {"BAUDRATE=99999999999\n", {"1: BAUDRATE: 99999999999 does not fit, stored as 1215752191"}},
      {"TRACK_HZ=250Hz, 500 Hz, 1kHz\n",
       {"1: TRACK_HZ: '250Hz' is not wholly a number, read as 250", "1: TRACK_HZ: 'Hz' is not wholly a number, read as 0",
        "1: TRACK_HZ: '1kHz' is not wholly a number, read as 1"}},
      {"VOLUME=1,2,3,4\n", {"1: VOLUME: holds 3 entries, the numbers after them are ignored"}},
      {"PRINTER=GEBE2\n", {"1: PRINTER: 'GEBE2' is not a printer name, the setting stays as it was"}},
      {"DIRECTION=HORIZONTAL\n", {"1: DIRECTION: 'HORIZONTAL' is neither a number nor VERTICAL, 0 is taken"}},
      {"DIRECTION=7\n", {"1: DIRECTION: 7 does not fit, stored as 1"}},
      {"BAD_PAPER=1\nBAD_PAPER=0\nBAD_PAPER=1\n",
       {"2: BAD_PAPER: given in line 1 too, this line's value counts",
        "3: BAD_PAPER: given in line 1 too, this line's value counts", "3: BAD_PAPER: 1 changes nothing, only 0 does"}},
      {"LOOP=0\nLOOP=1\nLOOP=0\n",
       {"2: LOOP: given in line 1 too, this line's value counts", "3: LOOP: given in line 1 too, this line's value counts",
        "3: LOOP: 0 changes nothing, only 1 does"}},
      {"RESULT_LEVELS=5\n", {"1: RESULT_LEVELS: 5 is not from 2 to 4, the setting stays as it was"}},
      {"NO_AGE=0\nSYSTEM_MODE=1\nNO_AGE=0\nSV_FREQ=0\n",
       {"1: NO_AGE: counts only after SYSTEM_MODE=1, the line changes nothing",
        "3: NO_AGE: given in line 1 too, this line's value counts"}},
      {"LANGUAGE=7\n", {"1: LANGUAGE: 7 is not a language from 1 to 5, language 1 is taken"}},
      {"LANGUAGE=65539\n", {"1: LANGUAGE: 65539 does not fit, stored as 3"}},
      {"PROT_SET=0\n", {"1: PROT_SET: set 0 is not from 1 to 5, stored as 255"}},
      {"; rows\nTHRESHOLD11=1,2\n", {"2: THRESHOLD11: no such row, the line is dropped"}},
      {"FONT9_ID_NORMAL=ABCD\n", {"1: FONT9_ID_NORMAL: 'ABCD' is cut to 3 characters"}},
      {"AGES=1,2\nAges=3\n", {"2: Ages: given in line 1 too, this line sets 1 of its entries again"}},
      {"Foo=1\nSTART_COLOR=purple\nBRIGHTNESS\n",
       {"1: Unknown Parameter 'Foo' in line 1", "2: Unknown color 'purple'",
        "3: Missing value for 'BRIGHTNESS' in line 3"}},
      {"SYSTEM_MODE=1\nSV_FREQ=3\n", {"0: Leerer oder fehlender 'Threshold1=' Eintrag"}},
      {"; nothing\n", {"0: No setting found: a conversion writes the built-in defaults"}},
      {"TRACK_HZ=1, 2 ; a comment\nBRIGHTNESS=+30\nPRINTER=none\nDIRECTION=vertical\nLOOP=1\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines_of(check_text_form(c.text)), c.findings) << c.text;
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
    std::vector<std::string> findings;
  } cases[] = {
      {"printer code 7", [](Record& r) { r.store(Field::PRINTER, 7); },
       {"0: PRINTER holds 7, which its line PRINTER=GEBE reads back as 1"}},
      {"unnamed colour", [](Record& r) { r.store(Field::TRACK_COLOR, 1); },
       {"0: Unknown color definition 0x00000001", "0: TRACK_COLOR holds 1, which its line TRACK_COLOR=black reads back as 0"}},
      {"language 250", [](Record& r) { r.store(Field::LANGUAGE, 250); },
       {"0: LANGUAGE holds 250, which its line LANGUAGE=2 reads back as 200"}},
      {"loop flag 2", [](Record& r) { r.store(Field::NO_LOOP, 2); },
       {"0: LOOP holds 2, which its line LOOP=0 reads back as 1"}},
      {"entries after a list's end", [](Record& r) { r.store(Field::SV_FREQ, 2, 0); },
       {"0: SV_FREQ holds 3,4,0,6,7,0,0,0,0,0, which its line SV_FREQ=3,4 reads back as 3,4,0,0,0,0,0,0,0,0"}},
  };
  for (const auto& c : cases) {
    Record record;
    c.change(record);
    EXPECT_EQ(lines_of(check_record(record)), c.findings) << c.what;
  }
}

}  // namespace
}  // namespace sysconv
