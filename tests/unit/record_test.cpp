// The record's image: defaults, offsets, widths, texts, lists and overlays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/record.hpp"

namespace sysconv {
namespace {

// Checks the record's byte image from both sides: values go in by store, set_text, overlay or a
// ready-made image, and come back as raw bytes or through raw, number, text and list_length. Each
// test builds its own records, so the tests share no state and may run in any order. This helper
// cuts out the bytes to compare and checks no bounds, so from + count must stay within the image.
std::vector<std::uint8_t> bytes(const Record& record, std::size_t from, std::size_t count) {
  return {record.image().begin() + static_cast<std::ptrdiff_t>(from),
          record.image().begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(Record, DefaultImageBeginsAndEndsAsTheDeviceExpects) {
  const Record record;
  // Numbers lie low byte first: bytes 18 and 19, C8 00, are REACTION_TIME's 200.
  EXPECT_EQ(bytes(record, 0, 20), (std::vector<std::uint8_t>{0x04, 0x00, 0x01, 0x01, 0x00, 0x1E, 0x03, 0x01, 0x01, 0x02,
                                                              0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x00}));
  EXPECT_EQ(bytes(record, 876, 20), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                                                0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF}));
  std::vector<std::uint8_t> name(42, 0);
  const std::string terminal = "TESTTERMINAL";
  std::copy(terminal.begin(), terminal.end(), name.begin());
  // The 12 letters leave 30 of the field's 42 bytes, and those must be zero too.
  EXPECT_EQ(bytes(record, 834, 42), name);
}

TEST(Record, DefaultsOfTablesWithRowsAndFormulas) {
  const Record record;
  for (std::size_t row = 0; row < 5; ++row) {
    for (std::size_t k = 0; k < 7; ++k) {
      // Tables are indexed flat, row * columns + entry. The first value is 2 * (1 + 1 + 1) = 6,
      // the last, at index 34, 2 * (5 + 7 + 1) = 26.
      EXPECT_EQ(record.raw(Field::PROT_THRESHOLD, row * 7 + k), 2 * ((row + 1) + (k + 1) + 1));
    }
  }
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(record.raw(Field::PROT_LEVEL, row * 12 + k), 300 - 20 * k);
  }
  EXPECT_EQ(record.list_length(Field::PROT_FREQ, 0), 1U);
  // Rows count from 0 here, and each has its own length, ended by its own first zero.
  EXPECT_EQ(record.list_length(Field::PROT_FREQ, 2), 5U);
  EXPECT_EQ(record.number(Field::BASELEVEL, 29), -50);
  EXPECT_EQ(record.text(Field::FONT9_ID_STAT), "A06");
}

TEST(Record, FieldsLieWhereTheDeviceReadsThem) {
  const struct {
    Field field;
    // The offsets are written out, not computed, so a field that changes its width shows up as a
    // shift of those behind it.
    std::size_t offset;
  } cases[] = {
      {Field::RESERVED, 17},        {Field::REACTION_TIME, 18},   {Field::THRESHOLD, 20},   {Field::WEIGHTED, 260},
      {Field::AGES, 284},           {Field::PRINTER, 302},        {Field::NO_LOOP, 308},    {Field::BAUDRATE, 312},
      {Field::LANGUAGE, 320},       {Field::FONT9_ID_NORMAL, 392}, {Field::VOLUME, 452},    {Field::BASELEVEL, 476},
      {Field::PROT_THRESHOLD, 636}, {Field::PROT_SET, 671},       {Field::PROT_FREQ, 672},  {Field::PROT_LEVEL, 732},
      {Field::TRACK_HZ, 804},       {Field::SV_FREQ, 824},        {Field::TERM_NAME, 834},  {Field::START_COLOR, 876},
      {Field::RESULT_COLOR3, 892},
  };
  for (const auto& c : cases) EXPECT_EQ(info(c.field).offset, c.offset) << info(c.field).name;
}

TEST(Record, EntriesOfTwoDimensionalFieldsAreStoredRowByRow) {
  const struct {
    Field field;
    std::size_t row, entry;  // from 1
    std::size_t first_byte, width;
  } cases[] = {
      {Field::THRESHOLD, 3, 12, 90, 2},
      {Field::BASELEVEL, 2, 1, 516, 4},
      {Field::PROT_LEVEL, 3, 12, 802, 2},
  };
  for (const auto& c : cases) {
    Record record;
    // THRESHOLD has 12 columns, so row 3, entry 12 is index 2 * 12 + 11 = 35, and its first byte
    // 20 + 35 * 2 = 90.
    const std::size_t index = (c.row - 1) * info(c.field).columns + (c.entry - 1);
    // Four different bytes show both the order and the width: a two-byte entry keeps only D4 C3,
    // the low half.
    record.store(c.field, index, 0xA1B2C3D4U);
    const std::vector<std::uint8_t> expected =
        c.width == 2 ? std::vector<std::uint8_t>{0xD4, 0xC3} : std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(bytes(record, c.first_byte, c.width), expected) << info(c.field).name;
  }
}

TEST(Record, StoringKeepsTheBitsThatFit) {
  Record record;
  record.store(Field::LANGUAGE, 300);
  EXPECT_EQ(bytes(record, 320, 2), (std::vector<std::uint8_t>{0x2C, 0x01}));
  record.store(Field::SYSTEM_MODE, 0x1FFU);
  EXPECT_EQ(record.raw(Field::SYSTEM_MODE), 0xFFU);
  EXPECT_EQ(record.raw(Field::BRIGHTNESS), 30U) << "the next byte is untouched";
  record.store(Field::BAUDRATE, 0x80000000U);
  EXPECT_EQ(record.number(Field::BAUDRATE), -2147483648LL);
  // Index 9 is the last entry, so a third byte written here would land in SV_FREQ.
  record.store(Field::TRACK_HZ, 9, 0x12345U);
  EXPECT_EQ(record.number(Field::TRACK_HZ, 9), 0x2345);
}

TEST(Record, TextFieldsAreCutAndFilledWithZeros) {
  Record record;
  record.set_text(Field::FONT9_ID_NORMAL, "B1");
  EXPECT_EQ(bytes(record, 392, 4), (std::vector<std::uint8_t>{0x42, 0x31, 0, 0}));
  record.set_text(Field::FONT9_ID_LARGE, "LONGER");
  EXPECT_EQ(bytes(record, 396, 4), (std::vector<std::uint8_t>{'L', 'O', 'N', 0}));
  // A cut text keeps room for its closing zero: 41 letters of 50 stay, and byte 834 + 41 = 875 is
  // 0.
  record.set_text(Field::TERM_NAME, std::string(50, 'N'));
  EXPECT_EQ(record.text(Field::TERM_NAME), std::string(41, 'N'));
  EXPECT_EQ(record.image()[875], 0);
  record.set_text(Field::TERM_NAME, "");
  EXPECT_EQ(record.text(Field::TERM_NAME), "");
}

TEST(Record, TextWithoutZeroByteEndsAtTheField) {
  RecordImage image = default_image();
  // set_text leaves a zero at the end, so a completely filled field has to be written into the
  // image itself.
  std::fill_n(image.begin() + 834, 42, std::uint8_t{'Z'});
  std::fill_n(image.begin() + 392, 4, std::uint8_t{'Q'});
  const Record record(image);
  EXPECT_EQ(record.text(Field::TERM_NAME), std::string(42, 'Z'));
  EXPECT_EQ(record.text(Field::FONT9_ID_NORMAL), "QQQQ");
}

TEST(Record, ListsEndAtTheirFirstZero) {
  Record record;
  EXPECT_EQ(record.list_length(Field::SV_FREQ), 5U);
  record.store(Field::SV_FREQ, 2, 0);
  EXPECT_EQ(record.list_length(Field::SV_FREQ), 2U);
  EXPECT_EQ(record.raw(Field::SV_FREQ, 3), 6U) << "entries after the end stay";
  // With no zero left, the count must stop at the field's 10 entries; the byte after them is
  // TERM_NAME's first letter, not a zero.
  for (std::size_t i = 0; i < 10; ++i) record.store(Field::SV_FREQ, i, 1);
  EXPECT_EQ(record.list_length(Field::SV_FREQ), 10U);
}

TEST(Record, OverlayReplacesOnlyTheBytesGiven) {
  Record record;
  // 19 bytes cover offsets 0 to 18 and so end between the two bytes of REACTION_TIME.
  std::vector<std::uint8_t> payload(19, 0xEE);
  record.overlay(payload);
  EXPECT_EQ(record.raw(Field::REACTION_TIME), 0x00EEU) << "the high byte keeps its default";
  EXPECT_EQ(record.raw(Field::THRESHOLD), 0U);
  EXPECT_TRUE(std::equal(record.image().begin() + 19, record.image().end(), default_image().begin() + 19));

  // A payload longer than the image fills it, and the bytes beyond its end are dropped.
  std::vector<std::uint8_t> longer(1000, 0x11);
  record.overlay(longer);
  EXPECT_TRUE(std::all_of(record.image().begin(), record.image().end(), [](std::uint8_t b) { return b == 0x11; }));
}

}  // namespace
}  // namespace sysconv
