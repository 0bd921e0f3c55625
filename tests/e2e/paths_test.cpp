// What differs between platforms as a user sees it: names outside ASCII,
// line ends, exit codes and how an existing destination is replaced. The
// same expectations hold on Windows and on Linux.
#include <algorithm>

#include "converter_fixture.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sysconv::testing {
namespace {

// The record behind each binary source here that must convert cleanly. Tests pass it to
// container_of for the input and to canonical_text for the expected text, so both sides of a
// comparison come from the same two settings.
sysconv::Record some_record() {
  sysconv::Record record;
  record.store(sysconv::Field::SYSTEM_MODE, 1);
  record.set_text(sysconv::Field::TERM_NAME, "Halle 3");
  return record;
}

// Every line end is the platform's: CR LF on Windows, a lone LF elsewhere.
::testing::AssertionResult has_platform_line_ends(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
#ifdef _WIN32
    // CR and LF count only as a pair: "a\r\n" passes, "a\n" fails at byte 1 and "a\r" fails at
    // byte 1. The checks for the first and last byte come before the neighbour is read, so the
    // index stays inside the string.
    const bool stray = (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ||
                       (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
#else
    // A CR anywhere is out of place here, whether or not an LF follows it.
    const bool stray = bytes[i] == '\r';
#endif
    if (stray) return ::testing::AssertionFailure() << "line end out of place at byte " << i;
  }
  return ::testing::AssertionSuccess();
}

// The sources in "Prüfung" show that a destination goes to the working directory and not beside
// its source: "Prüfung/Straße.INI" gives "Straße.DAT". The text cases set BRIGHTNESS=30 and expect
// the default container.
TEST_F(Converter, NamesOutsideAsciiConvertInBothDirections) {
  fs::create_directories(path("Prüfung"));
  const std::string binary = container_of(some_record());
  const struct {
    std::string argument;
    std::string content;
    std::string destination;
    std::string expected;
  } cases[] = {
      {"Küche.ini", "BRIGHTNESS=30\n", "Küche.DAT", default_container()},
      {"Prüfung/Straße.INI", "BRIGHTNESS=30\n", "Straße.DAT", default_container()},
      // Outside every ANSI code page, and beyond UTF-16's first plane.
      {"Ωμέγα-日本-\xF0\x9F\x8E\xA7.ini", "BRIGHTNESS=30\n", "Ωμέγα-日本-\xF0\x9F\x8E\xA7.DAT",
       default_container()},
      {"Prüfung/Küche.dat", binary, "SYSTEM.INI.decompiled", canonical_text(some_record())},
#ifdef _WIN32
      {"Prüfung\\Sitz.INI", "BRIGHTNESS=30\n", "Sitz.DAT", default_container()},
#endif
  };
  // The cases share one directory and nothing is removed between them, so the set compared at the
  // end holds the sources and destinations of all of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    put(c.argument, c.content);
    const RunResult result = run({c.argument});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(get(c.destination), c.expected);
  }
  std::set<std::string> expected{"Prüfung", "Küche.ini", "Küche.DAT", "Straße.DAT",
                                 "Ωμέγα-日本-\xF0\x9F\x8E\xA7.ini", "Ωμέγα-日本-\xF0\x9F\x8E\xA7.DAT",
                                 "SYSTEM.INI.decompiled"};
#ifdef _WIN32
  expected.insert("Sitz.DAT");
#endif
  EXPECT_EQ(files(), expected);
}

// Directories stand in for files that can't be opened: "Übung.dat" is a directory used as a
// source, and "Müll.DAT" is one that blocks the destination of a good source. "Größe.ini" simply
// doesn't exist.
TEST_F(Converter, MessagesNameNonAsciiFilesAsTyped) {
  fs::create_directories(path("Prüfung"));
  fs::create_directories(path("Übung.dat"));
  put("Müll.ini", "BRIGHTNESS=30\n");
  fs::create_directories(path("Müll.DAT"));

  const struct {
    std::string argument;
    std::string message;
    int status;
  } cases[] = {
      {"Prüfung/Größe.ini", shown(MessageId::SourceOpen, {"Prüfung/Größe.ini"}), kSourceFailed},
      {"Übung.dat", shown(MessageId::SourceOpen, {"Übung.dat"}), kSourceFailed},
      {"Müll.ini", shown(MessageId::DestinationOpen, {"Müll.DAT"}), kDestinationFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const RunResult result = run({c.argument});
    EXPECT_EQ(result.status, shown_status(c.status));
    EXPECT_EQ(result.output, c.message);
  }
  // The set is what the test itself made, so a failed run may leave neither a destination nor a
  // temporary file behind.
  EXPECT_EQ(files(), (std::set<std::string>{"Prüfung", "Übung.dat", "Müll.ini", "Müll.DAT"}));
}

// Both names are hard links to one file, so the destination derived from "Kühl.ini" is the source
// itself. The run must refuse it before writing, or the text would be lost; the contents are
// compared afterwards for that reason.
TEST_F(Converter, SameFileUnderANonAsciiNameIsNamedAsTyped) {
  put("Kühl.DAT", "BRIGHTNESS=7\n");
  std::error_code error;
  fs::create_hard_link(path("Kühl.DAT"), path("Kühl.ini"), error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  const RunResult result = run({"Kühl.ini"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::SameFile, {"Kühl.ini"}));
  EXPECT_EQ(get("Kühl.DAT"), "BRIGHTNESS=7\n");
  EXPECT_EQ(files(), (std::set<std::string>{"Kühl.DAT", "Kühl.ini"}));
}

// The text with lone LFs is converted first, and its binary and messages become the reference for
// every other form of the same settings.
TEST_F(Converter, TextFormReadsTheSameWithAnyLineEnd) {
  const std::string lf = "SYSTEM_MODE=1\nTERM_NAME=Halle 3 ; Standort\nSV_FREQ=3,4\nBRIGHTNESS=30\n";
  put("SYSTEM.INI", lf);
  const RunResult first = run({});
  ASSERT_EQ(first.status, 0);
  const std::string expected = get("SYSTEM.DAT");

  // In the last case BRIGHTNESS=99 follows the byte 0x1A, yet the reference with 30 is expected,
  // so reading has to stop at that byte. Its literal is split after \x1A because the B of
  // BRIGHTNESS is a hex digit and would otherwise be taken into the escape.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"CR LF", "SYSTEM_MODE=1\r\nTERM_NAME=Halle 3 ; Standort\r\nSV_FREQ=3,4\r\nBRIGHTNESS=30\r\n"},
      {"mixed", "SYSTEM_MODE=1\r\nTERM_NAME=Halle 3 ; Standort\nSV_FREQ=3,4\r\nBRIGHTNESS=30\n"},
      {"no last line end", "SYSTEM_MODE=1\r\nTERM_NAME=Halle 3 ; Standort\r\nSV_FREQ=3,4\r\nBRIGHTNESS=30"},
      {"end of text mark", "SYSTEM_MODE=1\r\nTERM_NAME=Halle 3 ; Standort\r\nSV_FREQ=3,4\r\nBRIGHTNESS=30\r\n\x1A"
                           "BRIGHTNESS=99\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("SYSTEM.INI", c.text);
    // Without this, a run that wrote nothing would pass on the binary left by the run before.
    fs::remove(path("SYSTEM.DAT"));
    const RunResult result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, first.output);
    EXPECT_EQ(get("SYSTEM.DAT"), expected);
  }
}

TEST_F(Converter, TextAndMessagesUseThePlatformLineEnd) {
  put("SYSTEM.DAT", container_of(some_record()));
  ASSERT_EQ(run({"SYSTEM.DAT"}).status, 0);
  const std::string text = get("SYSTEM.INI.decompiled");
  // As many lines as the example, which is written with "\n" alone.
  const std::string example = read_file(source_tree() / "examples" / "SYSTEM.INI");
  // Counting "\n" works on both platforms, since CR LF also holds exactly one LF.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(example.begin(), example.end(), '\n'));
  EXPECT_TRUE(has_platform_line_ends(text));

  // An unknown key and an unknown colour give two messages but don't fail the run, so there is
  // more than one line end to check.
  put("SYSTEM.INI", "Foo=1\nSTART_COLOR=purple\n");
  const RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            shown(MessageId::UnknownKey, {"Foo", "1"}) + shown(MessageId::UnknownColourName, {"purple"}));
  EXPECT_TRUE(has_platform_line_ends(result.output_bytes));
}

// The numbers are written out rather than taken from shown_status, so this test also pins the
// values that scripts see.
TEST_F(Converter, ExitStatusesAreTheCodesThePlatformShows) {
#ifdef _WIN32
  // Windows keeps the full 32-bit code.
  const int source_failed = -1;
  const int destination_failed = -2;
#else
  // Only the low eight bits of an exit status survive here: -1 shows as 255 and -2 as 254.
  const int source_failed = 255;
  const int destination_failed = 254;
#endif
  // This has to run while the directory is still empty, as the missing SYSTEM.INI is what fails
  // it.
  EXPECT_EQ(run({}).status, source_failed);
  EXPECT_EQ(run_misused({"SYSTEM"}).status, destination_failed);
  // A directory takes the destination's name while the source, though empty, can be read, so the
  // failure comes from the destination.
  fs::create_directories(path("SYSTEM.DAT"));
  put("SYSTEM.INI", "");
  EXPECT_EQ(run({}).status, destination_failed);
  put("bad.dat", "QVR ");
  EXPECT_EQ(run({"bad.dat"}).status, source_failed);
}

// Writing into the old file would also change every other name for it; a
// new file renamed over the destination leaves those as they were.
TEST_F(Converter, ExistingDestinationIsReplacedByANewFile) {
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("SYSTEM.DAT", "old binary");
  put("good.dat", container_of(some_record()));
  put("SYSTEM.INI.decompiled", "old text");
  std::error_code no_link;
  fs::create_hard_link(path("SYSTEM.DAT"), path("earlier.DAT"), no_link);
  // The second link is tried only if the first was made. One error code then decides whether the
  // old contents are checked under the other names.
  if (!no_link) fs::create_hard_link(path("SYSTEM.INI.decompiled"), path("earlier.txt"), no_link);

  RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("SYSTEM.DAT"), default_container());
  result = run({"good.dat"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(some_record()));

  std::set<std::string> expected{"SYSTEM.INI", "SYSTEM.DAT", "good.dat", "SYSTEM.INI.decompiled"};
  if (!no_link) {
    EXPECT_EQ(get("earlier.DAT"), "old binary");
    EXPECT_EQ(get("earlier.txt"), "old text");
    expected.insert({"earlier.DAT", "earlier.txt"});
  }
  EXPECT_EQ(files(), expected);
}

// On POSIX systems a rename needs write permission on the directory, not on the file it replaces.
// The converter must therefore respect the destination's own permissions for this to hold.
TEST_F(Converter, ReadOnlyDestinationIsLeftAlone) {
#ifndef _WIN32
  // Root bypasses permission bits, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
#endif
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("good.dat", container_of(some_record()));
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const struct {
    std::vector<std::string> arguments;
    std::string destination;
  } cases[] = {{{}, "SYSTEM.DAT"}, {{"good.dat"}, "SYSTEM.INI.decompiled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    put(c.destination, "old");
    fs::permissions(path(c.destination), read_only);
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, shown(MessageId::DestinationOpen, {c.destination}));
    EXPECT_EQ(get(c.destination), "old");
  }
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "good.dat", "SYSTEM.DAT", "SYSTEM.INI.decompiled"}));
}

#ifdef _WIN32
// The counterpart of keeping the permission bits elsewhere.
TEST_F(Converter, HiddenDestinationStaysHidden) {
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("SYSTEM.DAT", "old");
  ASSERT_TRUE(::SetFileAttributesW(path("SYSTEM.DAT").c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(run({}).status, 0);
  EXPECT_EQ(get("SYSTEM.DAT"), default_container());
  EXPECT_NE(::GetFileAttributesW(path("SYSTEM.DAT").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
}
#endif

TEST_F(Converter, ReadOnlySourceConverts) {
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("good.dat", container_of(some_record()));
  fs::permissions(path("SYSTEM.INI"), read_only);
  fs::permissions(path("good.dat"), read_only);
  EXPECT_EQ(run({}).status, 0);
  EXPECT_EQ(get("SYSTEM.DAT"), default_container());
  EXPECT_EQ(run({"good.dat"}).status, 0);
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(some_record()));
}

// The null device reads as empty and could pass for an empty source, so it must be refused as one
// that can't be opened. The two endings cover both directions of conversion.
TEST_F(Converter, DeviceAsSourceIsRefused) {
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "null";
  // The links give the device names with the endings that the converter goes by.
  fs::create_symlink("/dev/null", path("null.dat"));
  fs::create_symlink("/dev/null", path("null.ini"));
#endif
  const std::set<std::string> before = files();
  for (const std::string& argument : {device + ".dat", device + ".ini"}) {
    SCOPED_TRACE(argument);
    const RunResult result = run({argument});
    EXPECT_EQ(result.status, shown_status(kSourceFailed));
    EXPECT_EQ(result.output, shown(MessageId::SourceOpen, {argument}));
  }
  EXPECT_EQ(files(), before);
}

// Renaming a new file over the link would replace the link and leave its target old. The test
// therefore checks that the link remains and that the target has the new bytes.
TEST_F(Converter, DestinationThatIsALinkIsWrittenThrough) {
  fs::create_directories(path("real"));
  put("real/SYSTEM.DAT", "old");
  std::error_code error;
  // A relative target is resolved from the link's own directory, so it leads to real/SYSTEM.DAT
  // under the working directory.
  fs::create_symlink(fs::path("real") / "SYSTEM.DAT", path("SYSTEM.DAT"), error);
  if (error || !fs::is_symlink(path("SYSTEM.DAT"))) GTEST_SKIP() << "no symbolic links here";
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  const RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(fs::is_symlink(path("SYSTEM.DAT")));
  EXPECT_EQ(get("real/SYSTEM.DAT"), default_container());
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT", "real"}));
  // files() shows "real" only as a name, so its entries are counted here: one means that no
  // temporary file stayed beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("real")), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace sysconv::testing
