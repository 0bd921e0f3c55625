// The fleet commands' core: keys for --get, assignments for --set and what
// they do to a record, the report of --diff, and telling a SYSTEM.DAT by
// its first bytes.
#include "document/assignment.hpp"
#include "document/differences.hpp"
#include "document/key_selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "config/container.hpp"
#include "support/assignments.hpp"
#include "support/golden.hpp"
#include "support/json.hpp"
#include "support/messages.hpp"
#include "support/record_properties.hpp"
#include "support/text_compiler.hpp"
#include "support/text_generator.hpp"
#include "document/document.hpp"
#include "document/edit.hpp"
#include "driver/json.hpp"
#include "text/reader.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

using testing::assignments_of;
using testing::compile;
using Lines = std::vector<std::string>;

// What --get prints for `keys` over `record`, or the message refusing them.
std::variant<Lines, Message> get(std::string_view keys, const Record& record = Record{},
                                 std::vector<Message>* messages = nullptr) {
  auto selection = parse_key_selection(keys);
  if (auto* message = std::get_if<Message>(&selection)) return *message;
  MessageList said;
  Lines lines = selected_lines(std::get<std::vector<SelectedKey>>(selection), record, said);
  if (messages != nullptr) *messages = said.messages();
  return lines;
}

Record with_thresholds_1_and_3() {
  Record record;
  record.store(Field::THRESHOLD, 0, 7);
  record.store(Field::THRESHOLD, 2 * 12 + 11, 9);
  return record;
}

TEST(GetKeys, PrintEachRowAsTheCanonicalTextWritesIt) {
  const struct {
    const char* keys;
    Record record;
    Lines lines;
  } cases[] = {
      {"BAUDRATE", Record{}, {"BAUDRATE=115200"}},
      {" baudrate , TRACK_HZ,track_color ",
       Record{},
       {"BAUDRATE=115200", "TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,0", "TRACK_COLOR=blue"}},
      {"LOOP,PRINTER,LANGUAGE,TERM_NAME", Record{}, {"LOOP=0", "PRINTER=GEBE", "LANGUAGE=1", "TERM_NAME=TESTTERMINAL"}},
      // A key with rows: the rows the canonical text shows, in row order.
      {"BASELEVEL",
       Record{},
       {"BASELEVEL1=-50,-50,-50,-50,-50,-50,-50,-50,-50,-50", "BASELEVEL2=-50,-50,-50,-50,-50,-50,-50,-50,-50,-50",
        "BASELEVEL3=-50,-50,-50,-50,-50,-50,-50,-50,-50,-50"}},
      // Every row, the empty ones too: a table of zeros is not a missing one.
      {"Threshold",
       Record{},
       {"Threshold1=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold2=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold3=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold4=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold5=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold6=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold7=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold8=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold9=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold10=0,0,0,0,0,0,0,0,0,0,0,0"}},
      {"THRESHOLD",
       with_thresholds_1_and_3(),
       {"Threshold1=7,0,0,0,0,0,0,0,0,0,0,0", "Threshold2=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold3=0,0,0,0,0,0,0,0,0,0,0,9", "Threshold4=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold5=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold6=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold7=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold8=0,0,0,0,0,0,0,0,0,0,0,0",
        "Threshold9=0,0,0,0,0,0,0,0,0,0,0,0", "Threshold10=0,0,0,0,0,0,0,0,0,0,0,0"}},
      // A row key names its row, shown or not, in every spelling a line may use.
      {"Threshold2", with_thresholds_1_and_3(), {"Threshold2=0,0,0,0,0,0,0,0,0,0,0,0"}},
      {"threshold 3,threshold03",
       with_thresholds_1_and_3(),
       {"Threshold3=0,0,0,0,0,0,0,0,0,0,0,9", "Threshold3=0,0,0,0,0,0,0,0,0,0,0,9"}},
      {"PROT_FREQ2,prot_freq3", Record{}, {"PROT_FREQ2=2", "PROT_FREQ3=3,4,5,6,7"}},
      // In the order given, a key given twice printed twice.
      {"TERM_NAME,BAUDRATE,TERM_NAME",
       Record{},
       {"TERM_NAME=TESTTERMINAL", "BAUDRATE=115200", "TERM_NAME=TESTTERMINAL"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get(c.keys, c.record), (std::variant<Lines, Message>(c.lines))) << c.keys;
  }
}

TEST(GetKeys, KeyThatNamesNoSettingOrRowIsRefused) {
  const struct {
    const char* keys;
    Message message;
  } cases[] = {
      {"BAUDRAT", {MessageId::NoSuchKey, 0, {"BAUDRAT"}}},
      {"", {MessageId::NoSuchKey, 0, {""}}},
      {"BAUDRATE,", {MessageId::NoSuchKey, 0, {""}}},
      {"BAUDRATE,,TRACK_HZ", {MessageId::NoSuchKey, 0, {""}}},
      {"BAUDRATE, NOPE ,ALSO_NOPE", {MessageId::NoSuchKey, 0, {"NOPE"}}},
      {"TONE_COUNT", {MessageId::NoSuchKey, 0, {"TONE_COUNT"}}},
      {"Threshold11", {MessageId::NoSuchKeyRow, 0, {"Threshold11", "Threshold", 10}}},
      {"Threshold0", {MessageId::NoSuchKeyRow, 0, {"Threshold0", "Threshold", 10}}},
      {"BASELEVEL4", {MessageId::NoSuchKeyRow, 0, {"BASELEVEL4", "BASELEVEL", 3}}},
      {"PROT_FREQX", {MessageId::NoSuchKeyRow, 0, {"PROT_FREQX", "PROT_FREQ", 3}}},
      // No line of a text can hold these in its key.
      {"BAUD\nRATE", {MessageId::NoSuchKey, 0, {"BAUD\nRATE"}}},
      {"Threshold3\nBAUDRATE", {MessageId::NoSuchKey, 0, {"Threshold3\nBAUDRATE"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get(c.keys), (std::variant<Lines, Message>(c.message))) << c.keys;
  }
}

TEST(GetKeys, ColourWithoutANameIsToldAsADecompilationTellsIt) {
  Record record;
  record.store(Field::TRACK_COLOR, 1);
  std::vector<Message> messages;
  EXPECT_EQ(get("TRACK_COLOR", record, &messages), (std::variant<Lines, Message>(Lines{"TRACK_COLOR=black"})));
  EXPECT_EQ(messages, (std::vector<Message>{{MessageId::UnknownColourValue, 0, {1}}}));
}

// An assignment as the tests expect it: the row by its canonical key, and
// the key and value as given without their blanks.
struct Expected {
  std::string row;
  std::string key;
  std::string value;
};

std::variant<Expected, Message> parsed(std::string_view argument) {
  auto result = parse_assignment(argument);
  if (auto* message = std::get_if<Message>(&result)) return *message;
  const Assignment& a = std::get<Assignment>(result);
  return Expected{key_of(*a.target.setting, a.target.row), a.key, a.value};
}

bool operator==(const Expected& a, const Expected& b) { return a.row == b.row && a.key == b.key && a.value == b.value; }
void PrintTo(const Expected& e, std::ostream* out) { *out << e.row << " (" << e.key << ") = " << e.value; }

TEST(SetAssignments, NameOneRowAndAValueALineCarries) {
  const struct {
    const char* argument;
    std::variant<Expected, Message> result;
  } cases[] = {
      {"BAUDRATE=9600", Expected{"BAUDRATE", "BAUDRATE", "9600"}},
      {" baudrate = 9600 ", Expected{"BAUDRATE", "baudrate", "9600"}},
      {"threshold 3=1, 2", Expected{"Threshold3", "threshold 3", "1, 2"}},
      {"BASELEVEL2=-10", Expected{"BASELEVEL2", "BASELEVEL2", "-10"}},
      {"TERM_NAME=Site A = B", Expected{"TERM_NAME", "TERM_NAME", "Site A = B"}},
      {"TERM_NAME=Z\xC3\xBCrich", Expected{"TERM_NAME", "TERM_NAME", "Z\xC3\xBCrich"}},
      {"BAUDRATE", Message{MessageId::SetWithoutValue, 0, {"BAUDRATE"}}},
      {"BAUDRATE=", Message{MessageId::SetWithoutValue, 0, {"BAUDRATE="}}},
      {"BAUDRATE= \t", Message{MessageId::SetWithoutValue, 0, {"BAUDRATE= \t"}}},
      {"=9600", Message{MessageId::NoSuchKey, 0, {""}}},
      {"BAUD=9600", Message{MessageId::NoSuchKey, 0, {"BAUD"}}},
      {"Threshold=1,2", Message{MessageId::SetNeedsRow, 0, {"Threshold", "Threshold", "Threshold", 10}}},
      {"baselevel=1", Message{MessageId::SetNeedsRow, 0, {"BASELEVEL", "BASELEVEL", "BASELEVEL", 3}}},
      {"Threshold11=1", Message{MessageId::NoSuchKeyRow, 0, {"Threshold11", "Threshold", 10}}},
      // A value that a line would cut, end or split, or that UTF-16 cannot carry.
      {"TERM_NAME=A;B", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=A;B"}}},
      {"TERM_NAME=A\tB", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=A\tB"}}},
      {"TERM_NAME=A\nBAUDRATE=1", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=A\nBAUDRATE=1"}}},
      {"TERM_NAME=A\x1A", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=A\x1A"}}},
      {"TERM_NAME=Z\xFCrich", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=Z\xFCrich"}}},
      {"TERM_NAME=\xC0\xAF", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=\xC0\xAF"}}},
      {"TERM_NAME=\xED\xA0\x80", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=\xED\xA0\x80"}}},
      // A value that would steer the terminal that shows it: a C1 control
      // (CSI, NEL), a line separator, a bidirectional override or isolate.
      {"TERM_NAME=\xC2\x9B" "2J", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=\xC2\x9B" "2J"}}},
      {"TERM_NAME=A\xC2\x85" "B", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=A\xC2\x85" "B"}}},
      {"TERM_NAME=A\xE2\x80\xA8" "B", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=A\xE2\x80\xA8" "B"}}},
      {"TERM_NAME=\xE2\x80\xAE" "cba", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=\xE2\x80\xAE" "cba"}}},
      {"TERM_NAME=\xE2\x81\xA6" "x", Message{MessageId::SetValueNotText, 0, {"TERM_NAME=\xE2\x81\xA6" "x"}}},
      // Their neighbours are text: a no-break space, the euro sign.
      {"TERM_NAME=A\xC2\xA0\xE2\x82\xAC", Expected{"TERM_NAME", "TERM_NAME", "A\xC2\xA0\xE2\x82\xAC"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.argument), c.result) << c.argument;
  }
}

// A value no record can hold is refused before any file is read, in words
// that say what the setting takes and that nothing changed; one a file's
// own lines decide (NO_AGE, a flag) is the edit's to judge.
TEST(SetAssignments, ValuesNoRecordCanHoldRefuseThemAll) {
  const std::string printers = "PC, NONE, GEBE, CUSTOM, SEIKO, CITIZEN, CUSTOM2";
  const std::string colours = "black, blue, red, magenta, green, cyan, yellow, white";
  const struct {
    std::vector<std::string> arguments;
    std::vector<Message> problems;
  } cases[] = {
      {{"BAUDRATE=1152OO"}, {Message{MessageId::SetNotANumber, 0, {"BAUDRATE", "1152OO"}}}},
      {{"BAUDRATE=fast"}, {Message{MessageId::SetNotANumber, 0, {"BAUDRATE", "fast"}}}},
      {{"BRIGHTNESS=300"}, {Message{MessageId::SetNotHeld, 0, {"BRIGHTNESS", "300", 0, 255}}}},
      {{"TRACKLENGTH=-1"}, {Message{MessageId::SetNotHeld, 0, {"TRACKLENGTH", "-1", 0, 65535}}}},
      {{"PRINTER=GEBE2"}, {Message{MessageId::SetNotOneOf, 0, {"PRINTER", "GEBE2", printers}}}},
      {{"RESULT_LEVELS=5"}, {Message{MessageId::SetNotHeld, 0, {"RESULT_LEVELS", "5", 2, 4}}}},
      {{"TRACK_COLOR=purple"}, {Message{MessageId::SetNotOneOf, 0, {"TRACK_COLOR", "purple", colours}}}},
      {{"VOLUME=1,2,3,4"}, {Message{MessageId::SetTooManyEntries, 0, {"VOLUME", "1,2,3,4", 3}}}},
      {{"TRACK_HZ=250Hz,500"}, {Message{MessageId::SetNotANumber, 0, {"TRACK_HZ", "250Hz,500"}}}},
      {{"AGES=1,300"}, {Message{MessageId::SetEntryNotHeld, 0, {"AGES", "1,300", 0, 255}}}},
      {{"SV_FREQ=3,0,5"}, {Message{MessageId::SetListEndsEarly, 0, {"SV_FREQ", "3,0,5"}}}},
      {{"FONT9_ID_NORMAL=ABCD"}, {Message{MessageId::SetTooLong, 0, {"FONT9_ID_NORMAL", "ABCD", 3}}}},
      {{"LANGUAGE=7"}, {Message{MessageId::SetNotHeld, 0, {"LANGUAGE", "7", 1, 5}}}},
      {{"PROT_SET=0"}, {Message{MessageId::SetNotHeld, 0, {"PROT_SET", "0", 1, 5}}}},
      {{"PROT_SET=6"}, {Message{MessageId::SetNotHeld, 0, {"PROT_SET", "6", 1, 5}}}},
      {{"DIRECTION=HORIZONTAL"}, {Message{MessageId::SetNotOneOf, 0, {"DIRECTION", "HORIZONTAL", "0, 1, VERTICAL"}}}},
      {{"DIRECTION=7"}, {Message{MessageId::SetNotOneOf, 0, {"DIRECTION", "7", "0, 1, VERTICAL"}}}},
      {{"with_address=2"}, {Message{MessageId::SetNotHeld, 0, {"with_address", "2", 0, 1}}}},
      // Either value of a flag, whichever way lines move it.
      {{"LOOP=0", "BAD_PAPER=1", "WITH_LOGO=0", "WITH_LEGEND=1"}, {}},
      {{"LOOP=1", "BAD_PAPER=0", "WITH_LOGO=1", "WITH_LEGEND=0"}, {}},
      {{"NO_AGE=0"}, {}},
      // A row given twice, however spelt.
      {{"BAUDRATE=9600", "baudrate=4800"}, {Message{MessageId::SetGivenTwice, 0, {"BAUDRATE"}}}},
      {{"Threshold3=1", "threshold 3=2"}, {Message{MessageId::SetGivenTwice, 0, {"Threshold3"}}}},
      {{"TRACK_HZ=1,2", "TRACK_HZ=5"}, {Message{MessageId::SetGivenTwice, 0, {"TRACK_HZ"}}}},
      {{"Threshold3=1", "Threshold4=2"}, {}},
      // Every assignment with a problem is told, in the order given.
      {{"BAUDRATE=9600", "NOPE=1", "BRIGHTNESS=300"},
       {Message{MessageId::NoSuchKey, 0, {"NOPE"}}, Message{MessageId::SetNotHeld, 0, {"BRIGHTNESS", "300", 0, 255}}}},
      {{"BRIGHTNESS=300", "NOPE=1"},
       {Message{MessageId::SetNotHeld, 0, {"BRIGHTNESS", "300", 0, 255}}, Message{MessageId::NoSuchKey, 0, {"NOPE"}}}},
      {{"SYSTEM_MODE=1x", "NO_AGE=0"}, {Message{MessageId::SetNotANumber, 0, {"SYSTEM_MODE", "1x"}}}},
      // Values as a line may give them, the defaults among them.
      {{"BAUDRATE=115200", "RESULT_LEVELS=3", "PRINTER=none", "DIRECTION=vertical", "TERM_NAME=Z\xC3\xBCrich",
        "TRACK_HZ=250, 500 1000", "LANGUAGE=3", "PROT_SET=5", "START_COLOR=White", "BASELEVEL3=-1,-2"},
       {}},
  };
  for (const auto& c : cases) {
    const auto read = read_assignments(c.arguments);
    const auto* problems = std::get_if<std::vector<Message>>(&read);
    EXPECT_EQ(problems ? *problems : std::vector<Message>{}, c.problems) << ::testing::PrintToString(c.arguments);
  }
  EXPECT_EQ(format(Message{MessageId::SetNotANumber, 0, {"BAUDRATE", "fast"}}),
            "sysconv: BAUDRATE=fast is not a number; no file changed");
}

// The help says of each setting what --set and the editor take; every
// value it gives as an example is treated as it says, for every row, by
// the edit of the built-in defaults' SYSTEM.DAT, which is where the editor
// starts.
TEST(SetAssignments, TheHelpsExamplesAreTakenAndRefusedAsItSays) {
  Record defaults;
  IgnoredMessages ignored;
  read_text_form(std::string_view(), defaults, ignored);
  StringSink file;
  write_container(file, defaults);
  const std::string dat = file.take();
  for (const Setting& setting : kSettings) {
    const ValueHelp help = value_help(setting);
    EXPECT_FALSE(help.rule.empty()) << setting.key;
    EXPECT_FALSE(help.taken.empty()) << setting.key;
    for (std::size_t row = 0; row < rows_of(setting); ++row) {
      const std::string key = key_of(setting, row);
      for (const std::string& value : help.taken) {
        const std::vector<Assignment> given{{{&setting, row}, key, value}};
        EXPECT_EQ(check_assignments(given), std::vector<Message>{}) << key << "=" << value << ": " << help.rule;
        MessageList said;
        EXPECT_TRUE(edit_document(Form::Binary, dat, given, LineEnds::Lf, said))
            << key << "=" << value << ": " << (said.empty() ? "" : format(said.messages().back()));
      }
      for (const std::string& value : help.refused) {
        const std::vector<Assignment> given{{{&setting, row}, key, value}};
        EXPECT_FALSE(check_assignments(given).empty()) << key << "=" << value << ": " << help.rule;
        EXPECT_FALSE(edit_document(Form::Binary, dat, given, LineEnds::Lf)) << key << "=" << value;
      }
    }
  }
  // In words, for a few kinds of value.
  EXPECT_EQ(value_help(setting_of(Field::TRACKLENGTH)).rule, "A whole number from 0 to 65535.");
  EXPECT_EQ(value_help(setting_of(Field::WITH_LOGO)).rule, "0 or 1.");
  EXPECT_EQ(value_help(setting_of(Field::LANGUAGE)).rule, "One of 1, 2, 3, 4, 5.");
  EXPECT_EQ(value_help(setting_of(Field::SV_FREQ)).rule,
            "Up to 10 whole numbers apart by commas or blanks, each from 0 to 255; the list ends at its first 0, "
            "which no other number may follow, and the entries after its last number become 0.");
  // A name of 21 umlauts is 21 characters, 42 bytes.
  std::string umlauts;
  for (int i = 0; i < 21; ++i) umlauts += "\xC3\x84";
  EXPECT_EQ(value_help(setting_of(Field::TERM_NAME)).refused.front(), umlauts);
}

std::pair<bool, std::string> diff(const Record& before, const Record& after, std::string_view before_name = "a.ini",
                                  std::string_view after_name = "b.DAT") {
  StringSink out;
  const bool differ = write_differences(out, before_name, before, after_name, after);
  return {differ, out.take()};
}

TEST(Diff, SameSettingsPrintNothing) {
  Record record;
  record.store(Field::TONE_COUNT, 9);  // not a setting of the text
  EXPECT_EQ(diff(Record{}, record), std::pair(false, std::string()));
}

TEST(Diff, EachRowThatDiffersInTheOrderOfTheCanonicalText) {
  Record before;
  Record after;
  before.store(Field::BAUDRATE, 9600);
  after.set_text(Field::TERM_NAME, "Site B");
  after.store(Field::SYSTEM_MODE, 1);
  after.store(Field::THRESHOLD, 12, 4);  // row 2, which the text leaves out in `before`
  after.store(Field::TRACK_HZ, 9, 9000);
  EXPECT_EQ(diff(before, after), std::pair(true, std::string("--- a.ini\n+++ b.DAT\n"
                                                             "-SYSTEM_MODE=0\n+SYSTEM_MODE=1\n"
                                                             "-TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,0\n"
                                                             "+TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,9000\n"
                                                             "+Threshold2=4,0,0,0,0,0,0,0,0,0,0,0\n"
                                                             "-BAUDRATE=9600\n+BAUDRATE=115200\n"
                                                             "-TERM_NAME=TESTTERMINAL\n+TERM_NAME=Site B\n")));
  // The other way round, each line is on the other side.
  EXPECT_EQ(diff(after, before, "b.DAT", "a.ini"),
            std::pair(true, std::string("--- b.DAT\n+++ a.ini\n"
                                        "-SYSTEM_MODE=1\n+SYSTEM_MODE=0\n"
                                        "-TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,9000\n"
                                        "+TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,0\n"
                                        "-Threshold2=4,0,0,0,0,0,0,0,0,0,0,0\n"
                                        "-BAUDRATE=115200\n+BAUDRATE=9600\n"
                                        "-TERM_NAME=Site B\n+TERM_NAME=TESTTERMINAL\n")));
}

TEST(Diff, LinesThatReadAlikeShowWhatIsStored) {
  const struct {
    const char* what;
    void (*before)(Record&);
    void (*after)(Record&);
    std::string lines;
  } cases[] = {
      {"a colour without a name", [](Record& r) { r.store(Field::TRACK_COLOR, 1); },
       [](Record& r) { r.store(Field::TRACK_COLOR, 0); },
       "-TRACK_COLOR=black ; holds 1\n+TRACK_COLOR=black ; holds 0\n"},
      {"a printer code of 6 or more", [](Record& r) { r.store(Field::PRINTER, 7); }, [](Record&) {},
       "-PRINTER=GEBE ; holds 7\n+PRINTER=GEBE ; holds 1\n"},
      {"entries after a list's end", [](Record& r) { r.store(Field::SV_FREQ, 6, 8); },
       [](Record& r) { r.store(Field::SV_FREQ, 5, 0); },
       "-SV_FREQ=3,4,5,6,7 ; holds 3,4,5,6,7,0,8,0,0,0\n+SV_FREQ=3,4,5,6,7 ; holds 3,4,5,6,7,0,0,0,0,0\n"},
      {"bytes after a text's end", [](Record& r) { r.store(Field::TERM_NAME, 13, 'x'); }, [](Record&) {},
       "-TERM_NAME=TESTTERMINAL ; holds \"TESTTERMINAL\\x00x\"\n"
       "+TERM_NAME=TESTTERMINAL ; holds \"TESTTERMINAL\"\n"},
  };
  for (const auto& c : cases) {
    Record before;
    Record after;
    c.before(before);
    c.after(after);
    EXPECT_EQ(diff(before, after), std::pair(true, "--- a.ini\n+++ b.DAT\n" + c.lines)) << c.what;
  }
}

// A name is shown as typed, a Windows path too, unless it holds a control
// byte: then it is escaped whole.
TEST(Diff, NamesAreEscapedOnlyWhereTheyHoldAControlByte) {
  Record after;
  after.store(Field::BRIGHTNESS, 31);
  EXPECT_EQ(diff(Record{}, after, "a\nb\\c.ini", "c\\d.DAT").second,
            "--- a\\x0Ab\\\\c.ini\n+++ c\\d.DAT\n-BRIGHTNESS=30\n+BRIGHTNESS=31\n");
}

std::string system_dat(const Record& record = Record{}) {
  IgnoredMessages ignored;
  return document_bytes(Form::Binary, record, ignored, LineEnds::Lf);
}

TEST(SystemDatUnderATextName, IsToldByItsHeaderAndLength) {
  const std::string dat = system_dat();
  const std::string text = testing::golden_file("every_key.ini");
  EXPECT_TRUE(holds_a_system_dat(dat, dat.size()));
  EXPECT_FALSE(holds_a_system_dat(dat, dat.size() + 1));
  EXPECT_FALSE(holds_a_system_dat(dat.substr(0, 15), 15));
  EXPECT_FALSE(holds_a_system_dat(text.substr(0, kContainerSize), text.size()));
  EXPECT_FALSE(holds_a_system_dat("", 0));
  // A longer file whose header says so.
  std::string longer = dat + "more";
  longer[4] = static_cast<char>(longer[4] + 4);
  longer[12] = static_cast<char>(longer[12] + 4);
  EXPECT_TRUE(holds_a_system_dat(longer.substr(0, kContainerSize), longer.size()));
}

TEST(SystemDatUnderATextName, AReadingKeepsTheBytesToTellItBy) {
  const struct {
    const char* what;
    std::string file;
    bool system_dat;
  } cases[] = {
      {"a SYSTEM.DAT", system_dat(), true},
      {"a text form", testing::golden_file("every_key.ini"), false},
      {"a text form longer than a SYSTEM.DAT's start", std::string(5000, ';'), false},
  };
  for (const auto& c : cases) {
    MemorySource file(c.file);
    StartKeepingSource source(file);
    Record record;
    MessageList messages;
    read_document(Form::Text, source, "SYSTEM.INI", record, messages);
    EXPECT_EQ(source.start(), std::string_view(c.file).substr(0, kContainerSize)) << c.what;
    EXPECT_EQ(source.length(), c.file.size()) << c.what;
    EXPECT_EQ(holds_a_system_dat(source.start(), *source.length()), c.system_dat) << c.what;
  }
}

// The wording of the messages the fleet commands add.
TEST(FleetMessages, ReadAsTheyArePrinted) {
  using testing::said;
  EXPECT_EQ(said(MessageId::NoSuchKey, {"BAUDRAT"}),
            "sysconv: no setting is named 'BAUDRAT'; settings.md lists every key\n");
  EXPECT_EQ(said(MessageId::NoSuchKeyRow, {"Threshold11", "Threshold", 10}),
            "sysconv: 'Threshold11' names no row: Threshold has rows 1 to 10\n");
  EXPECT_EQ(said(MessageId::SetNeedsRow, {"BASELEVEL", "BASELEVEL", "BASELEVEL", 3}),
            "sysconv: --set takes one row of BASELEVEL: BASELEVEL1 to BASELEVEL3\n");
  EXPECT_EQ(said(MessageId::SetWithoutValue, {"BAUDRATE="}),
            "sysconv: --set BAUDRATE= gives no value: write KEY=VALUE\n");
  EXPECT_EQ(said(MessageId::SetValueNotText, {"TERM_NAME=A;B"}),
            "sysconv: --set TERM_NAME=A;B: a value cannot hold control characters, line separators, bidirectional controls, "
            "';' or bytes that are not UTF-8\n");
  EXPECT_EQ(said(MessageId::SetGivenTwice, {"BAUDRATE"}), "sysconv: --set gives BAUDRATE twice\n");
  EXPECT_EQ(said(MessageId::HintBinaryForm, {"SITE.INI"}),
            "Hint: SITE.INI is a SYSTEM.DAT; give it a name not ending in .INI to decompile it\n");
}

// Any bytes in a name or value give a JSON string that a strict reader
// takes: UTF-8 as it is, each other byte as U+FFFD, quotes, backslashes
// and control characters escaped.
TEST(JsonOutput, AnyBytesGiveAStringAStrictReaderTakes) {
  const struct {
    std::string bytes;
    std::string read_back;
  } cases[] = {
      {"plain", "plain"},
      {"C:\\Sites\\\"A\"", "C:\\Sites\\\"A\""},
      {std::string("\0\x01\x1F\x7F\n\t", 6), std::string("\0\x01\x1F\x7F\n\t", 6)},
      {"K\xC3\xBC" "che \xF0\x9F\x98\x80", "K\xC3\xBC" "che \xF0\x9F\x98\x80"},
      {"K\xFC" "che", "K\xEF\xBF\xBD" "che"},
      // Overlong, surrogate and cut sequences are no UTF-8 either.
      {"\xC0\xAF|\xED\xA0\x80|\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
                                         "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string json;
    append_json_string(json, c.bytes);
    EXPECT_EQ(testing::JsonReader::parse(json).text(), c.read_back) << json;
  }
  // What would steer a terminal that shows the output is escaped, so that
  // the line itself holds none of it; it reads back as it was.
  const struct {
    std::string bytes;
    std::string json;
  } escaped[] = {
      {"\x1B[2J", "\"\\u001b[2J\""},
      {"a\x7F", "\"a\\u007f\""},
      {"\xC2\x9B" "2J", "\"\\u009b2J\""},
      {"a\xC2\x85" "b", "\"a\\u0085b\""},
      {"l\xE2\x80\xA8p\xE2\x80\xA9", "\"l\\u2028p\\u2029\""},
      {"\xE2\x80\xAE" "cba", "\"\\u202ecba\""},
      {"\xE2\x81\xA6" "x\xE2\x81\xA9", "\"\\u2066x\\u2069\""},
      {"\xC2\xA0\xE2\x80\xAF\xE2\x82\xAC", "\"\xC2\xA0\xE2\x80\xAF\xE2\x82\xAC\""},
  };
  for (const auto& c : escaped) {
    std::string json;
    append_json_string(json, c.bytes);
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(testing::JsonReader::parse(json).text(), c.bytes) << json;
  }
  // Every byte value, alone and after a lead byte.
  for (int byte = 0; byte < 256; ++byte) {
    for (const bool after_a_lead : {false, true}) {
      // Pushed one by one: GCC 12 warns falsely about a string sum here.
      std::string bytes;
      if (after_a_lead) bytes.push_back('\xC3');
      bytes.push_back(static_cast<char>(byte));
      std::string json;
      append_json_string(json, bytes);
      EXPECT_NO_THROW(testing::JsonReader::parse(json)) << byte;
    }
  }
}

// The reader the tests read --json with is strict enough to catch output
// another program's parser would refuse.
TEST(JsonOutput, TheTestsReaderRefusesWhatIsNotJson) {
  for (const char* bad : {"{\"a\":1,}", "[1,]", "{\"a\":1,\"a\":2}", "\"\x01\"", "\"\xFF\"", "\"\\x41\"",
                          "01", "\"\\ud800\"", "{a:1}", "[1] [2]", "\"unended"}) {
    EXPECT_THROW(testing::JsonReader::parse(bad), std::runtime_error) << bad;
  }
  EXPECT_EQ(testing::JsonReader::parse("{\"a\":[null,true,-1.5e2,\"\\u00e4\\ud83d\\ude00\"]}")["a"].array()[3].text(),
            "\xC3\xA4\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace sysconv
