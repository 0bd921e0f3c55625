// The command line as a technician and a script use it: help and version,
// misused options, several files, -o in both directions and --check, each
// checked by its output, its standard error, its status and its files.
#include "converter_fixture.hpp"
#include "support/golden.hpp"

namespace sysconv::testing {
namespace {

// The scratch directory starts empty, and the last check looks at it after all four runs, so a
// file written by any of them shows. run() adds the other half of the name: it expects standard
// error to be empty.
TEST_F(Converter, HelpAndVersionPrintOnStandardOutput) {
  for (const std::string option : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(option);
    const RunResult result = run({option});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.starts_with("Usage: sysconv ")) << result.output;
    // The blanks around an option belong to the match: they find its entry in the option list, not
    // a mention of it in running text.
    for (const char* listed : {"  -o, --output NAME ", "  --beside ", "  --strict ", "  --check ", "  --get KEY",
                               "  --values ", "  --set KEY=VALUE ", "  -n, --dry-run ", "  --diff STANDARD ",
                               "  --ignore KEY", "  --json ", "  -h, --help, /? ", "  --version ", "  -- "}) {
      EXPECT_NE(result.output.find(listed), std::string::npos) << listed;
    }
    // Where the guide and the key reference are on this platform.
#ifdef _WIN32
    EXPECT_NE(result.output.find("README.txt beside sysconv.exe; every key: settings.md beside it."), std::string::npos);
#else
    // A build tree holds no installed documents: the source tree's, where
    // the build tree lies in it, else where this build installs them.
    const fs::path beside_build = fs::weakly_canonical(program_).parent_path().parent_path() / "docs/settings.md";
    // The path goes up two levels from the resolved program: /w/build/sysconv gives
    // /w/docs/settings.md. SYSCONV_DOC_DIR has to be a string literal, since it is joined to
    // "/settings.md" by literal concatenation.
    const std::string reference = fs::exists(beside_build) ? beside_build.string() : SYSCONV_DOC_DIR "/settings.md";
    EXPECT_NE(result.output.find("man sysconv; every key: " + reference + "."), std::string::npos) << result.output;
#endif
    // lines_of() splits at '\n' alone, so a line may still end in '\r', which takes no column and
    // is not counted. The length is in bytes: a character outside ASCII counts more than once
    // towards the 80.
    for (const std::string& line : lines_of(result.output)) {
      EXPECT_LE(line.size() - (line.ends_with('\r') ? 1 : 0), 80U) << line;
    }
  }
  const RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so the number here has to change together with the program's
  // version.
  EXPECT_EQ(version.output, "sysconv 1.2.0\n");
  EXPECT_TRUE(files().empty());
}

// Every command line that asks for nothing this program does, in one
// table: told in one line on standard error, status -2, and no file read
// or written (a.ini keeps its bytes, no file appears).
TEST_F(Converter, MisusedCommandLinesAreToldOnStandardError) {
  // A source that converts without complaint, so that a refusal below comes from the command line
  // and not from the file.
  put("a.ini", "BRIGHTNESS=7\n");
  const std::string json_goes_with = "--check, --get, --diff or --set";
  const struct {
    std::vector<std::string> arguments;
    // The complete standard error, compared as a whole: a second complaint about the same command
    // line would fail the row.
    std::string error;
  } cases[] = {
      {{"-x", "a.ini"}, shown(MessageId::UnknownOption, {"-x"})},
      {{"--chek", "a.ini"}, shown(MessageId::UnknownOption, {"--chek"})},
      {{"--helpme"}, shown(MessageId::UnknownOption, {"--helpme"})},
      {{"a.ini", "-o"}, shown(MessageId::OptionNeedsName, {"-o"})},
      {{"a.ini", "--output"}, shown(MessageId::OptionNeedsName, {"--output"})},
      {{"--output=", "a.ini"}, shown(MessageId::OptionNeedsName, {"-o"})},
      {{"-o", "x", "-o", "y", "a.ini"}, shown(MessageId::OptionGivenTwice, {"-o"})},
      {{"-o", "x", "--output=y", "a.ini"}, shown(MessageId::OptionGivenTwice, {"--output"})},
      {{"-o", "x.DAT", "a.ini", "a.ini"}, shown(MessageId::OutputOfSeveral, {"2"})},
      {{"--check", "-o", "x.DAT", "a.ini"}, shown(MessageId::CheckTakesNoOutput, {})},
      {{"noextension"}, shown(MessageId::NoExtension, {"noextension"})},
      {{"a.ini", "--set"}, shown(MessageId::OptionNeedsValue, {"--set"})},
      {{"a.ini", "--get"}, shown(MessageId::OptionNeedsValue, {"--get"})},
      {{"--diff", "a.ini", "--ignore"}, shown(MessageId::OptionNeedsValue, {"--ignore"})},
      // Options that contradict each other or the action.
      {{"--beside", "-o", "x.DAT", "a.ini"}, shown(MessageId::OptionsConflict, {"-o", "--beside"})},
      {{"--check", "--strict", "a.ini"}, shown(MessageId::OptionsConflict, {"--check", "--strict"})},
      {{"--check", "--beside", "a.ini"}, shown(MessageId::OptionsConflict, {"--check", "--beside"})},
      {{"--get", "BAUDRATE", "-o", "x", "a.ini"}, shown(MessageId::OptionsConflict, {"--get", "-o"})},
      {{"--set", "BAUDRATE=1", "--strict", "a.ini"}, shown(MessageId::OptionsConflict, {"--set", "--strict"})},
      {{"--diff", "--beside", "a.ini"}, shown(MessageId::OptionsConflict, {"--diff", "--beside"})},
      {{"--get", "BAUDRATE", "--check", "a.ini"}, shown(MessageId::OptionsConflict, {"--get", "--check"})},
      {{"--check", "--set", "BAUDRATE=1", "a.ini"}, shown(MessageId::OptionsConflict, {"--check", "--set"})},
      {{"--get", "BAUDRATE", "--values", "--json", "a.ini"}, shown(MessageId::OptionsConflict, {"--values", "--json"})},
      // Options that shape only one action.
      {{"--values", "a.ini"}, shown(MessageId::OptionOnlyWith, {"--values", "--get"})},
      {{"--check", "--values", "a.ini"}, shown(MessageId::OptionOnlyWith, {"--values", "--get"})},
      {{"-n", "a.ini"}, shown(MessageId::OptionOnlyWith, {"--dry-run", "--set"})},
      {{"--diff", "--dry-run", "a.ini"}, shown(MessageId::OptionOnlyWith, {"--dry-run", "--set"})},
      {{"--json", "a.ini"}, shown(MessageId::OptionOnlyWith, {"--json", json_goes_with})},
      {{"--ignore", "LOOP", "a.ini"}, shown(MessageId::OptionOnlyWith, {"--ignore", "--diff or --set --dry-run"})},
      {{"--get", "BAUDRATE", "--ignore", "LOOP", "a.ini"},
       shown(MessageId::OptionOnlyWith, {"--ignore", "--diff or --set --dry-run"})},
      // Keys and names refused before any file is read.
      {{"--get", "BAUDRATE,Foo", "a.ini"}, shown(MessageId::NoSuchKey, {"Foo"})},
      {{"--diff", "--ignore", "Threshold11", "a.ini"}, shown(MessageId::NoSuchKeyRow, {"Threshold11", "Threshold", "10"})},
      {{"--set", "BAUDRATE=1", "-n", "--ignore", "Foo", "a.ini"}, shown(MessageId::NoSuchKey, {"Foo"})},
      {{"--set", "Foo=1", "a.ini"}, shown(MessageId::NoSuchKey, {"Foo"})},
      {{"--set", "BAUDRATE=1", "a.ini", "noextension"}, shown(MessageId::NoExtension, {"noextension"})},
  };
  for (const auto& c : cases) {
    // The rows have no names, so the printed argument list tells which one failed.
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // run() would fail these rows by itself, because it expects nothing on standard error.
    const RunResult result = run_misused(c.arguments);
    // POSIX hands a parent only the low eight bits of an exit status, so -2 arrives there as 254.
    // That is why expected statuses go through shown_status() and are not compared as they stand.
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.error);
    // Both checks are needed: files() sees names only, so a rewritten a.ini would pass it, and
    // get() would not notice a stray file. The rows share one directory, so a file left by one row
    // fails the later ones too.
    EXPECT_EQ(get("a.ini"), "BRIGHTNESS=7\n");
    EXPECT_EQ(files(), (std::set<std::string>{"a.ini"}));
  }
}

// One rule in every mode: the status of the first file that failed, -1
// for a source and -2 for a destination or the command line; else 1 where
// a file was found wanting, held back or different (or a dry run would
// change it); else 0.
TEST_F(Converter, OneStatusRuleInEveryMode) {
  const struct {
    std::vector<std::string> arguments;
    // The status as the program returns it; the loop below passes it through shown_status(). For
    // example, a.ini, noextension, gone.ini gives -2, because noextension is the first to fail,
    // while typo.ini before gone.ini under --strict gives -1, because a failure outranks the 1.
    int status;
  } cases[] = {
      {{"a.ini", "b.ini"}, 0},
      {{"a.ini", "gone.ini", "b.ini"}, kSourceFailed},
      {{"a.ini", "noextension", "gone.ini"}, kDestinationFailed},
      {{"--strict", "typo.ini", "a.ini"}, 1},
      {{"--strict", "typo.ini", "gone.ini"}, kSourceFailed},
      {{"--check", "a.ini", "b.ini"}, 0},
      {{"--check", "typo.ini", "a.ini"}, 1},
      {{"--check", "typo.ini", "gone.ini"}, kSourceFailed},
      {{"--get", "BAUDRATE", "typo.ini"}, 0},
      {{"--get", "BAUDRATE", "gone.ini", "noextension"}, kSourceFailed},
      {{"--diff", "a.ini", "b.ini"}, 0},
      {{"--diff", "a.ini", "typo.ini", "b.ini"}, 1},
      {{"--diff", "a.ini", "typo.ini", "gone.ini"}, kSourceFailed},
      {{"--set", "LOOP=0", "a.ini", "b.ini"}, 0},
      {{"--set", "LOOP=0", "-n", "a.ini"}, 0},
      {{"--set", "LOOP=1", "-n", "a.ini", "b.ini"}, 1},
      {{"--set", "LOOP=1", "-n", "a.ini", "gone.ini"}, kSourceFailed},
      {{"--set", "LOOP=1", "a.ini", "gone.ini"}, kSourceFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // The sources are written anew for each row, since a --set without -n may have changed them. A
    // dry run of LOOP=1 gives 1 only while the files do not hold that value yet. Destinations of
    // earlier rows stay, so later rows convert over them.
    put("a.ini", "BRIGHTNESS=7\n");
    put("b.ini", "BRIGHTNESS=7\n");
    // The value ends in two letters O, not zeros. --check and --strict find that wanting and
    // --diff finds it different from a.ini, but --get still reads a value and gives 0.
    put("typo.ini", "BRIGHTNESS=7\nBAUDRATE=1152OO\n");
    // Some rows name a file without an extension, which is told on standard error, so run() cannot
    // be used. Only the status matters here; the wording is checked by other tests.
    EXPECT_EQ(run_misused(c.arguments).status, shown_status(c.status));
  }
}

TEST_F(Converter, SeveralFilesConvertAsIfGivenAlone) {
  Record bright;
  bright.store(Field::BRIGHTNESS, 7);
  // A text form compiles to TONE_COUNT 5 without naming that key, as in default_container(), so
  // the expected record has to store it as well.
  bright.store(Field::TONE_COUNT, 5);
  put("a.ini", "BRIGHTNESS=7\n");
  put("b.ini", "BRIGHTNESS=7\nFoo=1\n");
  put("old.dat", container_of(bright));
  const RunResult result = run({"a.ini", "b.ini", "old.dat"});
  EXPECT_EQ(result.status, 0);
  // With several files a message is preceded by its file's name; with a single file the same
  // message stands alone.
  EXPECT_EQ(result.output, "b.ini: " + shown(MessageId::UnknownKey, {"Foo", "2"}));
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
  // The messages keep the order of the arguments. NotContainer does not take a file name, so only
  // the "bad.dat: " in front tells which file it is about.
  EXPECT_EQ(result.output, "missing.ini: " + shown(MessageId::SourceOpen, {"missing.ini"}) + "bad.dat: " +
                               shown(MessageId::NotContainer, {}));
  EXPECT_EQ(files(), (std::set<std::string>{"a.ini", "c.ini", "bad.dat", "a.DAT", "c.DAT"}));

  // A name without a "." is one failure among them: the first that failed
  // in the order given decides, wherever it stands.
  const RunResult first_missing = run_misused({"a.DAT", "missing.ini", "x"});
  // a.DAT, written by the run above, is the good file here. missing.ini stands before x, so its -1
  // is the status, although x is still told on standard error.
  EXPECT_EQ(first_missing.status, shown_status(kSourceFailed));
  EXPECT_EQ(first_missing.errors, shown(MessageId::NoExtension, {"x"}));
  // The last two names are swapped, so x is now the first to fail and its -2 decides.
  const RunResult first_named = run_misused({"a.DAT", "x", "missing.ini"});
  EXPECT_EQ(first_named.status, shown_status(kDestinationFailed));
}

TEST_F(Converter, ManyFilesConvertInOneRunWithFewOpenFilesAllowed) {
  // More files than one batch makes durable together, and far more than
  // the process may have open at once.
  std::vector<std::string> many;
  for (int i = 0; i < 1100; ++i) {
    // Spelled out digit by digit: GCC 12 warns falsely about std::to_string
    // inside a string sum here.
    std::string name = "t";
    // Four digits with leading zeros: i = 42 gives 0, 0, 4 and 2, so t0042.ini. The names stay
    // distinct as long as i is below 10000.
    for (int unit = 1000; unit > 0; unit /= 10) name.push_back(static_cast<char>('0' + i / unit % 10));
    name += ".ini";
    many.push_back(name);
    // BRIGHTNESS is cut to a byte, and the cut is reported. The remainder by 256 keeps every value
    // in range, so that the output can be expected to be empty.
    put(name, "BRIGHTNESS=" + std::to_string(i % 256) + "\n");
  }
  const RunResult result = run(many, {.most_open_files = 64});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  Record last;
  // 1099 - 4 * 256 = 75, the brightness in the last file of the list. A file handle kept open for
  // each earlier file would have passed the limit of 64 long before it.
  last.store(Field::BRIGHTNESS, 1099 % 256);
  last.store(Field::TONE_COUNT, 5);
  EXPECT_EQ(get("t1099.DAT"), container_of(last));
  // 1100 sources and 1100 destinations. Content is compared for the last file only; the count
  // shows that the others were written too and that nothing else remained.
  EXPECT_EQ(files().size(), 2200U);
}

TEST_F(Converter, SeveralFilesForOneDestinationAreRefusedBeforeAnythingIsWritten) {
  // The destination drops the source's directory, so x/a.ini and y/a.ini both go to a.DAT in the
  // working directory.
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
      {{"x/a.ini", "y/a.ini"}, shown(MessageId::SameDestination, {"x/a.ini", "y/a.ini", "a.DAT"})},
      {{"one.dat", "x/a.ini", "two.dat"},
       shown(MessageId::SameDestination, {"one.dat", "two.dat", "SYSTEM.INI.decompiled"})},
      {{"x/a.ini", "x/a.ini"}, shown(MessageId::SameDestination, {"x/a.ini", "x/a.ini", "a.DAT"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Unlike a misused option, this refusal is told on standard output, so run() with its check of
    // standard error fits.
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, c.message);
    // In the second row x/a.ini collides with nothing, yet a.DAT must not appear: one collision
    // holds back the whole run. files() does not descend into x and y, it lists them as names.
    EXPECT_EQ(files(), (std::set<std::string>{"x", "y", "one.dat", "two.dat"}));
  }
}

// Windows file names ignore letter case, POSIX ones do not: a.ini and A.ini
// are two files there, for two destinations.
TEST_F(Converter, NamesThatDifferInLetterCaseAreOneFileOnlyOnWindows) {
  Record seven;
  seven.store(Field::BRIGHTNESS, 7);
  seven.store(Field::TONE_COUNT, 5);
  put("a.ini", "BRIGHTNESS=7\n");
#ifdef _WIN32
  const RunResult result = run({"a.ini", "A.ini"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  // The destination named is the second file's, A.DAT, in that file's own spelling.
  EXPECT_EQ(result.output, shown(MessageId::SameDestination, {"a.ini", "A.ini", "A.DAT"}));
  EXPECT_EQ(files(), (std::set<std::string>{"a.ini"}));
#else
  put("A.ini", "BRIGHTNESS=8\n");
  // POSIX does not promise that letter case counts: on a volume that ignores it, the second put()
  // has overwritten a.ini and one name is left. The count therefore has to come after both files
  // are written.
  if (files().size() != 2) GTEST_SKIP() << "this file system ignores letter case";
  Record eight = seven;
  eight.store(Field::BRIGHTNESS, 8);
  const RunResult result = run({"a.ini", "A.ini"});
  // A refusal would be told here, so the test stops with its text before it compares files that
  // were never written.
  ASSERT_EQ(result.output, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(get("a.DAT"), container_of(seven));
  EXPECT_EQ(get("A.DAT"), container_of(eight));
  EXPECT_EQ(files(), (std::set<std::string>{"a.ini", "A.ini", "a.DAT", "A.DAT"}));
#endif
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

  // Writing to the source would destroy the user's text, so this is refused although both names
  // are valid, and a.ini must keep its bytes.
  const RunResult same = run({"-o", "a.ini", "a.ini"});
  EXPECT_EQ(same.status, shown_status(kDestinationFailed));
  EXPECT_EQ(same.output, shown(MessageId::SameFile, {"a.ini"}));
  EXPECT_EQ(get("a.ini"), "BRIGHTNESS=7\n");
}

TEST_F(Converter, CheckReportsWhatAConversionPassesOverAndWritesNothing) {
  // One kind of problem to a line. 300 is kept as 300 - 256 = 44, and 1152OO ends in letters, so
  // 1152 is read. In TRACK_HZ a blank separates values as a comma does: "500 Hz" is a good 500
  // followed by "Hz", which reads as 0.
  put("SYSTEM.INI", "BAUDRATE=1152OO\nBRIGHTNESS=300\nTRACK_HZ=250Hz, 500 Hz, 1kHz\nPRINTER=GEBE2\nFoo=1\n");
  put("clean.ini", golden_file("every_key.decompiled"));
  put("empty.ini", "");
  Record odd;
  // A printer number that the text form cannot express: it would be shown as PRINTER=GEBE, which
  // compiles to 1 and not back to 7.
  odd.store(Field::PRINTER, 7);
  put("odd.dat", container_of(odd));
  put("text.dat", "BRIGHTNESS=7\n");
  put("junk.dat", "not a SYSTEM.DAT");
  // Taken after the last put(), since every row is compared with it.
  const std::set<std::string> before = files();
  const struct {
    std::vector<std::string> arguments;
    // The status as the platform reports it: failing rows already call shown_status() in the
    // table, so the loop compares directly.
    int status;
    std::string output;
  } cases[] = {
      {{"--check"}, 1,
       "SYSTEM.INI:1: " + shown(MessageId::CheckNotANumber, {"BAUDRATE", "1152OO", "1152"}) +
           "SYSTEM.INI:2: " + shown(MessageId::CheckCut, {"BRIGHTNESS", "300", "44"}) +
           "SYSTEM.INI:3: " + shown(MessageId::CheckNotANumber, {"TRACK_HZ", "250Hz", "250"}) +
           "SYSTEM.INI:3: " + shown(MessageId::CheckNotANumber, {"TRACK_HZ", "Hz", "0"}) +
           "SYSTEM.INI:3: " + shown(MessageId::CheckNotANumber, {"TRACK_HZ", "1kHz", "1"}) +
           "SYSTEM.INI:4: " + shown(MessageId::CheckNotAPrinter, {"PRINTER", "GEBE2"}) +
           "SYSTEM.INI:5: " + shown(MessageId::UnknownKey, {"Foo", "5"})},
      {{"--check", "clean.ini"}, 0, ""},
      {{"--check", "empty.ini", "clean.ini"}, 1, "empty.ini: " + shown(MessageId::CheckNoSetting, {})},
      {{"--check", "odd.dat"}, 1, "odd.dat: " + shown(MessageId::CheckNotShown, {"PRINTER", "7", "PRINTER=GEBE", "1"})},
      // A text form under another name reads as the text it is.
      {{"--check", "text.dat", "clean.ini"}, 0, ""},
      {{"--check", "junk.dat", "clean.ini"}, shown_status(kSourceFailed), "junk.dat: " + shown(MessageId::NotContainer, {})},
      {{"--check", "clean.ini", "gone.ini"}, shown_status(kSourceFailed),
       "gone.ini: " + shown(MessageId::SourceOpen, {"gone.ini"})},
  };
  for (const auto& c : cases) {
    // back() needs at least one argument; the row that checks SYSTEM.INI by default still has
    // "--check".
    SCOPED_TRACE(c.arguments.back());
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(files(), before);
  }
}

// The table of values README's editor section gives: each, given to --set
// on the built-in defaults' SYSTEM.DAT, is taken, or refused with the very
// message the table quotes, as the table says the page does it.
TEST_F(Converter, TheEditorsExamplesInReadmeAreWhatSetDoes) {
  const std::string readme = read_file(source_tree() / "README.md");
  const std::size_t section = readme.find("## The settings editor in the browser");
  ASSERT_NE(section, std::string::npos);
  // The search starts at the section, so a table with the same heading earlier in the README is
  // not taken for this one.
  const std::size_t table = readme.find("| setting | typed |", section);
  ASSERT_NE(table, std::string::npos);
  // A cell's one backquoted text, or empty.
  const auto quoted = [](std::string_view cell) {
    // A missing opening quote is carried over into `close`, so one test covers both missing
    // quotes. " `LOOP` " gives LOOP.
    const std::size_t open = cell.find('`');
    const std::size_t close = open == std::string_view::npos ? open : cell.find('`', open + 1);
    return close == std::string_view::npos ? std::string() : std::string(cell.substr(open + 1, close - open - 1));
  };
  std::size_t rows = 0;
  // The table ends at the first empty line. If there is none, the length is larger than the text
  // and substr() stops at its end.
  for (const std::string& line : lines_of(readme.substr(table, readme.find("\n\n", table) - table))) {
    std::vector<std::string_view> cells;
    // Each cell lies between two neighbouring bars, so a row of three cells has four bars, and
    // text outside the outer bars is dropped. The cells are views into `line` and hold only for
    // this pass. A bar inside backquotes would split its cell too.
    for (std::size_t at = line.find('|'); at != std::string::npos;) {
      const std::size_t next = line.find('|', at + 1);
      if (next == std::string::npos) break;
      cells.push_back(std::string_view(line).substr(at + 1, next - at - 1));
      at = next;
    }
    // Leaves out the heading and the row of dashes below it, neither of which has a backquoted
    // key. The number of cells is tested first, because the other conditions read cells[0].
    if (cells.size() != 3 || quoted(cells[0]).empty() || cells[0].find("setting") != std::string_view::npos) continue;
    const std::string key = quoted(cells[0]);
    // A tab is shown as ⇥; nothing typed, as "(nothing)".
    const std::string typed = cells[1].find("(nothing)") != std::string_view::npos ? std::string() : quoted(cells[1]);
    std::string value;
    for (std::size_t at = 0; at < typed.size();) {
      // The arrow takes three bytes in UTF-8, so three are compared and skipped at once: "1⇥2" is
      // five bytes and becomes three characters. Near the end compare() just sees fewer bytes and
      // finds no match.
      const bool tab = typed.compare(at, 3, "\u21E5") == 0;
      value.push_back(tab ? '\t' : typed[at]);
      at += tab ? 3 : 1;
    }
    // Every row starts from the defaults again, since a value that was taken has changed the file.
    put("SYSTEM.DAT", default_container());
    // Key and value travel as one argument without a shell, so blanks and tabs arrive as they are.
    // A refusal may be told on either stream, hence run_misused() here and the joined output
    // below.
    const RunResult result = run_misused({"--set", key + "=" + value, "SYSTEM.DAT"});
    // A third cell with backquoted text quotes the message of a refusal; one without means that
    // the value is taken.
    const std::string said = quoted(cells[2]);
    if (said.empty()) {
      EXPECT_EQ(result.status, 0) << key << "=" << value << ": " << result.output << result.errors;
    } else {
      EXPECT_NE(result.status, 0) << key << "=" << value;
      EXPECT_NE((result.output + result.errors).find(said), std::string::npos)
          << key << "=" << value << " says:\n" << result.output << result.errors << "not:\n" << said;
    }
    ++rows;
  }
  // Rows that do not parse are skipped silently. Without this lower bound, a table in another
  // layout would let the test pass with nothing checked.
  EXPECT_GE(rows, 10U);
}

}  // namespace
}  // namespace sysconv::testing
