// Files as technicians' editors save them, names and lines that would break
// a message, text fields the text form cannot carry, and the hints that say
// what to do: each case as a user meets it, through the real program.
#include <string>
#include <string_view>

#include "converter_fixture.hpp"
#include "support/utf16.hpp"

namespace sysconv::testing {
namespace {

// UTF-8 as UTF-16 without a mark, written apart from the converter so that
// its decoder is checked against it.
std::string utf16_of(std::string_view utf8, bool big_endian) { return testing::utf16(utf8, big_endian, false); }

// No byte of the output but its line ends is a control byte.
::testing::AssertionResult only_plain_lines(std::string_view output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Where char is signed, a byte such as 0xC3 is negative and would count as below 32; the cast
    // lets the bytes of UTF-8 letters pass.
    const auto byte = static_cast<unsigned char>(output[i]);
    // Tab and carriage return are rejected too, since the line feed is the one exception. Bytes
    // from 128 up pass here, so a raw 0x9B would be caught by the tests' comparison with the exact
    // text instead.
    if ((byte < 32 && output[i] != '\n') || byte == 127) {
      return ::testing::AssertionFailure() << "control byte " << int{byte} << " at " << i << " of:\n" << output;
    }
  }
  return ::testing::AssertionSuccess();
}

// Latin-1 letters only in the first line, so that the text without a mark
// is plainly UTF-16; a name beyond the first plane needs surrogate pairs.
const std::string kPlainText =
    "; K\xC3\xBC" "che\r\n"
    "BRIGHTNESS=55\r\n"
    "FOO=1\n"
    "TERM_NAME=K\xC3\xBC" "che \xE2\x84\xA6 \xF0\x9F\x8E\xA7\r\n"
    "SV_FREQ=3,4\r\n";

// The plain UTF-8 file is checked against a record built by hand, and every other encoding is then
// compared with that run. The first part uses ASSERT because a wrong reference would make the
// comparisons below meaningless.
TEST_F(Converter, TextFormsInTheEncodingsEditorsSaveReadAsTheirUtf8) {
  put("plain.ini", kPlainText);
  const RunResult plain = run({"plain.ini"});
  ASSERT_EQ(plain.status, 0);
  // FOO is on the third line although the text mixes CR LF with a bare LF: each counts as one line
  // end, and the comment line counts as well.
  ASSERT_EQ(plain.output, shown(MessageId::UnknownKey, {"FOO", "3"}));
  Record expected;
  expected.store(Field::BRIGHTNESS, 55);
  expected.set_text(Field::TERM_NAME, "K\xC3\xBC" "che \xE2\x84\xA6 \xF0\x9F\x8E\xA7");
  // SV_FREQ=3,4 lists two values, so entries 2 to 9 are expected as 0, while entries 0 and 1 stay
  // as a new Record holds them.
  for (std::size_t i = 2; i < 10; ++i) expected.store(Field::SV_FREQ, i, 0);
  // The text never names TONE_COUNT; 2 is expected because SV_FREQ lists two values. The tests
  // whose text has no SV_FREQ line expect 5.
  expected.store(Field::TONE_COUNT, 2);
  ASSERT_EQ(get("plain.DAT"), container_of(expected));

  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + kPlainText},
      {"UTF-16 LE with its mark (Notepad's Unicode)", "\xFF\xFE" + utf16_of(kPlainText, false)},
      {"UTF-16 BE with its mark", "\xFE\xFF" + utf16_of(kPlainText, true)},
      {"UTF-16 LE without a mark", utf16_of(kPlainText, false)},
      {"UTF-16 BE without a mark", utf16_of(kPlainText, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("edited.ini", c.content);
    const RunResult result = run({"edited.ini"});
    EXPECT_EQ(result.status, 0);
    // The outputs can be compared as they are because the message quotes a key and a line number,
    // not the name of the file. An equal line number also shows that a mark or a change of
    // encoding does not shift the count.
    EXPECT_EQ(result.output, plain.output);
    EXPECT_EQ(get("edited.DAT"), get("plain.DAT"));
  }
}

TEST_F(Converter, BrokenUtf16IsReadAsReplacementCharactersAndReported) {
  // Has no line end, so that a case can put its broken bytes directly after "ab", inside the
  // value.
  const std::string name = utf16_of("TERM_NAME=ab", false);
  // Stands for the unit 0xD83D, which lies in the high surrogate range 0xD800 to 0xDBFF and means
  // nothing without a low surrogate after it.
  const std::string lone_high = "\x3D\xD8";  // the first half of U+1F3A7, little-endian
  const struct {
    const char* what;
    std::string content;
    std::string output;
    // One broken unit or odd byte becomes one U+FFFD, which is EF BF BD in UTF-8. What follows
    // must survive: "ab", a lone high surrogate and "c" give "ab", the replacement and "c".
    std::string term_name;
  } cases[] = {
      {"odd length", "\xFF\xFE" + utf16_of("; x\nBRIGHTNESS=55\n", false) + name + "c",
       shown(MessageId::OddByte, {"3"}), "ab\xEF\xBF\xBD"},
      {"high surrogate without its pair", "\xFF\xFE" + name + lone_high + utf16_of("c\nBRIGHTNESS=55\n", false),
       shown(MessageId::UnpairedSurrogate, {"1"}), "ab\xEF\xBF\xBD" "c"},
      {"low surrogate alone, after a message about an earlier line",
       "\xFF\xFE" + utf16_of("FOO=1\nBRIGHTNESS=55\n", false) + name + std::string("\x00\xDC", 2) + utf16_of("\n", false),
       shown(MessageId::UnknownKey, {"FOO", "1"}) + shown(MessageId::UnpairedSurrogate, {"3"}), "ab\xEF\xBF\xBD"},
      {"high surrogate at the end", "\xFF\xFE" + utf16_of("BRIGHTNESS=55\n", false) + name + lone_high,
       shown(MessageId::UnpairedSurrogate, {"2"}), "ab\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("broken.ini", c.content);
    const RunResult result = run({"broken.ini"});
    // Broken text is reported but still compiled, so the status is that of a success and the other
    // settings reach the container.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    Record expected;
    expected.store(Field::BRIGHTNESS, 55);
    expected.set_text(Field::TERM_NAME, c.term_name);
    expected.store(Field::TONE_COUNT, 5);
    EXPECT_EQ(get("broken.DAT"), container_of(expected));
  }
}

TEST_F(Converter, EveryMessageIsOneLineWhateverItQuotes) {
  std::string erasing;
  // On a terminal, ESC [1A moves the cursor up a line and ESC [2K erases that line. Quoted raw,
  // three such pairs would wipe out the messages printed just before.
  for (int i = 0; i < 3; ++i) erasing += "\x1B[1A\x1B[2K";
  // The literal is split after \x7F and \x9B because a hex escape takes every hex digit that
  // follows: the E of ELF and the 2 of 2J would otherwise become part of it.
  static constexpr char kProgram[] = "\x7F" "ELF\x02\x01\x01\0\0\0\0\x1B]0;pwned\x07\r\nTERM\x08\x08=\x1B[31m\x9B" "2J\n";
  // The length is given because the bytes include zeros, at which a plain C string would end; the
  // 1 taken off is the terminating zero.
  const std::string program(kProgram, sizeof kProgram - 1);
  const struct {
    const char* what;
    std::string content;
    // Control bytes appear as \xNN and a backslash is doubled, so a backslash in the input cannot
    // be mistaken for an escape. The quote of the program's first line ends before its first zero
    // byte, after \x01. NoSetting is expected just where no known key has a value.
    std::string output;
  } cases[] = {
      {"escape sequences as a key",
       "START_COLOR=purple\nFOO=1\n" + erasing + "=1\n",
       shown(MessageId::UnknownColourName, {"purple"}) + shown(MessageId::UnknownKey, {"FOO", "2"}) +
           shown(MessageId::UnknownKey, {"\\x1B[1A\\x1B[2K\\x1B[1A\\x1B[2K\\x1B[1A\\x1B[2K", "3"})},
      {"escape sequences as a colour", "START_COLOR=\x1B[2Jred\\\n",
       shown(MessageId::UnknownColourName, {"\\x1B[2Jred\\\\"})},
      {"lines without \"=\"", "TERM_NAME Foo\nBRIGHTNESS\r\n",
       shown(MessageId::MissingValue, {"TERM_NAME Foo", "1"}) + shown(MessageId::MissingValue, {"BRIGHTNESS", "2"}) +
           shown(MessageId::NoSetting, {"input.ini", "input.DAT"})},
      {"a program given as a text form", program,
       shown(MessageId::MissingValue, {"\\x7FELF\\x02\\x01\\x01", "1"}) +
           shown(MessageId::UnknownKey, {"TERM\\x08\\x08", "2"}) +
           shown(MessageId::NoSetting, {"input.ini", "input.DAT"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("input.ini", c.content);
    const RunResult result = run({"input.ini"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    // Looks at the bytes themselves, so that the test does not rest on the expected text alone.
    EXPECT_TRUE(only_plain_lines(result.output));
  }
}

#ifndef _WIN32
// Windows allows no control bytes in a file name.
TEST_F(Converter, ControlBytesInFileNamesAreEscaped) {
  const RunResult missing = run({"new\nline\x1B[2K.ini"});
  EXPECT_EQ(missing.output, shown(MessageId::SourceOpen, {"new\\x0Aline\\x1B[2K.ini"}));
  EXPECT_TRUE(only_plain_lines(missing.output));

  // The file exists, but its name does not end in .ini, so it is taken for a container and
  // refused. Its content reads as settings, which brings the hint, and the hint is what quotes the
  // name.
  put("two\nlines.txt", "BRIGHTNESS=5\n");
  const RunResult rejected = run({"two\nlines.txt"});
  EXPECT_EQ(rejected.status, shown_status(kSourceFailed));
  EXPECT_EQ(rejected.output,
            shown(MessageId::NotContainer, {}) + shown(MessageId::HintTextForm, {"two\\x0Alines.txt"}));
  EXPECT_TRUE(only_plain_lines(rejected.output));
}
#endif

// Records whose text fields hold bytes that a line of the text form cannot
// carry: decompiled they show "?" there, with a message, and compiled back
// every other setting is as it was.
TEST_F(Converter, TextFieldsComeBackWithoutChangingOtherSettings) {
  const struct {
    const char* what;
    std::string term_name, font_normal, font_large, font_stat;  // as the record holds them
    std::string term_name_back, font_normal_back, font_large_back, font_stat_back;
    // One message for a field, however many of its bytes were replaced, with the fonts before
    // TERM_NAME.
    std::string messages;
  } cases[] = {
      {"line feed that would set SYSTEM_MODE", "x\nSYSTEM_MODE=1", "A", "B", "C", "x?SYSTEM_MODE=1", "A", "B", "C",
       shown(MessageId::TextReplaced, {"TERM_NAME"})},
      {"carriage return", "Halle\r3", "A", "B", "C", "Halle?3", "A", "B", "C",
       shown(MessageId::TextReplaced, {"TERM_NAME"})},
      {"byte 26 in a font ID", "Halle 3", "A\x1A" "B", "B", "C", "Halle 3", "A?B", "B", "C",
       shown(MessageId::TextReplaced, {"FONT9_ID_NORMAL"})},
      {"semicolon", "a;b", "A", "B", "C", "a?b", "A", "B", "C", shown(MessageId::TextReplaced, {"TERM_NAME"})},
      {"all of them in every text field", "\n;\r\x1A\x1B[2J\x7F", "\n;\r", ";\x1A" "Z", "\r\n\x1A", "?????[2J?", "???",
       "??Z", "???",
       shown(MessageId::TextReplaced, {"FONT9_ID_NORMAL"}) + shown(MessageId::TextReplaced, {"FONT9_ID_LARGE"}) +
           shown(MessageId::TextReplaced, {"FONT9_ID_STAT"}) + shown(MessageId::TextReplaced, {"TERM_NAME"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record original;
    original.store(Field::BRIGHTNESS, 77);
    original.store(Field::PRINTER, 4);
    // Differs from the 1 in the first case's TERM_NAME, so that a line feed let through there
    // could show as a changed mode.
    original.store(Field::SYSTEM_MODE, 2);
    original.store(Field::PROT_SET, 3);
    original.store(Field::TONE_COUNT, 5);
    original.set_text(Field::TERM_NAME, c.term_name);
    original.set_text(Field::FONT9_ID_NORMAL, c.font_normal);
    original.set_text(Field::FONT9_ID_LARGE, c.font_large);
    original.set_text(Field::FONT9_ID_STAT, c.font_stat);
    put("SYSTEM.DAT", container_of(original));
    const RunResult decompiled = run({"SYSTEM.DAT"});
    EXPECT_EQ(decompiled.status, 0);
    // Each field written with "?" is named, and what it holds beside the
    // line that shows it, as --check says it.
    std::string replaced;
    for (const std::string& line : lines_of(decompiled.output)) {
      if (line.starts_with("Control characters")) replaced += line + "\n";
    }
    EXPECT_EQ(replaced, c.messages);
    const RunResult checked = run({"--check", "SYSTEM.DAT"});
    // Both sides are sorted because only the set of messages has to agree, not their order;
    // --check also puts the file name before each line, which is removed first.
    EXPECT_EQ(sorted(lines_of(decompiled.output)), sorted(lines_of(without_prefix(checked.output, "SYSTEM.DAT: "))));

    fs::remove(path("back.ini"));
    // The text cannot be compiled under the name it was written to: HintsSayWhatToDo expects
    // SameFile for that. As back.ini it compiles to back.DAT and leaves the original SYSTEM.DAT
    // alone.
    fs::rename(path("SYSTEM.INI.decompiled"), path("back.ini"));
    const RunResult compiled = run({"back.ini"});
    EXPECT_EQ(compiled.status, 0);
    // A "?" is ordinary text, so compiling it back has nothing to report.
    EXPECT_EQ(compiled.output, "");
    // Starts from a copy of the original and changes the four texts alone, so a difference in any
    // other setting fails the comparison.
    Record expected = original;
    expected.set_text(Field::TERM_NAME, c.term_name_back);
    expected.set_text(Field::FONT9_ID_NORMAL, c.font_normal_back);
    expected.set_text(Field::FONT9_ID_LARGE, c.font_large_back);
    expected.set_text(Field::FONT9_ID_STAT, c.font_stat_back);
    EXPECT_EQ(get("back.DAT"), container_of(expected));
  }
}

TEST_F(Converter, HintsSayWhatToDo) {
  const std::string settings = "; Standort Halle 3\nBRIGHTNESS=55\n";
  const struct {
    const char* what;
    std::string file;
    std::string content;
    // NotContainer comes for any content that is not a container; HintTextForm follows only where
    // the content reads as settings, in UTF-16 as well. Damaged binary data and prose without a
    // setting get no hint.
    std::string output;
    int status;
  } cases[] = {
      {"a text form saved by Notepad as .txt", "SYSTEM.INI.txt", settings,
       shown(MessageId::NotContainer, {}) + shown(MessageId::HintTextForm, {"SYSTEM.INI.txt"}), kSourceFailed},
      {"a backup of a text form", "SYSTEM.INI.BAK", settings,
       shown(MessageId::NotContainer, {}) + shown(MessageId::HintTextForm, {"SYSTEM.INI.BAK"}), kSourceFailed},
      {"a UTF-16 text form as .txt", "Halle.txt", "\xFF\xFE" + utf16_of(settings, false),
       shown(MessageId::NotContainer, {}) + shown(MessageId::HintTextForm, {"Halle.txt"}), kSourceFailed},
      {"a broken SYSTEM.DAT", "broken.dat", std::string("QVR \x88\x03\0\0SYS ", 12) + std::string(100, '\x01'),
       shown(MessageId::NotContainer, {}), kSourceFailed},
      {"a text without settings", "notes.txt", "Halle 3, Eingang links\n", shown(MessageId::NotContainer, {}),
       kSourceFailed},
      {"the decompiled text compiled directly", "SYSTEM.INI.decompiled", settings,
       shown(MessageId::SameFile, {"SYSTEM.INI.decompiled"}) +
           shown(MessageId::HintRenameFirst, {"SYSTEM.INI.decompiled"}),
       kDestinationFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, since the check of files() below expects the input to be
    // the only file.
    for (const auto& name : files()) fs::remove(path(name));
    put(c.file, c.content);
    const RunResult result = run({c.file});
    EXPECT_EQ(result.status, shown_status(c.status));
    EXPECT_EQ(result.output, c.output);
    // A refused run must leave nothing behind, neither a result nor a temporary file, and the
    // input must keep its bytes, even where source and destination are the same file.
    EXPECT_EQ(files(), (std::set<std::string>{c.file}));
    EXPECT_EQ(get(c.file), c.content);
  }
}

TEST_F(Converter, ATextWithoutSettingsSaysSoAndWritesTheDefaults) {
  const struct {
    const char* what;
    std::string content;
    // Holds just the messages that come before NoSetting, which the loop adds for every case. A
    // value that is only a comment, as in "BRIGHTNESS= ; hell", counts as missing.
    std::string output;
  } cases[] = {
      {"an empty file", "", ""},
      {"only comments", "; SYSTEM_MODE=1\n\n", ""},
      {"not a text form", "Halle 3, Eingang links\n", shown(MessageId::MissingValue, {"Halle 3, Eingang links", "1"})},
      {"keys without values", "SYSTEM_MODE=\nBRIGHTNESS= ; hell\n",
       shown(MessageId::MissingValue, {"SYSTEM_MODE", "1"}) + shown(MessageId::MissingValue, {"BRIGHTNESS", "2"})},
      {"UTF-32, which is not read", std::string("\xFF\xFE\0\0S\0\0\0=\0\0\0" "1\0\0\0\n\0\0\0", 20), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("SYSTEM.INI", c.content);
    // Old content that is no container shows that the defaults are really written over an existing
    // file.
    put("SYSTEM.DAT", "old");
    // Without arguments the converter reads SYSTEM.INI and writes SYSTEM.DAT in its working
    // directory.
    const RunResult result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output + shown(MessageId::NoSetting, {"SYSTEM.INI", "SYSTEM.DAT"}));
    EXPECT_EQ(get("SYSTEM.DAT"), default_container());
  }
  put("SYSTEM.INI", "PRINTER=HP\n");
  const RunResult known_key = run({});
  EXPECT_EQ(known_key.output, "Line 1: " + shown(MessageId::CheckNotAPrinter, {"PRINTER", "HP"}))
      << "a known key counts as a setting, even with a value it leaves alone";
}

}  // namespace
}  // namespace sysconv::testing
