// --get, --set and --diff as a script across a fleet of terminals runs
// them: what each prints (as lines and as JSON read back by a strict
// reader), what each changes and leaves, the findings each tells, the dry
// run, a standard against many files, and the statuses.
#include <map>
#include <random>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "converter_fixture.hpp"
#include "support/assignments.hpp"
#include "support/json.hpp"
#include "support/utf16.hpp"
#include "support/messages.hpp"
#include "support/text_generator.hpp"
#include "document/edit.hpp"

namespace sysconv::testing {
namespace {

Record settings(std::uint32_t brightness, std::uint32_t baudrate) {
  Record record;
  record.store(Field::BRIGHTNESS, brightness);
  record.store(Field::BAUDRATE, baudrate);
  record.store(Field::TONE_COUNT, 5);
  return record;
}

using testing::Json;

// ASCII text as UTF-16 LE with its mark.
std::string utf16le(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (const char c : text) out += {c, '\0'};
  return out;
}

class Fleet : public Converter {
 protected:
  void SetUp() override {
    Converter::SetUp();
    put("site.ini", kSiteText);
    put("site.dat", container_of(settings(9, 19200)));
  }
  // A technician's text: blanks, comments, a key in lower case, CR LF.
  static constexpr std::string_view kSiteText =
      "; site A\r\nBRIGHTNESS = 7\t; LEDs\r\nbaudrate=9600 ; printer\r\nTRACK_COLOR=green\r\nThreshold3=1,2,3\r\n";

  // A command line and what its run gives: status, standard output and
  // standard error.
  struct RunCase {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string errors;
  };
  void expect_run(const RunCase& c) {
    const RunResult result = run_misused(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
  }
};

std::string zero_rows(int first, int last) {
  std::string rows;
  for (int row = first; row <= last; ++row) rows += "Threshold" + std::to_string(row) + "=0,0,0,0,0,0,0,0,0,0,0,0\n";
  return rows;
}

TEST_F(Fleet, GetPrintsEachSettingAsTheCanonicalTextWritesIt) {
  put("name.ini", "TERM_NAME=C:\\Sites\\A\n");
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"--get", "BAUDRATE", "site.ini"}, "BAUDRATE=9600\n"},
      {{"site.dat", "--get", "baudrate"}, "BAUDRATE=19200\n"},
      // A key with rows gives every row, zeros too; a row key its row.
      {{"--get", "TRACK_COLOR,threshold,PROT_FREQ2", "site.ini"},
       "TRACK_COLOR=green\n" + zero_rows(1, 2) + "Threshold3=1,2,3,0,0,0,0,0,0,0,0,0\n" + zero_rows(4, 10) +
           "PROT_FREQ2=2\n"},
      {{"--get", "Threshold", "site.dat"}, zero_rows(1, 10)},
      // Repeated, in the order given.
      {{"--get", "BRIGHTNESS", "--get", "BAUDRATE,LOOP", "site.ini"}, "BRIGHTNESS=7\nBAUDRATE=9600\nLOOP=0\n"},
      {{"--get", "BRIGHTNESS,TRACK_HZ", "site.ini", "site.dat"},
       "site.ini:BRIGHTNESS=7\nsite.ini:TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,0\n"
       "site.dat:BRIGHTNESS=9\nsite.dat:TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,0\n"},
      // The bare values, as git config --get prints them, one a line.
      {{"--get", "BAUDRATE", "--values", "site.ini", "site.dat"}, "9600\n19200\n"},
      {{"--values", "--get", "Threshold3,TRACK_COLOR", "site.ini"}, "1,2,3,0,0,0,0,0,0,0,0,0\ngreen\n"},
      // A value as the text writes it: a backslash is a backslash, so that
      // what --get prints, --set takes back.
      {{"--get", "TERM_NAME", "name.ini"}, "TERM_NAME=C:\\Sites\\A\n"},
      {{"--get", "TERM_NAME", "--values", "name.ini"}, "C:\\Sites\\A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
  }
  EXPECT_EQ(files(), (std::set<std::string>{"site.ini", "site.dat", "name.ini"}));
  EXPECT_EQ(run({"--set", "TERM_NAME=" + run({"--get", "TERM_NAME", "--values", "name.ini"}).output.substr(0, 10),
                 "name.ini"})
                .status,
            0);
  EXPECT_EQ(get("name.ini"), "TERM_NAME=C:\\Sites\\A\n");
}

TEST_F(Fleet, GetTellsWhatItCannotReadAndGoesOn) {
  const RunCase cases[] = {
      // A failure in the middle: the other files are still read.
      {{"--get", "BAUDRATE", "site.ini", "gone.ini", "site.dat"}, shown_status(kSourceFailed),
       "site.ini:BAUDRATE=9600\nsite.dat:BAUDRATE=19200\n", "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"})},
      {{"--get", "BAUDRATE", "sub", "site.ini"}, shown_status(kDestinationFailed), "site.ini:BAUDRATE=9600\n",
       shown(MessageId::NoExtension, {"sub"})},
      // The bare values: a file that cannot be read gives its lines all the
      // same, empty, so that each value stands against its own file.
      {{"--get", "BAUDRATE,Threshold2", "--values", "site.ini", "gone.ini", "site.dat"}, shown_status(kSourceFailed),
       "9600\n0,0,0,0,0,0,0,0,0,0,0,0\n\n\n19200\n0,0,0,0,0,0,0,0,0,0,0,0\n",
       "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    expect_run(c);
  }
}

// What --check finds in a file, --get, --diff and --set tell too, on
// standard error as --check words it, whatever they print or change; their
// standard output and status stay as they are.
TEST_F(Fleet, FindingsAreNeverHidden) {
  put("typo.ini", "BRIGHTNESS=7\nBAUDRATE=1152OO\nFoo=1\n");
  Record odd;
  odd.store(Field::PRINTER, 7);
  put("odd.dat", container_of(odd));
  const std::string typo = "typo.ini:2: " + shown(MessageId::CheckNotANumber, {"BAUDRATE", "1152OO", "1152"});
  const std::string unknown = "typo.ini:3: " + shown(MessageId::UnknownKey, {"Foo", "3"});
  const std::string not_shown = "odd.dat: " + shown(MessageId::CheckNotShown, {"PRINTER", "7", "PRINTER=GEBE", "1"});
  const RunCase cases[] = {
      {{"--check", "typo.ini", "odd.dat"}, 1, typo + unknown + not_shown, ""},
      {{"--get", "BAUDRATE", "typo.ini", "odd.dat"}, 0, "typo.ini:BAUDRATE=1152\nodd.dat:BAUDRATE=115200\n",
       typo + unknown + not_shown},
      {{"--diff", "odd.dat", "typo.ini"}, 1,
       "--- odd.dat\n+++ typo.ini\n-BAUDRATE=115200\n+BAUDRATE=1152\n-PRINTER=GEBE ; holds 7\n+PRINTER=GEBE ; holds 1\n"
       "-BRIGHTNESS=30\n+BRIGHTNESS=7\n",
       not_shown + typo + unknown},
      // --set tells everything it says of its files on standard error, in
      // the same words; its standard output stays empty.
      {{"--set", "LOOP=1", "typo.ini"}, 0, "", typo + unknown},
      {{"--set", "LOOP=1", "odd.dat", "typo.ini"}, 0, "", not_shown + typo + unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    expect_run(c);
  }
}

// --get, --diff and --check read a file by what it holds: the decompiled
// text kept in version control reads as the text it is, and a SYSTEM.DAT
// renamed to .ini as the SYSTEM.DAT it is, with the hint that its name
// would have it compiled.
TEST_F(Fleet, ReadCommandsReadWhatAFileHolds) {
  put("SYSTEM.INI.decompiled", canonical_text(settings(9, 19200)));
  put("renamed.ini", container_of(settings(3, 4800)));
  const std::string hint = "renamed.ini: " + shown(MessageId::HintBinaryForm, {"renamed.ini"});
  const RunCase cases[] = {
      {{"--check", "SYSTEM.INI.decompiled"}, 0, "", ""},
      {{"--get", "BRIGHTNESS", "SYSTEM.INI.decompiled"}, 0, "BRIGHTNESS=9\n", ""},
      {{"--diff", "site.dat", "SYSTEM.INI.decompiled"}, 0, "", ""},
      {{"--check", "renamed.ini"}, 1, hint, ""},
      {{"--get", "BAUDRATE", "renamed.ini"}, 0, "BAUDRATE=4800\n", hint},
      {{"--diff", "renamed.ini", "site.dat"}, 1,
       "--- renamed.ini\n+++ site.dat\n-BAUDRATE=4800\n+BAUDRATE=19200\n-BRIGHTNESS=3\n+BRIGHTNESS=9\n", hint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    expect_run(c);
  }
}

TEST_F(Fleet, SetChangesOnlyTheValueInATextForm) {
  const RunResult result = run({"--set", "BAUDRATE=57600", "--set", "TRACK_HZ=100,200", "site.ini"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  // A list given fewer numbers than it has is written whole, so that no
  // second line sets it.
  EXPECT_EQ(get("site.ini"),
            "; site A\r\nBRIGHTNESS = 7\t; LEDs\r\nbaudrate=57600 ; printer\r\nTRACK_COLOR=green\r\n"
            "Threshold3=1,2,3\r\nTRACK_HZ=100,200,1000,2000,4000,6000,8000,0,0,0\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"site.ini", "site.dat"}));
  const RunResult again = run({"--set", "Threshold3=1,2,3,4", "site.ini"});
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(get("site.ini").find("\r\nThreshold3=1,2,3,4,0,0,0,0,0,0,0,0\r\nTRACK_HZ=") != std::string::npos)
      << get("site.ini");
  EXPECT_EQ(run({"--check", "site.ini"}).output, "");
}

// A file that holds the values already is left as it is: not even
// replaced by a copy of itself, as a hard link to it shows.
TEST_F(Fleet, SetOfValuesAFileHoldsLeavesItAlone) {
  fs::create_hard_link(path("site.ini"), path("link.ini"));
  fs::create_hard_link(path("site.dat"), path("link.dat"));
  const RunResult result = run({"--set", "BAUDRATE=9600", "--set", "TRACK_COLOR=Green", "site.ini"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(fs::equivalent(path("site.ini"), path("link.ini")));
  EXPECT_EQ(run({"--set", "BAUDRATE=19200", "site.dat"}).status, 0);
  EXPECT_TRUE(fs::equivalent(path("site.dat"), path("link.dat")));
  EXPECT_EQ(run({"--set", "BAUDRATE=4800", "site.ini", "site.dat"}).status, 0);
  EXPECT_FALSE(fs::equivalent(path("site.ini"), path("link.ini")));
  EXPECT_FALSE(fs::equivalent(path("site.dat"), path("link.dat")));
}

TEST_F(Fleet, SetKeepsTheEncodingAndLineEndsOfEachText) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"lf.ini", "BRIGHTNESS=7\n", "BRIGHTNESS=7\nBAUDRATE=4800\n"},
      {"crlf.ini", "BRIGHTNESS=7\r\n", "BRIGHTNESS=7\r\nBAUDRATE=4800\r\n"},
      {"unended.ini", "BRIGHTNESS=7\r\nLOOP=1", "BRIGHTNESS=7\r\nLOOP=1\r\nBAUDRATE=4800\r\n"},
      {"mark.ini", "\xEF\xBB\xBF" "BAUDRATE=1 ; \xC3\xA4\n", "\xEF\xBB\xBF" "BAUDRATE=4800 ; \xC3\xA4\n"},
      {"utf16.ini", utf16le("BRIGHTNESS=7\r\n"), utf16le("BRIGHTNESS=7\r\nBAUDRATE=4800\r\n")},
      {"eof.ini", "BRIGHTNESS=7\n\x1A" "BAUDRATE=1\n", "BRIGHTNESS=7\nBAUDRATE=4800\n\x1A" "BAUDRATE=1\n"},
  };
  std::vector<std::string> arguments = {"--set", "BAUDRATE=4800"};
  for (const auto& c : cases) {
    put(c.name, c.before);
    arguments.emplace_back(c.name);
  }
  const RunResult result = run(arguments);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  for (const auto& c : cases) {
    EXPECT_EQ(get(c.name), c.after) << c.name;
    EXPECT_EQ(run({"--get", "BAUDRATE", c.name}).output, "BAUDRATE=4800\n") << c.name;
  }
}

// The lines an edit touches at the ends of a text: a last line without a
// line end gets one before the lines added, and a first line that tells
// UTF-16 without a mark keeps to characters up to U+00FF.
TEST_F(Fleet, SetKeepsTheEndsOfATextAsTheyRead) {
  const std::string site = testing::utf16("TERM_NAME=Site\nBAUDRATE=9600\n", false, false);
  const struct {
    const char* name;
    std::string before;
    std::vector<std::string> arguments;
    std::string after;
  } cases[] = {
      {"added.ini", "BAUDRATE=4800\nNO_AGE=1", {"--set", "SYSTEM_MODE=1", "--set", "NO_AGE=2"},
       "BAUDRATE=4800\nNO_AGE=1\nSYSTEM_MODE=1\nNO_AGE=2\n"},
      {"added_crlf.ini", "BAUDRATE=4800\r\nNO_AGE=1\r", {"--set", "SYSTEM_MODE=1", "--set", "NO_AGE=2"},
       "BAUDRATE=4800\r\nNO_AGE=1\r\r\nSYSTEM_MODE=1\r\nNO_AGE=2\r\n"},
      {"latin.ini", site, {"--set", "TERM_NAME=\xC3\xBD"},
       testing::utf16("TERM_NAME=\xC3\xBD\nBAUDRATE=9600\n", false, false)},
  };
  for (const auto& c : cases) {
    put(c.name, c.before);
    std::vector<std::string> arguments = c.arguments;
    arguments.emplace_back(c.name);
    // What the completion warns of mode 1 without thresholds goes to
    // standard error; it is not what this test is about.
    const RunResult result = run_misused(arguments);
    EXPECT_EQ(result.status, 0) << c.name << result.errors;
    EXPECT_EQ(result.output, "") << c.name;
    EXPECT_EQ(get(c.name), c.after) << c.name;
  }
}

TEST_F(Fleet, SetRewritesASystemDatWithTheNewSettings) {
  const RunResult result = run({"site.dat", "--set", "BRIGHTNESS=20", "--set", "baudrate=4800"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("site.dat"), container_of(settings(20, 4800)));
}

// All or nothing: a file that cannot be changed, wherever it stands among
// the files, and none is; each file's reason is told, and a last line says
// that nothing changed.
TEST_F(Fleet, SetChangesEveryFileOrNone) {
  put("b.ini", "BAUDRATE=1200\n");
  put("c.dat", container_of(settings(5, 1200)));
  // A SYSTEM.DAT under a text form's name would be neither with a line added.
  put("renamed.ini", container_of(settings(3, 1200)));
  put("mode0.ini", "SYSTEM_MODE=0\n");
  fs::create_directories(path("folder.ini"));
  const std::set<std::string> names = files();
  std::map<std::string, std::string> before;
  for (const std::string& name : names) {
    if (name != "folder.ini") before[name] = get(name);
  }
  const auto nothing_changed = [](const char* failed, const char* of) {
    return shown(MessageId::SetNothingChanged, {failed, of});
  };
  const RunCase cases[] = {
      {{"--set", "BAUDRATE=2400", "site.dat", "gone.ini", "b.ini"}, shown_status(kSourceFailed), "",
       "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"}) + nothing_changed("1", "3")},
      {{"--set", "BAUDRATE=2400", "site.ini", "renamed.ini", "c.dat"}, shown_status(kSourceFailed), "",
       "renamed.ini: " + shown(MessageId::BinaryFormNotEdited, {"renamed.ini"}) + nothing_changed("1", "3")},
      {{"--set", "BAUDRATE=2400", "b.ini", "folder.ini", "c.dat"}, shown_status(kSourceFailed), "",
       "folder.ini: " + shown(MessageId::SourceOpen, {"folder.ini"}) + nothing_changed("1", "3")},
      // What one file's own settings keep from it.
      {{"--set", "NO_AGE=0", "site.ini", "c.dat"}, shown_status(kSourceFailed), "",
       "sysconv: site.ini: NO_AGE=0 would read back as 1, so the file is left as it was\n"
       "sysconv: c.dat: NO_AGE=0 would read back as 1, so the file is left as it was\n" +
           nothing_changed("2", "2")},
      // Two failures: each told, the status of the first.
      {{"--set", "BAUDRATE=2400", "b.ini", "gone.ini", "renamed.ini", "site.dat"}, shown_status(kSourceFailed), "",
       "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"}) + "renamed.ini: " +
           shown(MessageId::BinaryFormNotEdited, {"renamed.ini"}) + nothing_changed("2", "4")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    for (const auto& [name, content] : before) put(name, content);
    // A refused run makes no new file, so the folder itself is untouched.
    const auto folder_time = fs::last_write_time(dir_);
    expect_run(c);
    if (c.status != 0) {
      for (const auto& [name, content] : before) EXPECT_EQ(get(name), content) << name;
      EXPECT_EQ(fs::last_write_time(dir_), folder_time);
    }
    EXPECT_EQ(files(), names);
  }
  for (const auto& [name, content] : before) put(name, content);
  EXPECT_EQ(run({"--set", "BAUDRATE=2400", "b.ini", "c.dat"}).status, 0);
  EXPECT_EQ(get("b.ini"), "BAUDRATE=2400\n");
  EXPECT_EQ(get("c.dat"), container_of(settings(5, 2400)));
}

// One read-only file among six: a destination that cannot be written, so
// status -2, and none of the other five changes.
TEST_F(Fleet, AReadOnlyFileAmongSixChangesNone) {
#ifndef _WIN32
  if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
#endif
  std::vector<std::string> arguments = {"--set", "BAUDRATE=38400"};
  for (const char* name : {"s1.ini", "s2.ini", "s3.ini", "s4.ini", "s5.ini", "s6.ini"}) {
    put(name, "BAUDRATE=9600\n");
    arguments.emplace_back(name);
  }
  fs::permissions(path("s4.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunResult result = run_misused(arguments);
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors,
            "s4.ini: " + shown(MessageId::DestinationOpen, {"s4.ini"}) + shown(MessageId::SetNothingChanged, {"1", "6"}));
  for (const char* name : {"s1.ini", "s2.ini", "s3.ini", "s4.ini", "s5.ini", "s6.ini"}) {
    EXPECT_EQ(get(name), "BAUDRATE=9600\n") << name;
  }
}

TEST_F(Fleet, SetRefusesEveryAssignmentWithAProblemAndTouchesNoFile) {
  const struct {
    std::vector<std::string> assignments;
    std::string errors;
  } cases[] = {
      {{"BAUDRATE=1152OO"}, "sysconv: BAUDRATE=1152OO is not a number; no file changed\n"},
      {{"BRIGHTNESS=300"}, "sysconv: BRIGHTNESS=300 is not from 0 to 255; no file changed\n"},
      {{"PRINTER=GEBE3"},
       "sysconv: PRINTER=GEBE3 is not one of PC, NONE, GEBE, CUSTOM, SEIKO, CITIZEN, CUSTOM2; no file changed\n"},
      {{"RESULT_LEVELS=9"}, "sysconv: RESULT_LEVELS=9 is not from 2 to 4; no file changed\n"},
      {{"Foo=1"}, shown(MessageId::NoSuchKey, {"Foo"})},
      {{"Threshold=1"}, shown(MessageId::SetNeedsRow, {"Threshold", "Threshold", "Threshold", "10"})},
      {{"BAUDRATE"}, shown(MessageId::SetWithoutValue, {"BAUDRATE"})},
      {{"BAUDRATE=1", "baudrate=2"}, shown(MessageId::SetGivenTwice, {"BAUDRATE"})},
      // Each one with a problem, in the order given; the good ones not applied.
      {{"BRIGHTNESS=8", "Foo=1", "BAUDRATE=96OO"},
       shown(MessageId::NoSuchKey, {"Foo"}) + shown(MessageId::SetNotANumber, {"BAUDRATE", "96OO"})},
  };
  const std::string dat = get("site.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.assignments));
    std::vector<std::string> arguments;
    for (const std::string& assignment : c.assignments) arguments.insert(arguments.end(), {"--set", assignment});
    arguments.insert(arguments.end(), {"site.ini", "site.dat"});
    const RunResult result = run_misused(arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(get("site.ini"), kSiteText);
    EXPECT_EQ(get("site.dat"), dat);
    EXPECT_EQ(files(), (std::set<std::string>{"site.ini", "site.dat"}));
  }
}

// Values that only a file's own settings keep from it: the file is left
// as it was, and the line says which setting stands in the way.
TEST_F(Fleet, SetRefusesWhatAFileCannotHoldAndLeavesIt) {
  put("mode1.ini", "SYSTEM_MODE=1\nNO_AGE=0\n");
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{"--set", "NO_AGE=0", "site.ini"},
       "sysconv: site.ini: NO_AGE=0 would read back as 1, so the file is left as it was\n"},
      {{"--set", "NO_AGE=0", "site.dat"},
       "sysconv: site.dat: NO_AGE=0 would read back as 1, so the file is left as it was\n"},
      {{"--set", "SYSTEM_MODE=0", "mode1.ini"},
       "sysconv: mode1.ini: SYSTEM_MODE=0 would also change NO_AGE to 1, so the file is left as it was\n"},
  };
  const std::string dat = get("site.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const RunResult result = run_misused(c.arguments);
    EXPECT_EQ(result.status, shown_status(kSourceFailed));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.errors);
  }
  EXPECT_EQ(get("site.ini"), kSiteText);
  EXPECT_EQ(get("site.dat"), dat);
  EXPECT_EQ(get("mode1.ini"), "SYSTEM_MODE=1\nNO_AGE=0\n");
  // Together, they are held.
  EXPECT_EQ(run({"--set", "SYSTEM_MODE=0", "--set", "NO_AGE=1", "mode1.ini"}).status, 0);
  EXPECT_EQ(get("mode1.ini"), "SYSTEM_MODE=0\nNO_AGE=1\n");
}

// --set writes what the core's edit makes of the file, for generated texts
// and assignments: the file holds exactly the values assigned; a refused
// edit leaves it as it was.
TEST_F(Fleet, SetWritesTheEditOfTheCore) {
#ifdef _WIN32
  constexpr LineEnds kNewLineEnds = LineEnds::CrLf;
#else
  constexpr LineEnds kNewLineEnds = LineEnds::Lf;
#endif
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    TextFormGenerator generator(seed);
    const std::string text = generator.text();
    const std::vector<std::string> given = accepted_arguments(generator);
    put("edited.ini", text);
    std::vector<std::string> arguments;
    for (const std::string& assignment : given) arguments.insert(arguments.end(), {"--set", assignment});
    arguments.emplace_back("edited.ini");
    const RunResult set = run_misused(arguments);
    const auto core = edit_document(Form::Text, text, assignments_of(given), kNewLineEnds);
    if (!core) {
      ASSERT_EQ(set.status, shown_status(kSourceFailed)) << "seed " << seed;
      ASSERT_NE(set.errors.find("sysconv: edited.ini: "), std::string::npos) << set.errors;
      ASSERT_EQ(get("edited.ini"), text) << "seed " << seed;
      continue;
    }
    ASSERT_EQ(set.status, 0) << "seed " << seed << ": " << set.errors;
    ASSERT_EQ(get("edited.ini"), *core) << "seed " << seed;
  }
}

// A dry run plans every file as --set would and changes nothing: the
// differences of each file that would change, in --diff's form; status 1
// when something would change, 0 when nothing would.
TEST_F(Fleet, ADryRunTellsWhatWouldChangeAndChangesNothing) {
  put("fast.ini", "BAUDRATE=57600\n");
  put("typo.ini", "BAUDRATE=1152OO\n");
  const std::set<std::string> names = files();
  std::map<std::string, std::string> before;
  for (const std::string& name : names) before[name] = get(name);
  const RunCase cases[] = {
      {{"--set", "BAUDRATE=57600", "-n", "site.ini", "fast.ini", "site.dat"}, 1,
       "--- site.ini\n+++ site.ini\n-BAUDRATE=9600\n+BAUDRATE=57600\n"
       "--- site.dat\n+++ site.dat\n-BAUDRATE=19200\n+BAUDRATE=57600\n",
       ""},
      {{"--dry-run", "--set", "BAUDRATE=57600", "fast.ini"}, 0, "", ""},
      {{"--set", "BRIGHTNESS=9", "-n", "--ignore", "BAUDRATE", "site.ini", "site.dat"}, 1,
       "--- site.ini\n+++ site.ini\n-BRIGHTNESS=7\n+BRIGHTNESS=9\n", ""},
      // A dry run that left out what the real run changes would hide it.
      {{"--set", "BAUDRATE=57600", "--set", "BRIGHTNESS=9", "-n", "--ignore", "BAUDRATE", "site.ini", "site.dat"},
       shown_status(kDestinationFailed), "", shown(MessageId::SetIgnoresAssigned, {"BAUDRATE", "BAUDRATE=57600"})},
      {{"--set", "Threshold3=1", "-n", "--ignore", "THRESHOLD", "site.ini"}, shown_status(kDestinationFailed), "",
       shown(MessageId::SetIgnoresAssigned, {"Threshold3", "Threshold3=1"})},
      // Its findings and its refusals on standard error, each file's.
      {{"--set", "BAUDRATE=57600", "-n", "typo.ini"}, 1, "--- typo.ini\n+++ typo.ini\n-BAUDRATE=1152\n+BAUDRATE=57600\n",
       "typo.ini:1: " + shown(MessageId::CheckNotANumber, {"BAUDRATE", "1152OO", "1152"})},
      {{"--set", "NO_AGE=0", "-n", "site.ini", "gone.ini"}, shown_status(kSourceFailed), "",
       "sysconv: site.ini: NO_AGE=0 would read back as 1, so the file is left as it was\ngone.ini: " +
           shown(MessageId::SourceOpen, {"gone.ini"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    expect_run(c);
    for (const auto& [name, content] : before) EXPECT_EQ(get(name), content) << name;
    EXPECT_EQ(files(), names);
  }
}

// One standard against a fleet: each file's differences under its own
// pair of names, in one run; settings left out with --ignore.
TEST_F(Fleet, DiffComparesEachFileWithTheStandard) {
  put("standard.ini", "BRIGHTNESS=7\nBAUDRATE=9600\nTERM_NAME=STANDARD\n");
  put("same.ini", "TERM_NAME=Halle 3\nBRIGHTNESS=7\nBAUDRATE=9600\n");
  put("slow.dat", [] {
    Record record = settings(7, 1200);
    record.set_text(Field::TERM_NAME, "Halle 4");
    return container_of(record);
  }());
  const RunCase cases[] = {
      {{"--diff", "standard.ini", "same.ini", "slow.dat"}, 1,
       "--- standard.ini\n+++ same.ini\n-TERM_NAME=STANDARD\n+TERM_NAME=Halle 3\n"
       "--- standard.ini\n+++ slow.dat\n-BAUDRATE=9600\n+BAUDRATE=1200\n-TERM_NAME=STANDARD\n+TERM_NAME=Halle 4\n",
       ""},
      {{"--diff", "--ignore", "TERM_NAME", "standard.ini", "same.ini", "slow.dat"}, 1,
       "--- standard.ini\n+++ slow.dat\n-BAUDRATE=9600\n+BAUDRATE=1200\n", ""},
      {{"--diff", "--ignore", "TERM_NAME", "--ignore", "baudrate", "standard.ini", "same.ini", "slow.dat"}, 0, "", ""},
      // A file in the middle that cannot be read: the others are compared.
      {{"--diff", "--ignore", "TERM_NAME", "standard.ini", "gone.ini", "slow.dat"}, shown_status(kSourceFailed),
       "--- standard.ini\n+++ slow.dat\n-BAUDRATE=9600\n+BAUDRATE=1200\n",
       "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"})},
      {{"--diff", "gone.ini", "same.ini"}, shown_status(kSourceFailed), "",
       "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    expect_run(c);
  }
}

// --json: one object a file and a line, which a strict reader takes, for
// any bytes in a name or value; its findings with their lines.
TEST_F(Fleet, JsonGivesOneObjectPerFile) {
  put("typo.ini", "BRIGHTNESS=7\nBAUDRATE=1152OO\n");
  const std::string odd_name = "odd \"quote\" \\ back\x01.ini";
  if (!fs::exists(path(odd_name))) put(odd_name, "BAUDRATE=4800\n");
  const bool odd_made = fs::exists(path(odd_name));  // Windows takes no control byte in a name
  Record latin;
  latin.set_text(Field::TERM_NAME, "K\xFC" "che");  // Latin-1, no UTF-8
  put("latin.dat", container_of(latin));

  const RunResult got = run_misused({"--get", "BAUDRATE,TERM_NAME", "--json", "typo.ini", "gone.ini", "latin.dat"});
  EXPECT_EQ(got.status, shown_status(kSourceFailed));
  EXPECT_EQ(got.errors, "");
  const std::vector<Json> objects = json_lines(got.output);
  ASSERT_EQ(objects.size(), 3U);
  EXPECT_EQ(objects[0]["file"].text(), "typo.ini");
  EXPECT_EQ(objects[0]["form"].text(), "text");
  EXPECT_EQ(objects[0]["settings"]["BAUDRATE"].text(), "1152");
  EXPECT_EQ(objects[0]["settings"]["TERM_NAME"].text(), "TESTTERMINAL");
  ASSERT_EQ(objects[0]["findings"].array().size(), 1U);
  EXPECT_EQ(objects[0]["findings"].array()[0]["line"].number(), 2);
  EXPECT_EQ(objects[0]["findings"].array()[0]["key"].text(), "BAUDRATE");
  EXPECT_EQ(objects[0]["findings"].array()[0]["message"].text() + "\n",
            shown(MessageId::CheckNotANumber, {"BAUDRATE", "1152OO", "1152"}));
  EXPECT_EQ(objects[0]["status"].number(), 0);
  EXPECT_EQ(objects[1]["file"].text(), "gone.ini");
  EXPECT_TRUE(objects[1]["form"].is_null());
  EXPECT_TRUE(objects[1]["findings"].array()[0]["line"].is_null());
  EXPECT_EQ(objects[1]["findings"].array()[0]["message"].text() + "\n", shown(MessageId::SourceOpen, {"gone.ini"}));
  EXPECT_EQ(objects[1]["status"].number(), -1);
  EXPECT_FALSE(objects[1].has("settings"));
  EXPECT_EQ(objects[2]["form"].text(), "binary");
  // A byte that is no UTF-8 becomes U+FFFD.
  EXPECT_EQ(objects[2]["settings"]["TERM_NAME"].text(), "K\xEF\xBF\xBD" "che");

  if (odd_made) {
    const RunResult odd = run({"--check", "--json", odd_name});
    const std::vector<Json> checked = json_lines(odd.output);
    ASSERT_EQ(checked.size(), 1U);
    EXPECT_EQ(checked[0]["file"].text(), odd_name);
    EXPECT_EQ(checked[0]["findings"].array().size(), 0U);
    EXPECT_EQ(checked[0]["status"].number(), 0);
  }

  const RunResult checked = run({"--check", "--json", "typo.ini", "site.dat"});
  EXPECT_EQ(checked.status, 1);
  const std::vector<Json> checks = json_lines(checked.output);
  ASSERT_EQ(checks.size(), 2U);
  EXPECT_EQ(checks[0]["status"].number(), 1);
  EXPECT_EQ(checks[1]["status"].number(), 0);
  EXPECT_EQ(checks[1]["findings"].array().size(), 0U);

  // --diff: the standard's object first, then each file's with its
  // differences, a side the text leaves out as null.
  put("rows.ini", "Threshold2=5\nBAUDRATE=9600\n");
  const RunResult compared = run({"--diff", "--json", "site.ini", "rows.ini"});
  EXPECT_EQ(compared.status, 1);
  const std::vector<Json> diffs = json_lines(compared.output);
  ASSERT_EQ(diffs.size(), 2U);
  EXPECT_EQ(diffs[0]["file"].text(), "site.ini");
  EXPECT_FALSE(diffs[0].has("differences"));
  EXPECT_EQ(diffs[1]["file"].text(), "rows.ini");
  const JsonArray& rows = diffs[1]["differences"].array();
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[0]["key"].text(), "Threshold2");
  EXPECT_TRUE(rows[0]["before"].is_null());
  EXPECT_EQ(rows[0]["after"].text(), "5,0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(rows[1]["key"].text(), "Threshold3");
  EXPECT_EQ(rows[2]["key"].text(), "TRACK_COLOR");
  EXPECT_EQ(rows[3]["key"].text(), "BRIGHTNESS");
  EXPECT_EQ(diffs[1]["status"].number(), 1);

  // The dry run: the differences --set would make.
  const RunResult planned = run({"--set", "BAUDRATE=57600", "-n", "--json", "site.dat", "typo.ini"});
  EXPECT_EQ(planned.status, 1);
  const std::vector<Json> plans = json_lines(planned.output);
  ASSERT_EQ(plans.size(), 3U);
  EXPECT_EQ(plans[0]["form"].text(), "binary");
  ASSERT_EQ(plans[0]["differences"].array().size(), 1U);
  EXPECT_EQ(plans[0]["differences"].array()[0]["before"].text(), "19200");
  EXPECT_EQ(plans[0]["differences"].array()[0]["after"].text(), "57600");
  EXPECT_EQ(plans[1]["findings"].array().size(), 1U);
  EXPECT_EQ(plans[1]["status"].number(), 1);
  // The last object says what the run as a whole would do.
  EXPECT_EQ(plans[2]["files"].number(), 2);
  EXPECT_EQ(plans[2]["would_change"].number(), 2);
  EXPECT_EQ(plans[2]["refused"].number(), 0);
  EXPECT_EQ(plans[2]["status"].number(), 1);
  EXPECT_EQ(get("site.dat"), container_of(settings(9, 19200)));

  // The real run: the same objects, and a last one that says how many
  // files changed; nothing on standard error.
  const RunResult set = run({"--set", "BAUDRATE=57600", "--json", "site.dat", "typo.ini"});
  EXPECT_EQ(set.status, 0);
  const std::vector<Json> done = json_lines(set.output);
  ASSERT_EQ(done.size(), 3U);
  EXPECT_EQ(done[0]["differences"].array()[0]["after"].text(), "57600");
  EXPECT_EQ(done[0]["status"].number(), 0);
  EXPECT_EQ(done[1]["findings"].array()[0]["message"].text(),
            "BAUDRATE: '1152OO' is not wholly a number, read as 1152");
  EXPECT_EQ(done[2]["files"].number(), 2);
  EXPECT_EQ(done[2]["changed"].number(), 2);
  EXPECT_EQ(done[2]["refused"].number(), 0);
  EXPECT_EQ(done[2]["status"].number(), 0);
  EXPECT_EQ(get("site.dat"), container_of(settings(9, 57600)));

  // A file that cannot be changed: its reason in its object, and none is.
  const RunResult refused = run({"--set", "BAUDRATE=1200", "--json", "site.dat", "gone.ini"});
  EXPECT_EQ(refused.status, shown_status(kSourceFailed));
  const std::vector<Json> told = json_lines(refused.output);
  ASSERT_EQ(told.size(), 3U);
  EXPECT_EQ(told[1]["file"].text(), "gone.ini");
  EXPECT_EQ(told[1]["findings"].array()[0]["message"].text(), "Could not open source file gone.ini");
  EXPECT_EQ(told[1]["status"].number(), -1);
  EXPECT_EQ(told[2]["changed"].number(), 0);
  EXPECT_EQ(told[2]["refused"].number(), 1);
  EXPECT_EQ(told[2]["status"].number(), -1);
  EXPECT_EQ(get("site.dat"), container_of(settings(9, 57600)));
}

TEST_F(Fleet, DiffComparesSettingBySetting) {
  put("same.dat", container_of(settings(7, 9600)));
  put("same.ini", "BRIGHTNESS=7\nBAUDRATE=9600\n");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{"--diff", "same.ini", "same.dat"}, 0, ""},
      {{"--diff", "same.dat", "site.dat"}, 1,
       "--- same.dat\n+++ site.dat\n-BAUDRATE=9600\n+BAUDRATE=19200\n-BRIGHTNESS=7\n+BRIGHTNESS=9\n"},
      // Without a second file, against the built-in defaults.
      {{"same.ini", "--diff"}, 1,
       "--- same.ini\n+++ the built-in defaults\n-BAUDRATE=9600\n+BAUDRATE=115200\n-BRIGHTNESS=7\n+BRIGHTNESS=30\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
  const RunResult missing = run_misused({"--diff", "site.dat", "gone.DAT"});
  EXPECT_EQ(missing.status, shown_status(kSourceFailed));
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors, "gone.DAT: " + shown(MessageId::SourceOpen, {"gone.DAT"}));
  EXPECT_EQ(files(), (std::set<std::string>{"site.ini", "site.dat", "same.dat", "same.ini"}));
}


// --set and then --check: the edit keeps the comments of lines it does
// not change, leaves the lines of a row agreeing, and --check finds after
// it only what it found before; where the value could only go to a line
// --check would report, or cannot be held, the file is left as it was with
// the reason, naming the assignment that cannot hold.
TEST_F(Fleet, CheckFindsNothingNewAfterSet) {
  const std::string utf16_site = testing::utf16("TERM_NAME=Site\nBAUDRATE=9600\n", false, false);
  const struct {
    const char* name;
    std::string before;
    std::vector<std::string> arguments;
    std::string after;  // empty: left as it was
    std::string refusal;
  } cases[] = {
      {"twice.ini", "BAUDRATE=9600\nBAUDRATE=9600\n", {"--set", "BAUDRATE=57600"},
       "BAUDRATE=57600\nBAUDRATE=57600\n", ""},
      {"list.ini", "SV_FREQ=1,2,3 ; tones\nSV_FREQ=1,2,3\n", {"--set", "SV_FREQ=4,5"},
       "SV_FREQ=4,5 ; tones\nSV_FREQ=4,5\n", ""},
      {"visit.ini", "NO_AGE=1 ; set at the site visit 2024-03, keep\nSYSTEM_MODE=1\n", {"--set", "NO_AGE=0"},
       "NO_AGE=1 ; set at the site visit 2024-03, keep\nSYSTEM_MODE=1\nNO_AGE=0\n", ""},
      {"age.ini", "NO_AGE=0\nSYSTEM_MODE=1\nNO_AGE=1\n", {"--set", "NO_AGE=0"},
       "NO_AGE=0\nSYSTEM_MODE=1\nNO_AGE=0\n", ""},
      {"printer.ini", "PRINTER=9600 baud\nprinter=gebe\n", {"--set", "PRINTER=citizen"},
       "PRINTER=9600 baud\nprinter=CITIZEN\n", ""},
      {"levels.ini", "BAUDRATE=9600\n", {"--set", "ATTENUATION=50,50,50", "--set", "BASELEVEL1=0"}, "",
       shown(MessageId::SetReadsBackOtherwise, {"levels.ini", "ATTENUATION", "50,50,50", "0,50,50"})},
      {"czech.ini", utf16_site, {"--set", "TERM_NAME=\xC4\x8C" "esk\xC3\xBD"}, "",
       shown(MessageId::SetFindsMore, {"czech.ini", "TERM_NAME", "\xC4\x8C" "esk\xC3\xBD", "3"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.before);
    const RunResult checked = run_misused({"--check", c.name});
    std::vector<std::string> arguments = c.arguments;
    arguments.emplace_back(c.name);
    const RunResult set = run_misused(arguments);
    if (c.after.empty()) {
      EXPECT_EQ(set.status, shown_status(kSourceFailed));
      EXPECT_NE(set.errors.find(c.refusal), std::string::npos) << set.errors;
      EXPECT_EQ(get(c.name), c.before);
      continue;
    }
    EXPECT_EQ(set.status, 0) << set.errors;
    EXPECT_EQ(get(c.name), c.after);
    const RunResult again = run_misused({"--check", c.name});
    EXPECT_EQ(again.output + again.errors, checked.output + checked.errors);
    EXPECT_EQ(again.status, checked.status);
  }
  // Of a SYSTEM.DAT, as of a text.
  put("levels.dat", default_container());
  const RunResult set = run_misused({"--set", "ATTENUATION=50,50,50", "--set", "BASELEVEL1=0", "levels.dat"});
  EXPECT_EQ(set.status, shown_status(kSourceFailed));
  EXPECT_NE(set.errors.find(shown(MessageId::SetReadsBackOtherwise, {"levels.dat", "ATTENUATION", "50,50,50", "0,50,50"})),
            std::string::npos)
      << set.errors;
  EXPECT_EQ(get("levels.dat"), default_container());
}

// A record of settings a site may hold, drawn at random: each field kept,
// or given numbers the text form shows, or cannot, or that make its check
// say something (mode 1 without thresholds, tones without weights, sets
// and levels out of range), or text of any bytes.
Record random_record(std::mt19937& random) {
  static constexpr std::uint32_t kNumbers[] = {0, 1, 2, 3, 5, 6, 7, 100, 250, 255, 256, 65535, 0xFFFFFFFF};
  const auto pick = [&](std::uint32_t below) { return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random); };
  Record record;
  if (pick(2) == 0) record.store(Field::SYSTEM_MODE, 1);
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const auto field = static_cast<Field>(f);
    const FieldInfo& fi = info(field);
    if (pick(4) != 0) continue;
    if (fi.type == FieldType::Text) {
      std::string text;
      const bool any_bytes = pick(3) == 0;
      for (std::uint32_t i = pick(fi.columns + 1U); i > 0; --i) text.push_back(static_cast<char>(any_bytes ? pick(256) : 'A' + pick(26)));
      record.set_text(field, text);
      continue;
    }
    for (std::size_t i = 0; i < std::size_t{fi.rows} * fi.columns; ++i) {
      if (pick(2) == 0) record.store(field, i, pick(3) == 0 ? pick(0xFFFFFFFFU) : kNumbers[pick(std::size(kNumbers))]);
    }
  }
  return record;
}

// What only a record's check says: a value its text cannot show, and what
// writing that text says of it; and a line of that text without a value,
// which is how it writes a text field the record holds empty.
bool only_of_a_record(const std::string& message) {
  const auto before_first_argument = [](MessageId id) {
    const std::string_view text = text_of(id);
    return std::string(text.substr(0, text.find('%')));
  };
  return message.find(" holds ") != std::string::npos && message.find(", which its line ") != std::string::npos
             ? true
             : message.starts_with(before_first_argument(MessageId::UnknownColourValue)) ||
                   message.starts_with(before_first_argument(MessageId::TextReplaced)) ||
                   message.starts_with(before_first_argument(MessageId::MissingValue));
}

// --check of a SYSTEM.DAT finds what --check of its decompiled text finds,
// without the lines: the completion's warnings, the sets and levels out of
// range and the rest; and beyond it only what a record alone can hold.
TEST_F(Fleet, ASystemDatIsCheckedAsItsDecompiledText) {
  std::mt19937 random(35);
  constexpr std::size_t kRecords = 1000;
  constexpr std::size_t kPerRun = 250;  // command lines stay within what Windows passes
  std::size_t completion_warnings = 0;
  std::size_t files_with_findings = 0;
  for (std::size_t first = 0; first < kRecords; first += kPerRun) {
    std::vector<std::string> binaries;
    std::vector<std::string> texts;
    for (std::size_t i = first; i < first + kPerRun; ++i) {
      const std::string site = std::to_string(i) + "r";
      fs::create_directory(path(site));
      put(site + "/SYSTEM.DAT", container_of(random_record(random)));
      binaries.push_back(site + "/SYSTEM.DAT");
      texts.push_back(site + "/SYSTEM.INI.decompiled");
    }
    std::vector<std::string> decompile = {"--beside"};
    decompile.insert(decompile.end(), binaries.begin(), binaries.end());
    const RunResult decompiled = run_misused(decompile);
    ASSERT_EQ(decompiled.status, 0) << decompiled.output << decompiled.errors;
    std::vector<std::string> check_binaries = {"--check", "--json"};
    check_binaries.insert(check_binaries.end(), binaries.begin(), binaries.end());
    std::vector<std::string> check_texts = {"--check", "--json"};
    check_texts.insert(check_texts.end(), texts.begin(), texts.end());
    const std::vector<Json> of_binaries = json_lines(run_misused(check_binaries).output);
    const std::vector<Json> of_texts = json_lines(run_misused(check_texts).output);
    ASSERT_EQ(of_binaries.size(), kPerRun);
    ASSERT_EQ(of_texts.size(), kPerRun);
    for (std::size_t i = 0; i < kPerRun; ++i) {
      const auto said = [](const Json& finding) {
        std::string told = finding["key"].is_null() ? std::string("-") : finding["key"].text();
        return told.append(": ").append(finding["message"].text());
      };
      std::vector<std::string> binary_found;
      for (const Json& finding : of_binaries[i]["findings"].array()) {
        EXPECT_TRUE(finding["line"].is_null()) << binaries[i];
        EXPECT_EQ(finding["message"].text().find(" in line "), std::string::npos) << binaries[i];
        if (!only_of_a_record(finding["message"].text())) binary_found.push_back(said(finding));
      }
      std::vector<std::string> text_found;
      for (const Json& finding : of_texts[i]["findings"].array()) {
        if (!only_of_a_record(finding["message"].text())) text_found.push_back(said(finding));
        if (finding["message"].text().starts_with("Leerer")) ++completion_warnings;
      }
      EXPECT_EQ(binary_found, text_found) << binaries[i];
      EXPECT_EQ(of_binaries[i]["status"].number(), of_binaries[i]["findings"].array().empty() ? 0 : 1);
      if (!text_found.empty()) ++files_with_findings;
    }
  }
  // The records drawn give the check something to find.
  EXPECT_GT(completion_warnings, kRecords / 4);
  EXPECT_GT(files_with_findings, kRecords / 2);
}

}  // namespace
}  // namespace sysconv::testing
