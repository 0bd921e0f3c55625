// The reader's rules, line by line and key by key.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/record.hpp"
#include "text/long_line.hpp"
#include "text/reader.hpp"
#include "support/messages.hpp"
#include "support/text_compiler.hpp"
#include "support/text_generator.hpp"
#include "support/trickling_source.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

using testing::compile;
using testing::Compiled;
using testing::TricklingSource;

// The record a text without settings gives.
Record defaults_after_reading() {
  // Reading sets TONE_COUNT itself, from the SV_FREQ list, even when the text holds no setting.
  // The default list 3, 4, 5, 6, 7 has five tones before its first zero, hence the 5 on top of a
  // fresh record.
  Record record;
  record.store(Field::TONE_COUNT, 5);
  return record;
}

using Messages = std::vector<Message>;

// The line number goes in twice, as the message's own line and as its second argument, so
// comparing messages checks both.
Message missing_value(std::string_view text, std::uint64_t line) { return {MessageId::MissingValue, line, {text, line}}; }
Message unknown_key(std::string_view key, std::uint64_t line) { return {MessageId::UnknownKey, line, {key, line}}; }
Message empty_threshold(int tone) { return {MessageId::EmptyThreshold, 0, {tone}}; }
Message empty_weight(int tone, int hertz) { return {MessageId::EmptyWeight, 0, {tone, hertz}}; }

// Returns a run of neighbouring entries, so that a test also sees those behind the last number
// given, whether left at their default or cleared to zero.
std::vector<std::int64_t> entries(const Record& record, Field field, std::size_t first, std::size_t count) {
  std::vector<std::int64_t> values;
  for (std::size_t i = first; i < first + count; ++i) values.push_back(record.number(field, i));
  return values;
}

TEST(Reader, TextWithoutSettingsGivesTheDefaults) {
  for (const char* text : {"", "\n\n", "; comment\n   ; indented comment\n\t \n", "; no final line end"}) {
    const Compiled c = compile(text);
    EXPECT_TRUE(c.messages.empty());
    EXPECT_EQ(c.record, defaults_after_reading());
  }
}

TEST(Reader, CanonicalTextOfTheDefaultsReadsBackSilently) {
  IgnoredMessages ignored;
  // The writer's text of an untouched Record has to pass without a message, so what the writer
  // puts out by default must stay valid input for the reader.
  const Compiled c = compile(text_form_of(Record{}, ignored));
  EXPECT_TRUE(c.messages.empty());
  EXPECT_EQ(c.record, defaults_after_reading());
}

TEST(Reader, MalformedLinesAreReportedWithTheirLineNumbers) {
  // A line without "=" is quoted from its first non-blank on, trailing blanks included; one with
  // "=" but no value is quoted by its key alone. The value is looked at before the key, so "Nope="
  // and "THRESHOLD11=" count as missing values, not as an unknown key or row. A ";" inside a key
  // belongs to the key.
  const struct {
    const char* text;
    Messages messages;
  } cases[] = {
      {"SYSTEM_MODE 1\n", {missing_value("SYSTEM_MODE 1", 1)}},
      {"SYSTEM_MODE 1", {missing_value("SYSTEM_MODE 1", 1)}},
      {"\t  spaced out  \n", {missing_value("spaced out  ", 1)}},
      {"; ok\nSYSTEM_MODE=\n", {missing_value("SYSTEM_MODE", 2)}},
      {"; ok\nSYSTEM_MODE= ; mode\n", {missing_value("SYSTEM_MODE", 2)}},
      {"[general]\n", {missing_value("[general]", 1)}},
      {"\n\n\nFoo=1\n", {unknown_key("Foo", 4)}},
      {"=5\n", {unknown_key("", 1)}},
      {"SYSTEM_MODE;old=1\n", {unknown_key("SYSTEM_MODE;old", 1)}},
      {"SYSTEM MODE=1\n", {unknown_key("SYSTEM MODE", 1)}},
      {"THRESHOLD11=\n", {missing_value("THRESHOLD11", 1)}},
      {"Nope=\n", {missing_value("Nope", 1)}},
      // Only letters compare without case: these bytes differ from the
      // key's "_" and "1" in the same bit as a letter's two cases.
      {"SV\x7F" "FREQ=1\n", {unknown_key("SV\x7F" "FREQ", 1)}},
      {"LINE_SPACING\x7F" "ADDRESS=1\n", {unknown_key("LINE_SPACING\x7F" "ADDRESS", 1)}},
      {"BAUDRATE\x11=1\n", {unknown_key("BAUDRATE\x11", 1)}},
  };
  for (const auto& c : cases) {
    const Compiled compiled = compile(c.text);
    EXPECT_EQ(compiled.messages, c.messages) << c.text;
    // A reported line stores nothing: the record equals that of a text without settings.
    EXPECT_EQ(compiled.record, defaults_after_reading()) << c.text;
  }
}

// A THRESHOLD row is read as a number, past blanks and leading zeros and up to the first other
// character; 4294967297 is 2^32 + 1 and wraps to row 1. BASELEVEL12 also writes row 1, as only its
// first digit counts.
TEST(Reader, RowKeysNameTheirRow) {
  const struct {
    const char* line;
    Field field;
    // The place in the whole table, counted row by row. THRESHOLD rows have 12 entries, so row 10
    // begins at (10 - 1) * 12 = 108. BASELEVEL rows have 10, so the second number of baselevel3
    // lands at 2 * 10 + 1 = 21. PROT_THRESHOLD rows have 7: row 5 begins at 28.
    std::size_t index;
    std::int64_t value;
  } cases[] = {
      {"THRESHOLD10=5", Field::THRESHOLD, 108, 5},
      {"Threshold 3=7", Field::THRESHOLD, 24, 7},
      {"threshold03=8", Field::THRESHOLD, 24, 8},
      {"THRESHOLD3X=9", Field::THRESHOLD, 24, 9},
      {"THRESHOLD4294967297=4", Field::THRESHOLD, 0, 4},  // the row number wraps like any number
      {"BASELEVEL12=-40", Field::BASELEVEL, 0, -40},
      {"baselevel3=-1,-2", Field::BASELEVEL, 21, -2},
      {"PROT_THRESHOLD5=99", Field::PROT_THRESHOLD, 28, 99},
      {"PROT_LEVEL2=7", Field::PROT_LEVEL, 12, 7},
      {"PROT_FREQ3=9", Field::PROT_FREQ, 20, 9},
      {"prot_freq3=9", Field::PROT_FREQ, 20, 9},
      {"Prot_Threshold1=5", Field::PROT_THRESHOLD, 0, 5},
  };
  for (const auto& c : cases) {
    const Compiled compiled = compile(c.line);
    EXPECT_TRUE(compiled.messages.empty()) << c.line;
    EXPECT_EQ(compiled.record.number(c.field, c.index), c.value) << c.line;
  }
}

// The name part is enough to make a row key known, so a row number out of range, or none at all,
// does not count as an unknown key. Rows begin at 1 and end at 10 for THRESHOLD, 3 for BASELEVEL
// and 5 for PROT_THRESHOLD.
TEST(Reader, RowKeysWithoutSuchARowAreDroppedSilently) {
  for (const char* line : {"THRESHOLD0=1,2", "THRESHOLD11=1,2", "THRESHOLDX=1", "THRESHOLD=1", "BASELEVEL4=-40",
                           "BASELEVEL0=1", "PROT_THRESHOLD6=1", "PROT_FREQ=1", "PROT_LEVELX=1", "Threshold-1=4"}) {
    const Compiled c = compile(line);
    EXPECT_TRUE(c.messages.empty()) << line;
    // The whole image is compared, so a store that strayed into a neighbouring row or another
    // field would show.
    EXPECT_EQ(c.record.image(), defaults_after_reading().image()) << line;
  }
}

// Order counts for some keys. Flags such as BAD_PAPER and WITH_ADDRESS move off their default
// once, and a later line does not bring them back. SYSTEM_MODE sets NO_AGE to 1 whatever its own
// value, so NO_AGE=0 lasts only if no SYSTEM_MODE line follows it.
TEST(Reader, EachKeyStoresByItsRule) {
  const struct {
    // Keys differ in when a number is cut to its field. RESULT_LEVELS is bounded first, so 258
    // gives 3 and not 2; LANGUAGE is cut to 16 bits first, so 65538 becomes 2 and gives 200.
    // PROT_SET stores one less than its number, which turns 0 into 255 in a byte.
    const char* text;
    Field field;
    // 64 bits hold both kinds of 32-bit field: BAUDRATE is signed, so 4294967295 reads back as -1,
    // while the colour 0xFFFFFF00 reads back as a positive number. Numbers wrap at 32 bits on the
    // way in, so twenty nines leave 1661992959.
    std::int64_t value;
  } cases[] = {
      {"SYSTEM_MODE=257", Field::SYSTEM_MODE, 1},
      {"loop=2", Field::NO_LOOP, 1},
      {"Line_Spacing_Address=7", Field::LINE_SPACING_ADDRESS, 7},
      {"  system_mode = 1 ; comment", Field::SYSTEM_MODE, 1},
      {"BAUDRATE=fast", Field::BAUDRATE, 0},
      {"BAUDRATE=9600 baud", Field::BAUDRATE, 9600},
      {"BAUDRATE=+12", Field::BAUDRATE, 12},
      {"BAUDRATE=-+1", Field::BAUDRATE, 0},
      {"BAUDRATE=- 5", Field::BAUDRATE, 0},
      {"BAUDRATE=4294967295", Field::BAUDRATE, -1},
      {"BAUDRATE=4294967296", Field::BAUDRATE, 0},
      {"BAUDRATE=-2147483648", Field::BAUDRATE, -2147483648LL},
      {"BAUDRATE=99999999999999999999", Field::BAUDRATE, 1661992959},
      {"TRACKLENGTH=65537", Field::TRACKLENGTH, 1},
      {"PROT_SET=0", Field::PROT_SET, 255},
      {"PROT_SET=1", Field::PROT_SET, 0},
      {"PROT_SET=5", Field::PROT_SET, 4},
      {"RESULT_LEVELS=5", Field::RESULT_LEVELS, 3},
      {"RESULT_LEVELS=2", Field::RESULT_LEVELS, 2},
      {"RESULT_LEVELS=258", Field::RESULT_LEVELS, 3},
      {"TEXT_SIZE=4", Field::TEXT_SIZE, 2},
      {"TEXT_SIZE=-1", Field::TEXT_SIZE, 2},
      {"TEXT_SIZE=0", Field::TEXT_SIZE, 0},
      {"LANGUAGE=0", Field::LANGUAGE, 100},
      {"LANGUAGE=6", Field::LANGUAGE, 100},
      {"LANGUAGE=5", Field::LANGUAGE, 500},
      {"LANGUAGE=65538", Field::LANGUAGE, 200},
      {"DIRECTION=vertical", Field::DIRECTION, 1},
      {"DIRECTION=7", Field::DIRECTION, 1},
      {"DIRECTION=1\nDIRECTION=HORIZONTAL", Field::DIRECTION, 0},
      {"DIRECTION=1\nDIRECTION=-2", Field::DIRECTION, 0},
      {"PRINTER=citizen", Field::PRINTER, 4},
      {"PRINTER=NONE", Field::PRINTER, 0},
      {"PRINTER=pc", Field::PRINTER, 0},
      {"PRINTER=Custom2", Field::PRINTER, 5},
      {"PRINTER=SEIKO", Field::PRINTER, 3},
      {"PRINTER=CUSTOM", Field::PRINTER, 2},
      {"PRINTER=PC\nPRINTER=gebe", Field::PRINTER, 1},
      {"PRINTER=SEIKO2", Field::PRINTER, 1},
      {"PRINTER=3", Field::PRINTER, 1},
      {"BAD_PAPER=0", Field::BAD_PAPER, 0},
      {"BAD_PAPER=0\nBAD_PAPER=1", Field::BAD_PAPER, 0},
      {"LARGE_FONT=0", Field::LARGE_FONT, 0},
      {"LARGE_FONT=2", Field::LARGE_FONT, 1},
      {"WITH_LEGEND=0", Field::WITH_LEGEND, 0},
      {"WITH_LEGEND=0\nWITH_LEGEND=1", Field::WITH_LEGEND, 0},
      {"WITH_LOGO=2", Field::WITH_LOGO, 0},
      {"WITH_LOGO=1", Field::WITH_LOGO, 1},
      // A flag's trigger is compared with the whole number, not with the
      // 8 or 16 bits the field keeps of it.
      {"WITH_LOGO=257", Field::WITH_LOGO, 0},
      {"WITH_LOGO=65537", Field::WITH_LOGO, 0},
      {"WITH_LOGO=-255", Field::WITH_LOGO, 0},
      {"LOOP=257", Field::NO_LOOP, 1},
      {"LOOP=65537", Field::NO_LOOP, 1},
      {"LOOP=-255", Field::NO_LOOP, 1},
      {"WITH_ADDRESS=1\nWITH_ADDRESS=0", Field::WITH_ADDRESS, 1},
      {"LOOP=1", Field::NO_LOOP, 0},
      {"LOOP=1\nLOOP=0", Field::NO_LOOP, 0},
      {"LOOP=2", Field::NO_LOOP, 1},
      {"NO_AGE=0\nSYSTEM_MODE=1", Field::NO_AGE, 1},
      {"SYSTEM_MODE=1\nNO_AGE=0", Field::NO_AGE, 0},
      {"SYSTEM_MODE=1\nNO_AGE=0\nSYSTEM_MODE=0", Field::NO_AGE, 1},
      {"START_COLOR=Blue", Field::START_COLOR, 0x0000FF00},
      {"RESULT_COLOR3=WHITE", Field::RESULT_COLOR3, 0xFFFFFF00},
  };
  for (const auto& c : cases) {
    const Compiled compiled = compile(c.text);
    // Messages are not compared here: a text such as SYSTEM_MODE=1 also raises warnings about
    // empty thresholds.
    EXPECT_EQ(compiled.record.number(c.field), c.value) << c.text;
  }
}

// Commas, blanks and tabs all separate numbers, and an empty item takes no entry: AGES=10,,20
// fills the first two ages and leaves the third at 53.
TEST(Reader, ListsFillTheirEntriesInOrder) {
  const struct {
    const char* text;
    Field field;
    // Entries the line leaves out keep what they held: after TRACK_HZ=7 the second is still the 2
    // of the line before. WEIGHT and SV_FREQ clear the rest of their list to 0 instead, unless the
    // line gives no number at all, as in SV_FREQ=,, here. A 0 among the numbers does not stop the
    // storing, so the 6 of 3,4,0,6 is kept.
    std::vector<std::int64_t> values;
  } cases[] = {
      {"VOLUME=1,2,3,4", Field::VOLUME, {1, 2, 3}},
      {"VOLUME= -1 , -2", Field::VOLUME, {-1, -2, -12}},
      {"AGES=10,,20", Field::AGES, {10, 20, 53, 58, 62, 65, 68, 71, 74, 77, 80, 90}},
      {"TRACK_HZ=1\t2\nTRACK_HZ=7", Field::TRACK_HZ, {7, 2, 1000, 2000, 4000, 6000, 8000, 0, 0, 0}},
      {"Weighted=,1,", Field::WEIGHTED, {1, 205, 275, 365, 445, 485, 555, 625, 655, 685, 735, 785}},
      // A zero-terminated list ends where its line ends.
      {"WEIGHT=9 8", Field::WEIGHT, {9, 8, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SV_FREQ=3,4,0,6", Field::SV_FREQ, {3, 4, 0, 6, 0, 0, 0, 0, 0, 0}},
      {"SV_FREQ=0", Field::SV_FREQ, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SV_FREQ=1,2,3,4,5,6,7,8,9,10,11", Field::SV_FREQ, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"SV_FREQ=,,", Field::SV_FREQ, {3, 4, 5, 6, 7, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Compiled compiled = compile(c.text);
    EXPECT_EQ(entries(compiled.record, c.field, 0, c.values.size()), c.values) << c.text;
  }
  // Each row is a list of its own: filling row 3 before row 2 keeps both, and row 1 stays at its
  // default, which begins with 1.
  const Compiled rows = compile("PROT_FREQ3=8\nPROT_FREQ2=5,6\n");
  EXPECT_EQ(entries(rows.record, Field::PROT_FREQ, 0, 30),
            (std::vector<std::int64_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0,
                                       8, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Reader, ToneCountIsTheLengthOfTheToneList) {
  // The count stops at the first zero, although the 6 behind it is stored. A list without a zero
  // counts all its ten entries.
  EXPECT_EQ(compile("SV_FREQ=3,4,0,6").record.raw(Field::TONE_COUNT), 2U);
  EXPECT_EQ(compile("SV_FREQ=1,2,3,4,5,6,7,8,9,10").record.raw(Field::TONE_COUNT), 10U);
  EXPECT_EQ(compile("SV_FREQ=0").record.raw(Field::TONE_COUNT), 0U);
}

TEST(Reader, AttenuationIsBoundedByItsBaseLevelsWhateverTheOrder) {
  // Each attenuation is held between plus and minus the smallest magnitude among the negative base
  // levels of its row; levels above zero set no bound. With 10, -5, -30 and the defaults behind
  // them the bound is 5, so -9 becomes -5. With ten levels of 10 there is no bound, and 70 stays.
  const struct {
    const char* text;
    std::vector<std::int64_t> attenuation;
  } cases[] = {
      {"ATTENUATION=60,30", {50, 30, 50}},
      {"ATTENUATION=-30,-70,0", {-30, -50, 0}},
      {"BASELEVEL2=-20\nATTENUATION=60,30", {50, 20, 50}},
      {"ATTENUATION=60,30\nBASELEVEL2=-20", {50, 20, 50}},
      {"BASELEVEL2=-20", {50, 20, 50}},
      {"BASELEVEL1=10,10,10,10,10,10,10,10,10,10\nATTENUATION=70", {70, 50, 50}},
      {"BASELEVEL1=10,-5,-30\nATTENUATION=-9", {-5, 50, 50}},
      {"BASELEVEL3=-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,"
       "-2147483648,-2147483648,-2147483648\nATTENUATION=0,0,-2147483648",
       {0, 0, -2147483648LL}},
      {"ATTENUATION=0,0,-2147483648", {0, 0, -50}},
      {"ATTENUATION=2147483647", {50, 50, 50}},
  };
  for (const auto& c : cases) {
    // The bound is applied once all lines are read, so a BASELEVEL2 line counts even after
    // ATTENUATION, and it cuts the default of 50 to 20 where the text gives no attenuation.
    const Compiled compiled = compile(c.text);
    // -2147483648 has no positive counterpart in 32 bits, so its magnitude needs a wider type:
    // with the whole third row at that level, the same attenuation has to come through unchanged.
    EXPECT_EQ(entries(compiled.record, Field::ATTENUATION, 0, 3), c.attenuation) << c.text;
  }
}

TEST(Reader, TextsAreTrimmedAndCut) {
  const struct {
    // A font name ends at its first blank, so "AB CD" gives "AB", while TERM_NAME keeps blanks
    // inside the text and loses those around it. Only the first "=" separates key and value, so
    // "a=b" is a whole value.
    const char* text;
    Field field;
    // Padded with zeros, of which at least one has to remain at the end: 4 columns take 3
    // characters, so "B12X" loses its X, and the 42 columns of TERM_NAME take 41.
    std::string stored;  // the whole field
  } cases[] = {
      {"FONT9_ID_LARGE=B12X", Field::FONT9_ID_LARGE, std::string("B12\0", 4)},
      {"FONT9_ID_STAT=Z", Field::FONT9_ID_STAT, std::string("Z\0\0\0", 4)},
      {"FONT9_ID_STAT=AB CD", Field::FONT9_ID_STAT, std::string("AB\0\0", 4)},
      {"TERM_NAME=   Halle Nord   ; Kabine 2", Field::TERM_NAME, "Halle Nord" + std::string(32, '\0')},
      {"TERM_NAME=a=b", Field::TERM_NAME, "a=b" + std::string(39, '\0')},
  };
  for (const auto& c : cases) {
    const Compiled compiled = compile(c.text);
    const auto& image = compiled.record.image();
    const auto at = image.begin() + info(c.field).offset;
    // Comparing the raw bytes shows remains of a longer default behind the new text: "Halle Nord"
    // is two characters shorter than "TESTTERMINAL".
    EXPECT_EQ(std::string(at, at + info(c.field).columns), c.stored) << c.text;
  }
}

TEST(Reader, LongLinesAreOneLineEach) {
  const std::string long_name = "TERM_NAME=" + std::string(290, 'A') + "\n";
  const Compiled name = compile("\n\n\n\n\n\n" + long_name + "Foo=1\n");
  EXPECT_EQ(name.record.text(Field::TERM_NAME), std::string(41, 'A'));
  EXPECT_EQ(name.messages, Messages{unknown_key("Foo", 8)});

  // Longer than any buffer the reader starts with, inside a comment.
  const std::string comment = "; " + std::string(300000, 'c') + "=x\n";
  const Compiled long_comment = compile(comment + "BRIGHTNESS=7\n" + comment + "Bar=2");
  EXPECT_EQ(long_comment.record.raw(Field::BRIGHTNESS), 7U);
  EXPECT_EQ(long_comment.messages, Messages{unknown_key("Bar", 4)});

  // The cut at 41 characters falls just behind the blank, so the blank has to be trimmed after the
  // cut, not only before it.
  const std::string name_cut_at_blank = "TERM_NAME=" + std::string(40, 'n') + " x\n";
  EXPECT_EQ(compile(name_cut_at_blank).record.text(Field::TERM_NAME), std::string(40, 'n'));
}

// Read through a window of `window` bytes: a longer line is passed over,
// and only what its reading needs is kept of it.
Compiled compile_through(std::string_view text, std::size_t window) {
  MemorySource source(text);
  Compiled result;
  MessageList messages;
  read_text_form(source, result.record, messages, nullptr, window);
  result.messages = messages.messages();
  return result;
}

// Past what a long line's reading takes, its carriage returns may stay
// until its end is found; those of the lines after it, in the same read
// wherever it falls, are dropped as ever.
TEST(Reader, CarriageReturnsAfterALongLineAreDroppedWhereverTheReadFalls) {
  // The 41 lengths in a row move the line's end through every offset of a 16-byte and a 32-byte
  // window.
  for (std::size_t length = 300; length <= 340; ++length) {
    const std::string text = "TERM_NAME=ab\r" + std::string(length, 'x') + "\r\r\nBAUDRATE=4\r8\r0\r0\r\n";
    for (const std::size_t window : {std::size_t{16}, std::size_t{32}}) {
      const Compiled compiled = compile_through(text, window);
      // A carriage return left among the digits would end the number early and give 4 in place of
      // 4800.
      EXPECT_EQ(compiled.record.raw(Field::BAUDRATE), 4800U) << length << ", window " << window;
      EXPECT_EQ(compiled.record.text(Field::TERM_NAME).substr(0, 4), "abxx") << length << ", window " << window;
    }
  }
}

TEST(Reader, LinesLongerThanTheWindowReadAsWhenHeldWhole) {
  // Runs of 300 exceed both the 256 bytes kept of a key and the two small windows below, so what
  // follows a run has to be found while the line is being passed over.
  const std::string blanks(300, ' ');
  const std::string noise(300, 'x');
  const std::string zeros(300, '0');
  // The row counts from 0 here, so Threshold3 is row 2.
  const auto threshold = [](const Record& r, std::size_t row) { return entries(r, Field::THRESHOLD, row * 12, 3); };
  // Two cases sit at the edge of the 256 kept bytes. "Threshold" and 242 blanks take 251, so five
  // digits of 4294967299 are kept and five come later; joined they are 2^32 + 3, row 3. With 240
  // blanks the "1" is byte 250, and its number ends inside the kept bytes.
  const struct {
    const char* what;
    std::string text;
    // A predicate, as the cases look at different fields and some at several entries.
    std::function<bool(const Record&)> holds;
    Messages messages;
  } cases[] = {
      {"a row key's number after blanks", "Threshold" + blanks + "3=7,8\n",
       [&](const Record& r) { return threshold(r, 2) == std::vector<std::int64_t>{7, 8, 0}; }, {}},
      {"a row key's number after zeros", "Threshold" + zeros + "2 = 5\n",
       [&](const Record& r) { return threshold(r, 1) == std::vector<std::int64_t>{5, 0, 0}; }, {}},
      {"a row key's number wraps in 32 bits", "Threshold" + blanks + "4294967299=9\n",
       [&](const Record& r) { return threshold(r, 2) == std::vector<std::int64_t>{9, 0, 0}; }, {}},
      // The key's first 256 bytes are kept: its number may begin in them.
      {"a row key's number across the kept start", "Threshold" + std::string(242, ' ') + "4294967299=9\n",
       [&](const Record& r) { return threshold(r, 2) == std::vector<std::int64_t>{9, 0, 0}; }, {}},
      {"a row key's number in the kept start", "Threshold" + std::string(240, ' ') + "1" + blanks + "x=4\n",
       [&](const Record& r) { return threshold(r, 0) == std::vector<std::int64_t>{4, 0, 0}; }, {}},
      {"a long key of no row", "Threshold" + blanks + "11=9\nBRIGHTNESS=4\n",
       [](const Record& r) { return r.raw(Field::BRIGHTNESS) == 4; }, {}},
      {"a number after zeros, then blanks and a comment", "BRIGHTNESS=" + zeros + "7" + blanks + "; " + noise,
       [](const Record& r) { return r.raw(Field::BRIGHTNESS) == 7; }, {}},
      {"a number whose digits run on", "TRACKLENGTH=" + zeros + "4294967303" + noise + "\n",
       [](const Record& r) { return r.raw(Field::TRACKLENGTH) == 7; }, {}},
      {"a long text keeps its first 41 characters", "TERM_NAME=" + noise + "\n",
       [](const Record& r) { return r.text(Field::TERM_NAME) == std::string(41, 'x'); }, {}},
      {"a text cut inside its blanks", "TERM_NAME=ab" + blanks + "cd\n",
       [](const Record& r) { return r.text(Field::TERM_NAME) == "ab"; }, {}},
      {"a colour before blanks", "TRACK_COLOR=Red" + blanks + "\n",
       [](const Record& r) { return r.raw(Field::TRACK_COLOR) == 0x00FF0000U; }, {}},
      {"a colour that runs on is none", "TRACK_COLOR=red" + noise + "\n",
       [](const Record& r) { return r.raw(Field::TRACK_COLOR) == 0; },
       {{MessageId::UnknownColourName, 1, {"red" + noise}}}},
      {"a printer name followed by more", "PRINTER=SEIKO" + blanks + "x\n",
       [](const Record& r) { return r.raw(Field::PRINTER) == 1; }, {}},
      {"a printer name before a comment", "PRINTER=SEIKO" + blanks + ";x\n",
       [](const Record& r) { return r.raw(Field::PRINTER) == 3; }, {}},
      {"a list apart by many blanks and commas", "Weight=1," + blanks + "2" + std::string(300, ',') + "3 4\v,5\v\n",
       [](const Record& r) { return entries(r, Field::WEIGHT, 0, 6) == std::vector<std::int64_t>{1, 2, 3, 4, 5, 0}; },
       {}},
      {"a long unknown key", noise + "=1\n", [](const Record& r) { return r.raw(Field::BRIGHTNESS) == 30; },
       {unknown_key(noise, 1)}},
      {"a long line without \"=\"", "TERM_NAME " + noise + " \n",
       [](const Record& r) { return r.text(Field::TERM_NAME) == "TESTTERMINAL"; },
       {missing_value("TERM_NAME " + noise + " ", 1)}},
      {"a value of blanks", "BRIGHTNESS=" + blanks + "; " + noise + "\n",
       [](const Record& r) { return r.raw(Field::BRIGHTNESS) == 30; }, {missing_value("BRIGHTNESS", 1)}},
      {"a comment after blanks", blanks + "; BRIGHTNESS=1" + noise + "\nBRIGHTNESS=2",
       [](const Record& r) { return r.raw(Field::BRIGHTNESS) == 2; }, {}},
      {"a zero byte ends the line", std::string("BRIGHTNESS=5\0", 13) + noise + "\nFoo=1\n",
       [](const Record& r) { return r.raw(Field::BRIGHTNESS) == 5; }, {unknown_key("Foo", 2)}},
  };
  for (const auto& c : cases) {
    // The first window holds these lines whole and the other two do not. All three are measured
    // against the same expectation, which is what makes the readings equal. Messages still quote
    // an unknown key or colour in full, even through a window of 1 byte.
    for (const std::size_t window : {kReadWindow, std::size_t{16}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.what) + ", window " + std::to_string(window));
      const Compiled compiled = compile_through(c.text, window);
      EXPECT_TRUE(c.holds(compiled.record));
      // The completion pass's warnings are left out: they depend on the row.
      Messages messages;
      for (const Message& message : compiled.messages) {
        if (message.line != 0) messages.push_back(message);
      }
      EXPECT_EQ(messages, c.messages);
    }
  }
}

TEST(Reader, LineEndsAndControlBytesReadAlikeEverywhere) {
  const std::string lf = "SYSTEM_MODE=1\nFoo=2\nWEIGHT=1,0\nBRIGHTNESS=4\n";
  const std::string crlf = "SYSTEM_MODE=1\r\nFoo=2\r\nWEIGHT=1,0\r\nBRIGHTNESS=4\r\n";
  const Compiled a = compile(lf);
  const Compiled b = compile(crlf);
  EXPECT_EQ(a.record, b.record);
  EXPECT_EQ(a.messages, b.messages);
  // Carriage returns are dropped wherever they stand, even inside a key, not just before a line
  // feed.
  EXPECT_EQ(compile("BRIGHT\rNESS=9\r").record.raw(Field::BRIGHTNESS), 9U);

  // Byte 26 ends the whole text, not just its line, so the second BRIGHTNESS is not read.
  const Compiled eof = compile(std::string("BRIGHTNESS=4\x1A\nBRIGHTNESS=9\n"));
  EXPECT_EQ(eof.record.raw(Field::BRIGHTNESS), 4U);
  // What stands before byte 26 still counts as a line, though no line end follows: the value is
  // 12, not 123. The literal is split because "\x1A3" would be read as one longer escape.
  const Compiled eof_mid_line = compile(std::string("BRIGHTNESS=8\nBRIGHTNESS=12\x1A" "3\n"));
  EXPECT_EQ(eof_mid_line.record.raw(Field::BRIGHTNESS), 12U);

  // The length is given because a string made from the bare literal would stop at its first zero
  // byte.
  const Compiled nul = compile(std::string("BRIGHTNESS=4\0 junk\n\0Foo=1\nBar\0=1\n", 31));
  EXPECT_EQ(nul.record.raw(Field::BRIGHTNESS), 4U);
  // Foo goes unreported, as its line begins with a zero byte and so reads as empty. Bar loses its
  // "=" to the zero byte and is a line without a value; its number shows that a zero byte does not
  // disturb the count of lines.
  EXPECT_EQ(nul.messages, Messages{missing_value("Bar", 3)});

  // Bytes above 127 are plain text: the trailing A0, a no-break space in some character sets, is
  // not trimmed as a blank.
  const Compiled high = compile("TERM_NAME=K\xC3\xBC" "che\xA0\n");
  EXPECT_EQ(high.record.text(Field::TERM_NAME), "K\xC3\xBC" "che\xA0");
}

TEST(Reader, CompletionPassWarnsAboutMissingTestData) {
  // Only tones within TONE_COUNT are looked at, so SV_FREQ=0 gives no warning. Thresholds matter
  // with SYSTEM_MODE=1, and a row is empty only if all its entries are zero: a 5 in the twelfth
  // column is enough. The hertz in a weight warning is the TRACK_HZ entry at the tone's place, not
  // one looked up by its SV_FREQ number, so SV_FREQ=4 still names 250 for tone 1.
  const struct {
    const char* text;
    Messages messages;
  } cases[] = {
      {"SYSTEM_MODE=1",
       {empty_threshold(1), empty_threshold(2), empty_threshold(3), empty_threshold(4), empty_threshold(5)}},
      {"SYSTEM_MODE=1\nSV_FREQ=1,2\nThreshold2=0,0,0,0,0,0,0,0,0,0,0,5\n", {empty_threshold(1)}},
      {"WEIGHT=1,0", {empty_weight(2, 500), empty_weight(3, 1000), empty_weight(4, 2000), empty_weight(5, 4000)}},
      {"SV_FREQ=9\nTRACK_HZ=65535\nWEIGHT=0\nSYSTEM_MODE=1\nThreshold1=1", {empty_weight(1, 65535)}},
      {"SYSTEM_MODE=1\nSV_FREQ=4\nWEIGHT=0", {empty_threshold(1), empty_weight(1, 250)}},
      {"SYSTEM_MODE=2\nSV_FREQ=0\nWEIGHT=0", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(compile(c.text).messages, c.messages) << c.text;
}

TEST(Reader, MessagesFollowTheOrderOfTheLines) {
  // Colour messages carry the number of their line here, where a direct call of colour_value
  // leaves it at 0.
  const Compiled c = compile("START_COLOR=purple\nFoo=1\nTRACK_COLOR=light blue\n");
  EXPECT_EQ(c.messages, (Messages{{MessageId::UnknownColourName, 1, {"purple"}},
                                  unknown_key("Foo", 2),
                                  {MessageId::UnknownColourName, 3, {"light blue"}}}));
  // An unknown colour is stored as black, which is 0, besides being reported.
  EXPECT_EQ(c.record.raw(Field::START_COLOR), 0U);
  EXPECT_EQ(c.record.raw(Field::TRACK_COLOR), 0U);
}

TEST(Reader, ReadsInPiecesAsInOne) {
  const std::string text = "SYSTEM_MODE=1\r\nThreshold1=1,2\r\nFoo\r\nTERM_NAME=abc\x1A" "def\n";
  const Compiled whole = compile(text);
  // Steps of 1 byte part each carriage return from its line feed and split keys and numbers, and
  // the longer steps cut at other places.
  for (std::size_t step : {1, 2, 3, 7}) {
    TricklingSource source(text, step, false);
    // Each step starts from a fresh record, since values left by an earlier one would hide a
    // setting that was not stored.
    Record record;
    MessageList messages;
    // Byte 26 in the middle of the last line is an ordinary end, so the outcome is Complete.
    EXPECT_EQ(read_text_form(source, record, messages), ReadOutcome::Complete);
    EXPECT_EQ(record, whole.record) << step;
    EXPECT_EQ(messages.messages(), whole.messages) << step;
  }
}

// A zero byte ends the line's text even where it came in an earlier piece
// of the line than its end, or the line has no end.
TEST(Reader, ZeroByteCountsInALineThatArrivesInPieces) {
  // Both lengths are counted by hand to take in the zero byte; the second text lacks the final
  // line end, so its last line is closed by the end of the source.
  for (const std::string& text :
       {std::string("BRIGHTNESS=4\nFoo\0=1\n", 20), std::string("BRIGHTNESS=4\nFoo\0=1", 19)}) {
    for (std::size_t step : {1, 2, 3}) {
      SCOPED_TRACE(step);
      TricklingSource source(text, step, false);
      Record record;
      MessageList messages;
      EXPECT_EQ(read_text_form(source, record, messages), ReadOutcome::Complete);
      // The "=1" arrives after the zero byte and must not count. Were the zero byte forgotten
      // between pieces, the line would have an "=" and give an unknown key instead of a missing
      // value.
      EXPECT_EQ(messages.messages(), Messages{missing_value("Foo", 2)});
      EXPECT_EQ(record.raw(Field::BRIGHTNESS), 4U);
    }
  }
}

TEST(Reader, ReadErrorIsReported) {
  // The last argument makes the source fail, where the tests above pass false and read to the end.
  TricklingSource source("BRIGHTNESS=4\n", 5, true);
  Record record;
  MessageList messages;
  EXPECT_EQ(read_text_form(source, record, messages), ReadOutcome::SourceError);
  // A failed read shows in the outcome alone; the message list is kept for findings about the
  // text.
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace sysconv
