// The command line as a technician and a script use it: help and version,
// misused options, several files, -o in both directions and --check, each
// checked by its output, its standard error, its status and its files.
#include "converter_fixture.hpp"
#include "support/golden.hpp"

namespace sysconv::testing {
namespace {

TEST_F(Converter, HelpAndVersionPrintOnStandardOutput) {
  for (const std::string option : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(option);
    const RunResult result = run({option});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.starts_with("Usage: sysconv [FILE.INI | FILE]...\n")) << result.output;
    EXPECT_NE(result.output.find("--check"), std::string::npos);
    EXPECT_NE(result.output.find("-o, --output NAME"), std::string::npos);
    EXPECT_NE(result.output.find("man sysconv"), std::string::npos);
  }
  const RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "sysconv 1.0.0\n");
  EXPECT_TRUE(files().empty());
}

TEST_F(Converter, MisusedCommandLinesAreToldOnStandardError) {
  put("a.ini", "BRIGHTNESS=7\n");
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"-x", "a.ini"}, "sysconv: unknown option -x; see sysconv --help\n"},
      {{"--chek", "a.ini"}, "sysconv: unknown option --chek; see sysconv --help\n"},
      {{"a.ini", "-o"}, "sysconv: -o needs the name of the file to write; see sysconv --help\n"},
      {{"-o", "x.DAT", "a.ini", "a.ini"},
       "sysconv: -o names the output of one file, but 2 files are given; see sysconv --help\n"},
      {{"--check", "-o", "x.DAT", "a.ini"}, "sysconv: --check writes nothing, so it takes no -o; see sysconv --help\n"},
      {{"noextension"},
       "sysconv: noextension has no \".\": give a text form ending in .INI, or a SYSTEM.DAT to decompile\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult result = run_misused(c.arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.error);
    EXPECT_EQ(files(), (std::set<std::string>{"a.ini"}));
  }
}

TEST_F(Converter, SeveralFilesConvertAsIfGivenAlone) {
  Record bright;
  bright.store(Field::BRIGHTNESS, 7);
  bright.store(Field::TONE_COUNT, 5);
  put("a.ini", "BRIGHTNESS=7\n");
  put("b.ini", "BRIGHTNESS=7\nFoo=1\n");
  put("old.dat", container_of(bright));
  const RunResult result = run({"a.ini", "b.ini", "old.dat"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "b.ini:\nUnknown Parameter 'Foo' in line 2\n");
  EXPECT_EQ(get("a.DAT"), container_of(bright));
  EXPECT_EQ(get("b.DAT"), container_of(bright));
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(bright));
  EXPECT_EQ(files(), (std::set<std::string>{"a.ini", "b.ini", "old.dat", "a.DAT", "b.DAT", "SYSTEM.INI.decompiled"}));
}

TEST_F(Converter, AFailureAmongSeveralFilesGivesItsStatusAndTheRestConvert) {
  put("a.ini", "BRIGHTNESS=7\n");
  put("c.ini", "BRIGHTNESS=7\n");
  put("bad.dat", "not a SYSTEM.DAT");
  const RunResult result = run({"a.ini", "missing.ini", "bad.dat", "c.ini"});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output,
            "missing.ini:\nCould not open source file missing.ini\nbad.dat:\nPossibly not SYSTEM.DAT file\n");
  EXPECT_EQ(files(), (std::set<std::string>{"a.ini", "c.ini", "bad.dat", "a.DAT", "c.DAT"}));

}

TEST_F(Converter, ManyFilesConvertInOneRunWithFewOpenFilesAllowed) {
  // More files than one batch makes durable together, and far more than
  // the process may have open at once.
  std::vector<std::string> many;
  for (int i = 0; i < 1100; ++i) {
    // Spelled out digit by digit: GCC 12 warns falsely about std::to_string
    // inside a string sum here.
    std::string name = "t";
    for (int unit = 1000; unit > 0; unit /= 10) name.push_back(static_cast<char>('0' + i / unit % 10));
    name += ".ini";
    many.push_back(name);
    put(name, "BRIGHTNESS=" + name.substr(1, 4) + "\n");
  }
  const RunResult result = run(many, {.most_open_files = 64});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  Record last;
  last.store(Field::BRIGHTNESS, 1099 % 256);
  last.store(Field::TONE_COUNT, 5);
  EXPECT_EQ(get("t1099.DAT"), container_of(last));
  EXPECT_EQ(files().size(), 2200U);
}

TEST_F(Converter, AFileThatAnEarlierOneWritesIsReadAsItLeftIt) {
  Record bright;
  bright.store(Field::BRIGHTNESS, 7);
  bright.store(Field::TONE_COUNT, 5);
  put("site.ini", "BRIGHTNESS=7\n");
  put("site.DAT", default_container());
  EXPECT_EQ(run({"site.ini", "site.DAT"}).status, 0);
  EXPECT_EQ(get("site.DAT"), container_of(bright));
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(bright));
}

TEST_F(Converter, SeveralFilesForOneDestinationAreRefusedBeforeAnythingIsWritten) {
  fs::create_directories(path("x"));
  fs::create_directories(path("y"));
  put("x/a.ini", "BRIGHTNESS=7\n");
  put("y/a.ini", "BRIGHTNESS=8\n");
  put("one.dat", default_container());
  put("two.dat", default_container());
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"x/a.ini", "y/a.ini"}, "x/a.ini and y/a.ini would both write a.DAT: nothing is converted\n"},
      {{"one.dat", "x/a.ini", "two.dat"},
       "one.dat and two.dat would both write SYSTEM.INI.decompiled: nothing is converted\n"},
      {{"x/a.ini", "x/a.ini"}, "x/a.ini and x/a.ini would both write a.DAT: nothing is converted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, c.message);
    EXPECT_EQ(files(), (std::set<std::string>{"x", "y", "one.dat", "two.dat"}));
  }
}

TEST_F(Converter, OutputNamesTheDestinationInEitherDirection) {
  Record bright;
  bright.store(Field::BRIGHTNESS, 7);
  bright.store(Field::TONE_COUNT, 5);
  put("a.ini", "BRIGHTNESS=7\n");
  put("site.dat", container_of(bright));
  EXPECT_EQ(run({"-o", "terminal 3.DAT", "a.ini"}).status, 0);
  EXPECT_EQ(get("terminal 3.DAT"), container_of(bright));
  EXPECT_EQ(run({"site.dat", "--output", "edit.ini"}).status, 0);
  EXPECT_EQ(get("edit.ini"), canonical_text(bright));
  EXPECT_EQ(files(), (std::set<std::string>{"a.ini", "site.dat", "terminal 3.DAT", "edit.ini"}));

  const RunResult same = run({"-o", "a.ini", "a.ini"});
  EXPECT_EQ(same.status, shown_status(kDestinationFailed));
  EXPECT_EQ(same.output, "Source and destination are the same file a.ini\n");
  EXPECT_EQ(get("a.ini"), "BRIGHTNESS=7\n");
}

TEST_F(Converter, CheckReportsWhatAConversionPassesOverAndWritesNothing) {
  put("SYSTEM.INI", "BAUDRATE=1152OO\nBRIGHTNESS=300\nTRACK_HZ=250Hz, 500 Hz, 1kHz\nPRINTER=GEBE2\nFoo=1\n");
  put("clean.ini", golden_file("every_key.decompiled"));
  put("empty.ini", "");
  Record odd;
  odd.store(Field::PRINTER, 7);
  put("odd.dat", container_of(odd));
  put("text.dat", "SYSTEM_MODE=1\n");
  const std::set<std::string> before = files();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{"--check"}, 1,
       "SYSTEM.INI:1: BAUDRATE: '1152OO' is not wholly a number, read as 1152\n"
       "SYSTEM.INI:2: BRIGHTNESS: 300 does not fit, stored as 44\n"
       "SYSTEM.INI:3: TRACK_HZ: '250Hz' is not wholly a number, read as 250\n"
       "SYSTEM.INI:3: TRACK_HZ: 'Hz' is not wholly a number, read as 0\n"
       "SYSTEM.INI:3: TRACK_HZ: '1kHz' is not wholly a number, read as 1\n"
       "SYSTEM.INI:4: PRINTER: 'GEBE2' is not a printer name, the setting stays as it was\n"
       "SYSTEM.INI:5: Unknown Parameter 'Foo' in line 5\n"},
      {{"--check", "clean.ini"}, 0, ""},
      {{"--check", "empty.ini", "clean.ini"}, 1, "empty.ini: No setting found: a conversion writes the built-in defaults\n"},
      {{"--check", "odd.dat"}, 1, "odd.dat: PRINTER holds 7, which its line PRINTER=GEBE reads back as 1\n"},
      {{"--check", "text.dat", "clean.ini"}, shown_status(kSourceFailed),
       "text.dat: Possibly not SYSTEM.DAT file\n"
       "text.dat: Hint: text.dat is a text form; give it a name ending in .INI to compile it\n"},
      {{"--check", "clean.ini", "gone.ini"}, shown_status(kSourceFailed),
       "gone.ini: Could not open source file gone.ini\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(files(), before);
  }
}

}  // namespace
}  // namespace sysconv::testing
