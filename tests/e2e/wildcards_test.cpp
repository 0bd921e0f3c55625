// Wildcards on Windows, where cmd and PowerShell hand them to the program:
// sysconv.exe expands * and ? in its file arguments itself, and each command
// line runs twice, quoted as programs start it and unquoted as typed in cmd.
#include <windows.h>

#include <map>

#include "converter_fixture.hpp"
#include "support/json.hpp"

namespace sysconv::testing {
namespace {

using testing::Json;

std::string container_with_brightness(int brightness) {
  Record record;
  record.store(Field::BRIGHTNESS, brightness);
  record.store(Field::TONE_COUNT, 5);
  return container_of(record);
}

// What a conversion says of a line BRIGHTNESS=value, which it stores cut.
std::string cut(int value) {
  return "Line 1: BRIGHTNESS: " + std::to_string(value) + " does not fit, stored as " + std::to_string(value % 256) +
         "\n";
}

// The same in a run of several files, which names the file first, as
// typed, backslashes and all.
std::string cut(const std::string& file, int value) { return file + ": " + cut(value); }

class Wildcards : public Converter {
 protected:
  // A folder as a technician has it: text forms in three letter cases, one
  // with a blank and letters outside ASCII, one that looks like an option, a
  // hidden and a system one, a name that only an 8.3 short name would match,
  // a destination that must stay as it is, and records in folders.
  void SetUp() override {
    Converter::SetUp();
    put("b.ini", "BRIGHTNESS=300\n");
    put("A.INI", "BRIGHTNESS=301\n");
    put("c.Ini", "BRIGHTNESS=302\n");
    put("Küche Süd.ini", "BRIGHTNESS=303\n");
    put("a.ini2", "BRIGHTNESS=304\n");
    put("hidden.ini", "BRIGHTNESS=305\n");
    put("system.ini", "BRIGHTNESS=306\n");
    put("notes.txt", "BRIGHTNESS=307\n");
    put("-x.ini", "BRIGHTNESS=308\n");
    put("out1.DAT", "old");
    ASSERT_TRUE(::SetFileAttributesW(path("hidden.ini").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesW(path("system.ini").c_str(), FILE_ATTRIBUTE_SYSTEM));
    fs::create_directories(path("sub"));
    put("sub/Site.dat", container_with_brightness(7));
    put("sub/notes.txt", "");
    put("sub/hidden.dat", container_with_brightness(8));
    ASSERT_TRUE(::SetFileAttributesW(path("sub/hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN));
    fs::create_directories(path("two"));
    put("two/b.dat", container_with_brightness(9));
    put("two/A.DAT", container_with_brightness(10));
    before_ = files();
  }

  struct Expected {
    int status;
    std::string output;
    std::string errors;
    std::map<std::string, std::string> written;  // new files and their bytes
  };

  // Runs the command line both ways, each time in the folder as SetUp made it.
  void expect_run(const std::vector<std::string>& arguments, const Expected& expected, bool typed_unquoted = true) {
    for (const bool unquoted : {false, true}) {
      if (unquoted && !typed_unquoted) continue;
      SCOPED_TRACE(unquoted ? "unquoted" : "quoted");
      const RunResult result = run_program(program_, arguments, dir_, {.unquoted = unquoted});
      EXPECT_EQ(result.status, expected.status);
      EXPECT_EQ(result.output, expected.output);
      EXPECT_EQ(result.errors, expected.errors);
      std::set<std::string> now = before_;
      for (const auto& [name, content] : expected.written) {
        now.insert(name);
        EXPECT_EQ(get(name), content) << name;
      }
      EXPECT_EQ(files(), now);
      EXPECT_EQ(get("out1.DAT"), "old");
      for (const auto& [name, content] : expected.written) fs::remove(path(name));
    }
  }

  std::set<std::string> before_;
};

TEST_F(Wildcards, ConvertEveryMatchingFileSortedWithoutLetterCase) {
  const std::string decompiled = canonical_text([] {
    Record record;
    record.store(Field::BRIGHTNESS, 7);
    record.store(Field::TONE_COUNT, 5);
    return record;
  }());
  const struct {
    std::vector<std::string> arguments;
    Expected expected;
  } cases[] = {
      // -x.ini goes to the converter as .\-x.ini, which is no option.
      {{"*.ini"},
       {0,
        cut(".\\-x.ini", 308) + cut("A.INI", 301) + cut("b.ini", 300) + cut("c.Ini", 302) +
            cut("K\xC3\xBC" "che S\xC3\xBC" "d.ini", 303),
        "",
        {{"-x.DAT", container_with_brightness(308 % 256)},
         {"A.DAT", container_with_brightness(301 % 256)},
         {"b.DAT", container_with_brightness(300 % 256)},
         {"c.DAT", container_with_brightness(302 % 256)},
         {"Küche Süd.DAT", container_with_brightness(303 % 256)}}}},
      {{"?.INI"},
       {0, cut("A.INI", 301) + cut("b.ini", 300) + cut("c.Ini", 302), "",
        {{"A.DAT", container_with_brightness(301 % 256)},
         {"b.DAT", container_with_brightness(300 % 256)},
         {"c.DAT", container_with_brightness(302 % 256)}}}},
      // Letters outside ASCII compare without case too, and ? takes the blank.
      {{"kÜCHE?s*.INI"}, {0, cut(303), "", {{"Küche Süd.DAT", container_with_brightness(303 % 256)}}}},
      {{"sub\\*.DAT"}, {0, "", "", {{"SYSTEM.INI.decompiled", decompiled}}}},
      {{"sub/s?te.*"}, {0, "", "", {{"SYSTEM.INI.decompiled", decompiled}}}},
      // A folder part may be a pattern too.
      {{"s*\\Site.dat"}, {0, "", "", {{"SYSTEM.INI.decompiled", decompiled}}}},
      // Both matches arrive, in order, with the folder as typed.
      {{"two\\*.dat"},
       {shown_status(kDestinationFailed),
        "two\\A.DAT and two\\b.dat would both write SYSTEM.INI.decompiled: nothing is converted\n", "", {}}},
      // After "--" an argument that begins with "-" is a file.
      {{"--", "-*.ini"}, {0, cut(308), "", {{"-x.DAT", container_with_brightness(308 % 256)}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    expect_run(c.arguments, c.expected);
  }
}

// A fleet kept as one folder per terminal, as --beside and --get take it.
TEST_F(Wildcards, FolderPatternsFindEachSitesFile) {
  for (const std::string site : {"Halle3", "Aula", "Hidden"}) {
    fs::create_directories(path("sites/" + site));
    put("sites/" + site + "/SYSTEM.INI", "BAUDRATE=" + std::to_string(site.size()) + "\n");
  }
  ASSERT_TRUE(::SetFileAttributesW(path("sites/Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
  put("sites/SYSTEM.INI", "");  // a file, where only folders match
  before_ = files();
  // The parts without wildcards stay as typed.
  expect_run({"--get", "BAUDRATE", "sites\\*\\system.ini"},
             {0, "sites\\Aula\\system.ini:BAUDRATE=4\nsites\\Halle3\\system.ini:BAUDRATE=6\n", "", {}});
  for (const bool unquoted : {false, true}) {
    const RunResult result = run_program(program_, {"--beside", "sites/*/SYSTEM.INI"}, dir_, {.unquoted = unquoted});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    Record aula;
    aula.store(Field::BAUDRATE, 4);
    aula.store(Field::TONE_COUNT, 5);
    EXPECT_EQ(get("sites/Aula/SYSTEM.DAT"), container_of(aula));
    EXPECT_TRUE(fs::exists(path("sites/Halle3/SYSTEM.DAT")));
    EXPECT_FALSE(fs::exists(path("sites/Hidden/SYSTEM.DAT")));
    fs::remove(path("sites/Aula/SYSTEM.DAT"));
    fs::remove(path("sites/Halle3/SYSTEM.DAT"));
  }
}

// The fleet commands over a pattern: --set changes every matching file or
// none, --diff compares each with the standard, and --json names each file
// with its backslashes, which a strict reader takes back as typed.
TEST_F(Wildcards, FleetCommandsTakeEveryMatchingFile) {
  for (const std::string site : {"Halle3", "Aula"}) {
    fs::create_directories(path("sites/" + site));
    put("sites/" + site + "/SYSTEM.INI", "BAUDRATE=" + std::to_string(site.size()) + "\n");
  }
  put("standard.ini", "BAUDRATE=4\n");
  before_ = files();
  const auto sites = [&] { return get("sites/Aula/SYSTEM.INI") + get("sites/Halle3/SYSTEM.INI"); };
  const std::string as_found = sites();
  expect_run({"--diff", "standard.ini", "sites\\*\\SYSTEM.INI"},
             {1, "--- standard.ini\n+++ sites\\Halle3\\SYSTEM.INI\n-BAUDRATE=4\n+BAUDRATE=6\n", "", {}});
  expect_run({"--set", "BAUDRATE=9600", "-n", "sites\\*\\SYSTEM.INI"},
             {1,
              "--- sites\\Aula\\SYSTEM.INI\n+++ sites\\Aula\\SYSTEM.INI\n-BAUDRATE=4\n+BAUDRATE=9600\n"
              "--- sites\\Halle3\\SYSTEM.INI\n+++ sites\\Halle3\\SYSTEM.INI\n-BAUDRATE=6\n+BAUDRATE=9600\n",
              "",
              {}});
  // One file that cannot hold the value, and no file changes.
  put("sites/Aula/SYSTEM.INI", "SYSTEM_MODE=1\nNO_AGE=0\n");
  const std::string held = sites();
  for (const bool unquoted : {false, true}) {
    const RunResult refused =
        run_program(program_, {"--set", "SYSTEM_MODE=0", "sites\\*\\SYSTEM.INI"}, dir_, {.unquoted = unquoted});
    EXPECT_EQ(refused.status, shown_status(kSourceFailed));
    EXPECT_EQ(refused.errors,
              "sysconv: sites\\Aula\\SYSTEM.INI: SYSTEM_MODE=0 would also change NO_AGE to 1, so the file is left as "
              "it was\nsysconv: 1 of the 2 files cannot be changed as asked, so no file is changed\n");
    EXPECT_EQ(sites(), held);
  }
  put("sites/Aula/SYSTEM.INI", "BAUDRATE=4\n");
  EXPECT_EQ(sites(), as_found);
  const RunResult changed = run_program(program_, {"--set", "BAUDRATE=9600", "sites/*/SYSTEM.INI"}, dir_);
  EXPECT_EQ(changed.status, 0);
  EXPECT_EQ(sites(), "BAUDRATE=9600\nBAUDRATE=9600\n");
  const RunResult json = run_program(program_, {"--get", "BAUDRATE", "--json", "sites\\*\\SYSTEM.INI"}, dir_);
  EXPECT_EQ(json.status, 0);
  const std::vector<Json> objects = json_lines(json.output);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(objects[0]["file"].text(), "sites\\Aula\\SYSTEM.INI");
  EXPECT_EQ(objects[1]["file"].text(), "sites\\Halle3\\SYSTEM.INI");
  EXPECT_EQ(objects[1]["settings"]["BAUDRATE"].text(), "9600");
}

TEST_F(Wildcards, CheckReadsEveryMatchingFile) {
  expect_run({"--check", "*.ini"},
             {1,
              ".\\-x.ini:1: BRIGHTNESS: 308 does not fit, stored as 52\n"
              "A.INI:1: BRIGHTNESS: 301 does not fit, stored as 45\n"
              "b.ini:1: BRIGHTNESS: 300 does not fit, stored as 44\n"
              "c.Ini:1: BRIGHTNESS: 302 does not fit, stored as 46\n"
              "Küche Süd.ini:1: BRIGHTNESS: 303 does not fit, stored as 47\n",
              "",
              {}});
  // A blank can be typed only in quotes.
  expect_run({"--check", "Küche S*.ini"},
             {1, "Küche Süd.ini:1: BRIGHTNESS: 303 does not fit, stored as 47\n", "", {}}, false);
  // A text form under another name reads as the text it is.
  expect_run({"*.txt", "--check"}, {1, "notes.txt:1: BRIGHTNESS: 307 does not fit, stored as 51\n", "", {}});
}

TEST_F(Wildcards, APatternWithoutMatchIsKeptAndReported) {
  const struct {
    std::vector<std::string> arguments;
    Expected expected;
  } cases[] = {
      {{"*.xyz"}, {shown_status(kSourceFailed), "Could not open source file *.xyz\n", "", {}}},
      // Only a hidden and a system file would match.
      {{"s*m.ini"}, {shown_status(kSourceFailed), "Could not open source file s*m.ini\n", "", {}}},
      {{"h?dden.ini"}, {shown_status(kSourceFailed), "Could not open source file h?dden.ini\n", "", {}}},
      {{"missing\\*.ini"}, {shown_status(kSourceFailed), "Could not open source file missing\\*.ini\n", "", {}}},
      // In a directory part only folders match: sub\\notes.txt is a file.
      {{"s*\\notes.txt\\x.dat"},
       {shown_status(kSourceFailed), "Could not open source file s*\\notes.txt\\x.dat\n", "", {}}},
      {{"--check", "*.xyz", "b.ini"},
       {shown_status(kSourceFailed),
        "*.xyz: Could not open source file *.xyz\nb.ini:1: BRIGHTNESS: 300 does not fit, stored as 44\n", "", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    expect_run(c.arguments, c.expected);
  }
}

TEST_F(Wildcards, OptionsAndTheirValuesAreNotExpanded) {
  // Expanded, the destination would be out1.DAT, which would be replaced.
  // As given, it is no name a file may have: the run fails with the name as
  // given, which Wine reports only once the new file is to be put in place.
  const std::vector<std::string> destinations[] = {
      {"-o", "out?.DAT", "b.ini"}, {"--output", "out?.DAT", "b.ini"}, {"--output=out?.DAT", "b.ini"}};
  for (const auto& arguments : destinations) {
    SCOPED_TRACE(arguments.front());
    for (const bool unquoted : {false, true}) {
      const RunResult result = run_program(program_, arguments, dir_, {.unquoted = unquoted});
      EXPECT_EQ(result.status, shown_status(kDestinationFailed));
      EXPECT_TRUE(result.output == "Cannot open destination file out?.DAT\n" ||
                  result.output == cut(300) + "Cannot write destination file out?.DAT\n")
          << result.output;
      EXPECT_EQ(get("out1.DAT"), "old");
      EXPECT_EQ(files(), before_);
    }
  }

  const std::string misused = "; see sysconv --help\n";
  expect_run({"-*.ini"}, {shown_status(kDestinationFailed), "", "sysconv: unknown option -*.ini" + misused, {}});
  expect_run({"--chec?", "b.ini"},
             {shown_status(kDestinationFailed), "", "sysconv: unknown option --chec?" + misused, {}});
  const RunResult help = run({"/?"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: sysconv")) << help.output;
}

}  // namespace
}  // namespace sysconv::testing
