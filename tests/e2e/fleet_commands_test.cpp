// --get, --set and --diff as a script across a fleet of terminals runs
// them: what each prints, what each changes and leaves, and the statuses.
#include "converter_fixture.hpp"
#include "support/assignments.hpp"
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
};

TEST_F(Fleet, GetPrintsEachSettingAsTheCanonicalTextWritesIt) {
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"--get", "BAUDRATE", "site.ini"}, "BAUDRATE=9600\n"},
      {{"site.dat", "--get", "baudrate"}, "BAUDRATE=19200\n"},
      // A key with rows gives the rows the text shows; a row key its row.
      {{"--get", "TRACK_COLOR,threshold,PROT_FREQ2", "site.ini"},
       "TRACK_COLOR=green\nThreshold3=1,2,3,0,0,0,0,0,0,0,0,0\nPROT_FREQ2=2\n"},
      {{"--get", "BRIGHTNESS,TRACK_HZ", "site.ini", "site.dat"},
       "site.ini:BRIGHTNESS=7\nsite.ini:TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,0\n"
       "site.dat:BRIGHTNESS=9\nsite.dat:TRACK_HZ=250,500,1000,2000,4000,6000,8000,0,0,0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
  }
  EXPECT_EQ(files(), (std::set<std::string>{"site.ini", "site.dat"}));
}

TEST_F(Fleet, GetTellsWhatItCannotReadAndGoesOn) {
  put("renamed.ini", container_of(settings(3, 4800)));
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string errors;
  } cases[] = {
      {{"--get", "BAUDRATE,Foo", "site.ini"}, shown_status(kDestinationFailed), "",
       shown(MessageId::NoSuchKey, {"Foo"})},
      {{"--get", "Threshold11", "site.ini"}, shown_status(kDestinationFailed), "",
       shown(MessageId::NoSuchKeyRow, {"Threshold11", "Threshold", "10"})},
      // A failure in the middle: the other files are still read.
      {{"--get", "BAUDRATE", "site.ini", "gone.ini", "site.dat"}, shown_status(kSourceFailed),
       "site.ini:BAUDRATE=9600\nsite.dat:BAUDRATE=19200\n", "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const RunResult result = run_misused(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
  }
  // A SYSTEM.DAT under a text name reads as a text without settings, and
  // is told so after what its lines read as.
  const RunResult renamed = run_misused({"--get", "BAUDRATE", "renamed.ini"});
  EXPECT_EQ(renamed.status, 0);
  EXPECT_EQ(renamed.output, "BAUDRATE=115200\n");
  EXPECT_TRUE(renamed.errors.ends_with("renamed.ini: " + shown(MessageId::CheckNoSetting, {}) + "renamed.ini: " +
                                       shown(MessageId::HintBinaryForm, {"renamed.ini"})))
      << renamed.errors;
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

TEST_F(Fleet, SetRewritesASystemDatWithTheNewSettings) {
  const RunResult result = run({"site.dat", "--set", "BRIGHTNESS=20", "--set", "baudrate=4800"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("site.dat"), container_of(settings(20, 4800)));
}

TEST_F(Fleet, SetOnSeveralFilesChangesEachThatCanBeChanged) {
  put("b.ini", "BAUDRATE=1200\n");
  // A SYSTEM.DAT under a text form's name would be neither with a line added.
  const std::string renamed = container_of(settings(3, 1200));
  put("renamed.ini", renamed);
  const RunResult result = run({"--set", "BAUDRATE=2400", "site.dat", "gone.ini", "renamed.ini", "b.ini"});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, "gone.ini:\n" + shown(MessageId::SourceOpen, {"gone.ini"}) + "renamed.ini:\n" +
                               shown(MessageId::BinaryFormNotEdited, {"renamed.ini"}));
  EXPECT_EQ(get("site.dat"), container_of(settings(9, 2400)));
  EXPECT_EQ(get("b.ini"), "BAUDRATE=2400\n");
  EXPECT_EQ(get("renamed.ini"), renamed);
  EXPECT_EQ(files(), (std::set<std::string>{"site.ini", "site.dat", "b.ini", "renamed.ini"}));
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
      ASSERT_TRUE(set.errors.starts_with("sysconv: edited.ini: ")) << set.errors;
      ASSERT_EQ(get("edited.ini"), text) << "seed " << seed;
      continue;
    }
    ASSERT_EQ(set.status, 0) << "seed " << seed << ": " << set.errors;
    ASSERT_EQ(get("edited.ini"), *core) << "seed " << seed;
  }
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

TEST_F(Fleet, OptionsThatDoNotGoTogetherAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--get", "BAUDRATE", "-o", "x", "site.ini"}, shown(MessageId::OptionsConflict, {"--get", "-o"})},
      {{"--set", "BAUDRATE=1", "--strict", "site.ini"}, shown(MessageId::OptionsConflict, {"--set", "--strict"})},
      {{"--diff", "--beside", "site.ini"}, shown(MessageId::OptionsConflict, {"--diff", "--beside"})},
      {{"--get", "BAUDRATE", "--check", "site.ini"}, shown(MessageId::OptionsConflict, {"--get", "--check"})},
      {{"--check", "--set", "BAUDRATE=1", "site.ini"}, shown(MessageId::OptionsConflict, {"--check", "--set"})},
      {{"--get", "BAUDRATE", "--get", "LOOP", "site.ini"}, shown(MessageId::OptionGivenTwice, {"--get"})},
      {{"site.ini", "--set"}, shown(MessageId::OptionNeedsValue, {"--set"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult result = run_misused(c.arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.error);
    EXPECT_EQ(get("site.ini"), kSiteText);
    EXPECT_EQ(files(), (std::set<std::string>{"site.ini", "site.dat"}));
  }
}

}  // namespace
}  // namespace sysconv::testing
