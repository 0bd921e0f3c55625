// Texts far longer than the converter holds at once: a line of 100 MB in
// each kind of setting, a file of zero bytes and a sparse file. Each
// converts, and checks, as the same text with its long part shortened:
// the same SYSTEM.DAT and the same messages, whose echo of the long part
// is cut and gives its length. Memory is a benchmark figure
// (bench/process_bench.py), not a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converter_fixture.hpp"

namespace sysconv::testing {
namespace {

constexpr std::size_t kLongPart = 100'000'000;

// A text of `head`, `size` bytes of `fill` and `tail`.
struct Shape {
  std::string head;
  char fill;
  std::string tail;
};

void write_shape(const fs::path& path, const Shape& shape, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << shape.head;
  const std::string block(std::size_t{1} << 20, shape.fill);
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out << shape.tail;
}

// An echoed text of the shape: its start, as a message keeps it, and its
// length.
MessageArg echoed(const std::string& start, char fill, std::size_t size, const std::string& end) {
  std::string kept = start + std::string(std::min<std::size_t>(size, 300), fill);
  if (size <= 300) kept += end;
  return MessageArg(kept, start.size() + size + end.size());
}

struct Outcome {
  std::string binary;
  std::string converted;  // what the conversion says
  std::string checked;    // what --check says
  int check_status;
};

class LongInput : public Converter {
 protected:
  Outcome convert_and_check(const Shape& shape, std::size_t size) {
    write_shape(path("input.ini"), shape, size);
    Outcome outcome;
    outcome.converted = run({"input.ini"}).output;
    outcome.binary = get("input.DAT");
    const RunResult checked = run({"--check", "input.ini"});
    outcome.checked = checked.output;
    outcome.check_status = checked.status;
    fs::remove(path("input.ini"));
    fs::remove(path("input.DAT"));
    return outcome;
  }
};

// "input.ini:LINE: message", as a check prints a finding.
std::string found(int line, MessageId id, std::initializer_list<MessageArg> args) {
  return "input.ini:" + std::to_string(line) + ": " + said(id, args);
}

TEST_F(LongInput, ALineOfAHundredMegabytesReadsAsItsShortenedText) {
  const struct {
    const char* what;
    Shape shape;
    std::size_t short_size;
    // The messages of the conversion (its own, and the check's findings as
    // "Line N: " lines) and of the check, for a long part of `size` bytes.
    std::string (*converted)(std::size_t size);
    std::string (*checked)(std::size_t size);
  } cases[] = {
      {"a number followed by letters", {"TRACKLENGTH=15000", 'x', " ; a comment\nFoo=1\n"}, 3,
       [](std::size_t size) {
         return "Line 1: " + said(MessageId::CheckNotANumber, {"TRACKLENGTH", echoed("15000", 'x', size, ""), 15000}) +
                said(MessageId::UnknownKey, {"Foo", 2});
       },
       [](std::size_t size) {
         return found(1, MessageId::CheckNotANumber, {"TRACKLENGTH", echoed("15000", 'x', size, ""), 15000}) +
                found(2, MessageId::UnknownKey, {"Foo", 2});
       }},
      {"a number of many digits", {"BRIGHTNESS=", '0', "7\n"}, 2, [](std::size_t) { return std::string(); },
       [](std::size_t) { return std::string(); }},
      {"a list apart by blanks", {"VOLUME=-12,-20,", ' ', "-30,4 ; loud\n"}, 1,
       [](std::size_t) { return "Line 1: " + said(MessageId::CheckPastEntries, {"VOLUME", 3}); },
       [](std::size_t) { return found(1, MessageId::CheckPastEntries, {"VOLUME", 3}); }},
      {"a text", {"TERM_NAME=", 'n', "\n"}, 50,
       [](std::size_t size) {
         return "Line 1: " + said(MessageId::CheckTextCut, {"TERM_NAME", echoed("", 'n', size, ""), 41});
       },
       [](std::size_t size) {
         return found(1, MessageId::CheckTextCut, {"TERM_NAME", echoed("", 'n', size, ""), 41});
       }},
      {"a colour that runs on", {"TRACK_COLOR=red", 'x', "\n"}, 5,
       [](std::size_t size) { return said(MessageId::UnknownColourName, {echoed("red", 'x', size, "")}); },
       [](std::size_t size) {
         return "input.ini:1: " + said(MessageId::UnknownColourName, {echoed("red", 'x', size, "")});
       }},
      {"a colour before blanks and a comment", {"TRACK_COLOR=red", ' ', "; light\n"}, 1,
       [](std::size_t) { return std::string(); }, [](std::size_t) { return std::string(); }},
      {"a comment", {"; ", 'c', "\nBRIGHTNESS=7\n"}, 10, [](std::size_t) { return std::string(); },
       [](std::size_t) { return std::string(); }},
      {"a key with no \"=\"", {"BRIGHTNESS=7\nTERM_NAME ", 'x', "\n"}, 10,
       [](std::size_t size) { return said(MessageId::MissingValue, {echoed("TERM_NAME ", 'x', size, ""), 2}); },
       [](std::size_t size) {
         return "input.ini:2: " + said(MessageId::MissingValue, {echoed("TERM_NAME ", 'x', size, ""), 2});
       }},
      {"a row key's number after blanks", {"Threshold", ' ', "3=7,8\nThreshold11=1\n"}, 1,
       [](std::size_t) { return "Line 2: " + said(MessageId::CheckNoSuchRow, {"Threshold11"}); },
       [](std::size_t) { return found(2, MessageId::CheckNoSuchRow, {"Threshold11"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome long_text = convert_and_check(c.shape, kLongPart);
    const Outcome short_text = convert_and_check(c.shape, c.short_size);
    EXPECT_EQ(long_text.binary, short_text.binary);
    EXPECT_EQ(long_text.converted, c.converted(kLongPart));
    EXPECT_EQ(short_text.converted, c.converted(c.short_size));
    EXPECT_EQ(long_text.checked, c.checked(kLongPart));
    EXPECT_EQ(short_text.checked, c.checked(c.short_size));
    EXPECT_EQ(long_text.check_status, short_text.check_status);
  }
  EXPECT_EQ(files(), (std::set<std::string>{}));
}

// A wiped card reads as a file of zero bytes: a line's text ends at its
// first zero byte, so the file is one empty line, however long.
TEST_F(LongInput, ZeroBytesReadAsAnEmptyLine) {
  const Shape after_a_setting{"BRIGHTNESS=7\n", '\0', ""};
  const Outcome zeros = convert_and_check(after_a_setting, kLongPart);
  const Outcome none = convert_and_check(after_a_setting, 0);
  EXPECT_EQ(zeros.binary, none.binary);
  EXPECT_EQ(zeros.converted, "");
  EXPECT_EQ(zeros.checked, "");

  const Outcome only_zeros = convert_and_check({"", '\0', ""}, kLongPart);
  EXPECT_EQ(only_zeros.binary, default_container());
  EXPECT_EQ(only_zeros.converted, said(MessageId::NoSetting, {"input.ini", "input.DAT"}));
  EXPECT_EQ(only_zeros.checked, "input.ini: " + said(MessageId::CheckNoSetting));
  EXPECT_EQ(only_zeros.check_status, 1);
}

// A sparse file holds no byte on disk and reads as zero bytes: one past
// 4 GiB, so that no count of its bytes fits in 32 bits.
TEST_F(LongInput, ASparseFileReadsAsAnEmptyLine) {
  {
    std::ofstream out(path("input.ini"), std::ios::binary);
    out << "BRIGHTNESS=7\n";
  }
  const std::uintmax_t size = (std::uintmax_t{4} << 30) + 1;
  std::error_code error;
  fs::resize_file(path("input.ini"), size, error);
  if (error) GTEST_SKIP() << "no file of 4 GiB here: " << error.message();
  const RunResult converted = run({"input.ini"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.output, "");
  Record expected;
  expected.store(Field::BRIGHTNESS, 7);
  expected.store(Field::TONE_COUNT, 5);
  EXPECT_EQ(get("input.DAT"), container_of(expected));
  const RunResult checked = run({"--check", "input.ini"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.output, "");
}

}  // namespace
}  // namespace sysconv::testing
