// The converter as a user runs it: real processes in a scratch directory,
// checked by their files, messages and exit statuses.
#include "converter_fixture.hpp"
#include "support/golden.hpp"

namespace sysconv::testing {
namespace {

// Without arguments the converter reads SYSTEM.INI and writes SYSTEM.DAT in its working directory.
// A text without settings is worth a message but is no failure: the defaults are written and the
// status stays 0.
TEST_F(Converter, CompilesSystemIniWithoutArguments) {
  put("SYSTEM.INI", "; nothing but a comment\n");
  const RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, shown(MessageId::NoSetting, {"SYSTEM.INI", "SYSTEM.DAT"}));
  EXPECT_EQ(get("SYSTEM.DAT"), default_container());
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
}

TEST_F(Converter, MissingSystemIniLeavesSystemDatAlone) {
  // The source is missing, so the destination must not even be emptied; its old bytes show whether
  // it was.
  put("SYSTEM.DAT", "old");
  const RunResult result = run({});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, shown(MessageId::SourceOpen, {"SYSTEM.INI"}));
  EXPECT_EQ(get("SYSTEM.DAT"), "old");
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.DAT"}));
}

TEST_F(Converter, ArgumentWithoutDotIsToldOnStandardError) {
  // The file exists, so the refusal can only come from its name.
  put("SYSTEM", "QVR ");
  const RunResult result = run_misused({"SYSTEM"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, shown(MessageId::NoExtension, {"SYSTEM"}));
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM"}));
}

TEST_F(Converter, IniExtensionInAnyCaseCompilesToItsStem) {
  fs::create_directories(path("cfg"));
  const struct {
    std::string argument;
    // Only the last extension is replaced, by ".DAT" in capitals, and the stem keeps its letter
    // case: two.dots.ini gives two.dots.DAT. The directory is dropped, so cfg/Site-A.ini is
    // written to the working directory.
    std::string destination;
  } cases[] = {
      {"setup.ini", "setup.DAT"},
      {"Plant.INI", "Plant.DAT"},
      {"mixed.Ini", "mixed.DAT"},
      {"cfg/Site-A.ini", "Site-A.DAT"},
      {"two.dots.ini", "two.dots.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // 30 is the default brightness, so every case must compile to default_container(), and without
    // a message.
    put(c.argument, "BRIGHTNESS=30\n");
    const RunResult result = run({c.argument});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(get(c.destination), default_container());
  }
  EXPECT_FALSE(fs::exists(path("cfg/Site-A.DAT")));
}

TEST_F(Converter, OtherExtensionsDecompileIntoTheWorkingDirectory) {
  fs::create_directories(path("sub.d"));
  sysconv::Record record;
  record.store(sysconv::Field::SYSTEM_MODE, 1);
  const std::string binary = container_of(record);
  for (const std::string argument : {"SYSTEM.DAT", "SYSTEM.BIN", "notes.txt", "SYSTEM.INI.BAK", "sub.d/SYSTEM",
                                     "sub.d/SYSTEM.DAT", "SYSTEM.INI2"}) {
    SCOPED_TRACE(argument);
    put(argument, binary);
    // All cases share one destination and one expected text, so a result left by the previous case
    // would hide a run that wrote nothing.
    fs::remove(path("SYSTEM.INI.decompiled"));
    const RunResult result = run({argument});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(record));
  }
  EXPECT_FALSE(fs::exists(path("sub.d/SYSTEM.INI.decompiled")));
}

TEST_F(Converter, DecompiledTextCompilesBackToTheSameFile) {
  sysconv::Record record;
  record.store(sysconv::Field::PRINTER, 2);
  // Entries 2 to 9 are cleared, which leaves the first two and agrees with the TONE_COUNT of 2
  // stored next.
  for (std::size_t i = 2; i < 10; ++i) record.store(sysconv::Field::SV_FREQ, i, 0);
  record.store(sysconv::Field::TONE_COUNT, 2);
  record.store(sysconv::Field::THRESHOLD, 13, 700);
  record.set_text(sysconv::Field::TERM_NAME, "Halle 3");
  const std::string binary = container_of(record);
  put("SYSTEM.DAT", binary);
  ASSERT_EQ(run({"SYSTEM.DAT"}).status, 0);
  // The text takes the name that a run without arguments reads.
  fs::rename(path("SYSTEM.INI.decompiled"), path("SYSTEM.INI"));
  // Without this the comparison below could find the original SYSTEM.DAT and pass although nothing
  // was compiled.
  fs::remove(path("SYSTEM.DAT"));
  const RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("SYSTEM.DAT"), binary);
}

TEST_F(Converter, BundledExampleIsTheCanonicalTextOfTheDefaults) {
  const std::string example = read_file(source_tree() / "examples" / "SYSTEM.INI");
  put("SYSTEM.INI", example);
  // The second run reads the SYSTEM.DAT written here, so there is no point in going on if this one
  // fails.
  ASSERT_EQ(run({}).status, 0);
  EXPECT_EQ(get("SYSTEM.DAT"), default_container());
  const RunResult result = run({"SYSTEM.DAT"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  // The expected text comes from a fresh Record, without the TONE_COUNT that default_container()
  // stores: both must read the same as text.
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(sysconv::Record{}));
}

TEST_F(Converter, GoldenFilesConvertBothWays) {
  const std::string binary = bytes_of_hex_dump(golden_file("every_key.dat.hex"));
  put("every_key.ini", golden_file("every_key.ini"));
  RunResult result = run({"every_key.ini"});
  EXPECT_EQ(result.status, 0);
  // Each line of the golden text that a conversion passes over, as the
  // comments in that text say, and as --check words it.
  EXPECT_EQ(result.output, golden_file("every_key.messages"));
  EXPECT_EQ(get("every_key.DAT"), binary);

  put("golden.dat", binary);
  result = run({"golden.dat"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  std::string text = golden_file("every_key.decompiled");
#ifdef _WIN32
  // The golden text has '\n' line ends while the converter writes "\r\n" on Windows, so the
  // expected text is converted in the same way as in canonical_text().
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  text = crlf;
#endif
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), text);
}

TEST_F(Converter, TextFormProblemsAreReportedAndTheFileStillWritten) {
  put("SYSTEM.INI", "SYSTEM_MODE=1\nSTART_COLOR=purple\nFoo=1\nBRIGHTNESS\n");
  const RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  std::string expected = shown(MessageId::UnknownColourName, {"purple"}) + shown(MessageId::UnknownKey, {"Foo", "3"});
  expected += shown(MessageId::MissingValue, {"BRIGHTNESS", "4"});
  // The text sets SYSTEM_MODE but no thresholds, so each of the five tones is reported, after the
  // messages about single lines.
  for (int tone = 1; tone <= 5; ++tone) expected += shown(MessageId::EmptyThreshold, {std::to_string(tone)});
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(get("SYSTEM.DAT").size(), sysconv::kContainerSize);
}

TEST_F(Converter, MissingBinarySource) {
  const RunResult result = run({"absent.dat"});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, shown(MessageId::SourceOpen, {"absent.dat"}));
  EXPECT_TRUE(files().empty());
}

TEST_F(Converter, RejectedSourceCreatesNothing) {
  // The extension alone decides the direction, so this text is taken for a binary and rejected.
  // Because it looks like a text form a hint follows, which broken.dat in the next test does not
  // get.
  put("SYSTEM.TXT", "SYSTEM_MODE=1\n");
  const RunResult result = run({"SYSTEM.TXT"});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, shown(MessageId::NotContainer, {}) + shown(MessageId::HintTextForm, {"SYSTEM.TXT"}));
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.TXT"}));
}

TEST_F(Converter, RejectedSourceKeepsTheEarlierDecompiledText) {
  put("SYSTEM.INI.decompiled", "my earlier edits\n");
  put("broken.dat", std::string(911, 'x'));
  const RunResult result = run({"broken.dat"});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, shown(MessageId::NotContainer, {}));
  // The source has to be judged before the destination is touched; otherwise a bad file would cost
  // the user the edited text.
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), "my earlier edits\n");
  EXPECT_EQ(files(), (std::set<std::string>{"broken.dat", "SYSTEM.INI.decompiled"}));
}

TEST_F(Converter, DestinationThatIsADirectory) {
  put("SYSTEM.INI", "BRIGHTNESS=1\n");
  fs::create_directories(path("SYSTEM.DAT"));
  RunResult result = run({});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::DestinationOpen, {"SYSTEM.DAT"}));

  // SYSTEM.DAT is a directory by now, so the good binary needs another name.
  put("SYSTEM.DAT.bin", default_container());
  fs::create_directories(path("SYSTEM.INI.decompiled"));
  result = run({"SYSTEM.DAT.bin"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::DestinationOpen, {"SYSTEM.INI.decompiled"}));
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT", "SYSTEM.DAT.bin", "SYSTEM.INI.decompiled"}));
}

// On POSIX a directory can be opened for reading and only the read fails. The user is still to be
// told that the source cannot be opened, in both directions.
TEST_F(Converter, SourceThatIsADirectory) {
  fs::create_directories(path("SYSTEM.INI"));
  fs::create_directories(path("folder.dat"));
  RunResult result = run({});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, shown(MessageId::SourceOpen, {"SYSTEM.INI"}));
  result = run({"folder.dat"});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, shown(MessageId::SourceOpen, {"folder.dat"}));
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "folder.dat"}));
}

TEST_F(Converter, SourceThatIsTheDestinationIsRefused) {
  put("SYSTEM.INI.decompiled", default_container());
  // The "./" makes the argument differ from the destination's name, so comparing the two as
  // strings would not find that they are one file.
  const RunResult result = run({"./SYSTEM.INI.decompiled"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::SameFile, {"./SYSTEM.INI.decompiled"}));
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), default_container());
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI.decompiled"}));
}

TEST_F(Converter, SameFileUnderAnotherNameIsRefused) {
  put("site.DAT", "BRIGHTNESS=7\n");
  std::error_code error;
  // Two names for one file: site.ini would compile into site.DAT, which is itself. Only the
  // identity of the file shows that, not its path.
  fs::create_hard_link(path("site.DAT"), path("site.ini"), error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  const RunResult result = run({"site.ini"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::SameFile, {"site.ini"}));
  EXPECT_EQ(get("site.DAT"), "BRIGHTNESS=7\n");
}

TEST_F(Converter, ReplacingKeepsThePermissionBits) {
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("SYSTEM.DAT", "old");
  // Mode 0640, narrower than the 0644 a new file commonly gets, so a replacement that did not take
  // over the old bits would show.
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(path("SYSTEM.DAT"), mode);
  ASSERT_EQ(run({}).status, 0);
  EXPECT_EQ(get("SYSTEM.DAT"), default_container());
#ifndef _WIN32
  // Windows keeps little more than a read-only flag of these bits, so they are compared on POSIX
  // only.
  EXPECT_EQ(fs::status(path("SYSTEM.DAT")).permissions() & fs::perms::mask, mode);
#endif
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
}

TEST_F(Converter, FailedWriteLeavesTheOldDestination) {
  if (!sysconv::testing::file_size_limits_supported()) GTEST_SKIP() << "no file size limits here";
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("SYSTEM.DAT", "old binary");
  put("good.dat", default_container());
  put("SYSTEM.INI.decompiled", "old text");
  // The limit makes the write itself fail, not the opening, so DestinationWrite is expected and
  // not DestinationOpen.
  const sysconv::testing::RunOptions no_space{.no_file_space = true};

  RunResult result = run({}, no_space);
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::DestinationWrite, {"SYSTEM.DAT"}));
  EXPECT_EQ(get("SYSTEM.DAT"), "old binary");

  result = run({"good.dat"}, no_space);
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::DestinationWrite, {"SYSTEM.INI.decompiled"}));
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), "old text");
  // The old contents survive in both directions, and no partly written file is left beside them.
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT", "good.dat", "SYSTEM.INI.decompiled"}));
}

}  // namespace
}  // namespace sysconv::testing
