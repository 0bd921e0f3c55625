// The 896-byte configuration record: its field table, its built-in defaults
// and typed access to its little-endian byte image.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace sysconv {

// Only what the bytes are: what a number means (a colour, a printer) is the
// text form's business.
enum class FieldType : std::uint8_t { U8, U16, S32, U32, Text };

// How many entries of a list belong to it: all of them, or those before the
// first 0.
enum class ListEnd : std::uint8_t { Full, AtZero };

// Whether the text form shows the field: a hidden one is derived when a
// text is compiled, or kept as it is and never written.
enum class InText : std::uint8_t { Shown, Hidden };

// The record layout, in offset order; offsets follow from the sizes.
// Columns: field, type, rows, entries per row, list end, whether the text
// form shows it, built-in default.
// A default is the text itself for a text field; otherwise numbers, where one
// number fills every entry, and rows separated by "/" (or one row for all)
// are filled up with zeros.
#define SYSCONV_RECORD_FIELDS(X)                                                                      \
  X(RECORD_TAG, U8, 1, 1, Full, Hidden, "4")                                                          \
  X(SYSTEM_MODE, U8, 1, 1, Full, Shown, "0")                                                          \
  X(NO_AGE, U8, 1, 1, Full, Shown, "1")                                                               \
  X(NO_RESULT, U8, 1, 1, Full, Shown, "1")                                                            \
  X(TONE_COUNT, U8, 1, 1, Full, Hidden, "0")                                                          \
  X(BRIGHTNESS, U8, 1, 1, Full, Shown, "30")                                                          \
  X(RESULT_LEVELS, U8, 1, 1, Full, Shown, "3")                                                        \
  X(WEIGHT, U8, 1, 10, AtZero, Shown, "1,1,2,3,4,0,0,0,0,0")                                          \
  X(RESERVED, U8, 1, 1, Full, Hidden, "0")                                                            \
  X(REACTION_TIME, U16, 1, 1, Full, Shown, "200")                                                     \
  X(THRESHOLD, U16, 10, 12, Full, Shown, "0")                                                         \
  X(WEIGHTED, U16, 1, 12, Full, Shown, "155,205,275,365,445,485,555,625,655,685,735,785")             \
  X(AGES, U8, 1, 12, Full, Shown, "30,45,53,58,62,65,68,71,74,77,80,90")                              \
  X(IDLE_LED_MODE, U8, 1, 1, Full, Shown, "2")                                                        \
  X(LOOP_LED_MODE, U8, 1, 1, Full, Shown, "1")                                                        \
  X(START_LED_MODE, U8, 1, 1, Full, Shown, "0")                                                       \
  X(TRACK_LED_MODE, U8, 1, 1, Full, Shown, "2")                                                       \
  X(RESULT_LED_MODE, U8, 1, 1, Full, Shown, "1")                                                      \
  X(QUICKTEST, U8, 1, 1, Full, Shown, "0")                                                            \
  X(PRINTER, U8, 1, 1, Full, Shown, "1")                                                              \
  X(BLUETOOTH, U8, 1, 1, Full, Shown, "0")                                                            \
  X(BAD_PAPER, U8, 1, 1, Full, Shown, "1")                                                            \
  X(FEED_RETRACT, U8, 1, 1, Full, Shown, "0")                                                         \
  X(LARGE_FONT, U8, 1, 1, Full, Shown, "1")                                                           \
  X(WITH_LEGEND, U8, 1, 1, Full, Shown, "1")                                                          \
  X(NO_LOOP, U8, 1, 1, Full, Shown, "1")                                                              \
  X(WITH_LOGO, U8, 1, 1, Full, Shown, "0")                                                            \
  X(WITH_ADDRESS, U8, 1, 1, Full, Shown, "0")                                                         \
  X(DIRECTION, U8, 1, 1, Full, Shown, "0")                                                            \
  X(BAUDRATE, S32, 1, 1, Full, Shown, "115200")                                                       \
  X(AUX_BAUDRATE, S32, 1, 1, Full, Shown, "19200")                                                    \
  X(LANGUAGE, U16, 1, 1, Full, Shown, "100")                                                          \
  X(TRACKSTART, U16, 1, 1, Full, Shown, "3000")                                                       \
  X(TRACKLENGTH, U16, 1, 1, Full, Shown, "15000")                                                     \
  X(STARTDELAY, U16, 1, 1, Full, Shown, "3000")                                                       \
  X(PAPER_WIDTH, S32, 1, 1, Full, Shown, "640")                                                       \
  X(PRINT_WIDTH, S32, 1, 1, Full, Shown, "440")                                                       \
  X(DISTANCE, S32, 1, 1, Full, Shown, "170")                                                          \
  X(OFFSET_LEFT, S32, 1, 1, Full, Shown, "90")                                                        \
  X(OFFSET_TOP, S32, 1, 1, Full, Shown, "105")                                                        \
  X(OFFSET_BOTTOM, S32, 1, 1, Full, Shown, "20")                                                      \
  X(OFFSET_RESULT, S32, 1, 1, Full, Shown, "120")                                                     \
  X(OFFSET_ADDRESS, S32, 1, 1, Full, Shown, "120")                                                    \
  X(MARK_SIZE, S32, 1, 1, Full, Shown, "11")                                                          \
  X(AGE_START, S32, 1, 1, Full, Shown, "10")                                                          \
  X(TEXT_LEFT_MARGIN, S32, 1, 1, Full, Shown, "11")                                                   \
  X(TEXT_SIZE, S32, 1, 1, Full, Shown, "2")                                                           \
  X(LOGO_MARGIN, S32, 1, 1, Full, Shown, "29")                                                        \
  X(FONT_NORMAL, S32, 1, 1, Full, Shown, "3")                                                         \
  X(FONT_LARGE, S32, 1, 1, Full, Shown, "6")                                                          \
  X(FONT_STAT, S32, 1, 1, Full, Shown, "3")                                                           \
  X(FONT9_ID_NORMAL, Text, 1, 4, Full, Shown, "A06")                                                  \
  X(FONT9_ID_LARGE, Text, 1, 4, Full, Shown, "A06")                                                   \
  X(FONT9_ID_STAT, Text, 1, 4, Full, Shown, "A06")                                                    \
  X(CHAR_SPC_NORMAL, S32, 1, 1, Full, Shown, "0")                                                     \
  X(CHAR_SPC_LARGE, S32, 1, 1, Full, Shown, "0")                                                      \
  X(CHAR_SPC_STAT, S32, 1, 1, Full, Shown, "0")                                                       \
  X(LINE_SPACING_RESULT, S32, 1, 1, Full, Shown, "32")                                                \
  X(LINE_SPACING_ADDRESS, S32, 1, 1, Full, Shown, "32")                                               \
  X(CUTTER_POSITION, S32, 1, 1, Full, Shown, "340")                                                   \
  X(CHAR_HMAG_NORMAL, S32, 1, 1, Full, Shown, "1")                                                    \
  X(CHAR_VMAG_NORMAL, S32, 1, 1, Full, Shown, "1")                                                    \
  X(CHAR_HMAG_LARGE, S32, 1, 1, Full, Shown, "1")                                                     \
  X(CHAR_VMAG_LARGE, S32, 1, 1, Full, Shown, "1")                                                     \
  X(CHAR_HMAG_STAT, S32, 1, 1, Full, Shown, "1")                                                      \
  X(CHAR_VMAG_STAT, S32, 1, 1, Full, Shown, "1")                                                      \
  X(VOLUME, S32, 1, 3, Full, Shown, "-12")                                                            \
  X(ATTENUATION, S32, 1, 3, Full, Shown, "50")                                                        \
  X(BASELEVEL, S32, 3, 10, Full, Shown, "-50")                                                        \
  X(ANNOUNCEMENT_PREFIX, S32, 1, 1, Full, Shown, "0")                                                 \
  X(LONGPRESS_DURATION, S32, 1, 1, Full, Shown, "8000")                                               \
  X(PROT_ATTENUATION, S32, 1, 1, Full, Shown, "50")                                                   \
  X(PROT_BASELEVEL, S32, 1, 7, Full, Shown, "-50")                                                    \
  X(PROT_THRESHOLD, U8, 5, 7, Full, Shown,                                                            \
    "6,8,10,12,14,16,18/8,10,12,14,16,18,20/10,12,14,16,18,20,22/12,14,16,18,20,22,24/"               \
    "14,16,18,20,22,24,26")                                                                           \
  X(PROT_SET, U8, 1, 1, Full, Shown, "0")                                                             \
  X(PROT_FREQ, U8, 3, 10, AtZero, Shown, "1/2/3,4,5,6,7")                                             \
  X(PROT_MODE, U8, 1, 1, Full, Shown, "1")                                                            \
  X(PROT_PMODE, U8, 1, 1, Full, Shown, "0")                                                           \
  X(PROT_SANITY, U16, 1, 7, Full, Shown, "500,600,800,800,800,900,900")                               \
  X(PROT_WEIGHT, U16, 1, 7, Full, Shown, "100")                                                       \
  X(PROT_LEVEL, U16, 3, 12, Full, Shown, "300,280,260,240,220,200,180,160,140,120,100,80")            \
  X(TRACK_HZ, U16, 1, 10, Full, Shown, "250,500,1000,2000,4000,6000,8000,0,0,0")                      \
  X(SV_FREQ, U8, 1, 10, AtZero, Shown, "3,4,5,6,7,0,0,0,0,0")                                         \
  X(TERM_NAME, Text, 1, 42, Full, Shown, "TESTTERMINAL")                                              \
  X(START_COLOR, U32, 1, 1, Full, Shown, "0x00FF0000")                                                \
  X(TRACK_COLOR, U32, 1, 1, Full, Shown, "0x0000FF00")                                                \
  X(RESULT_COLOR1, U32, 1, 1, Full, Shown, "0x00FF0000")                                              \
  X(RESULT_COLOR2, U32, 1, 1, Full, Shown, "0xFFFF0000")                                              \
  X(RESULT_COLOR3, U32, 1, 1, Full, Shown, "0xFF000000")

enum class Field : std::uint8_t {
#define SYSCONV_FIELD_ENUMERATOR(name, type, rows, columns, end, shown, defaults) name,
  SYSCONV_RECORD_FIELDS(SYSCONV_FIELD_ENUMERATOR)
#undef SYSCONV_FIELD_ENUMERATOR
};

struct FieldInfo {
  std::string_view name;
  FieldType type;
  std::uint8_t rows;
  std::uint8_t columns;  // for a text field: its size in bytes
  ListEnd list_end;
  InText in_text;
  std::string_view defaults;
  std::uint16_t offset = 0;
};

constexpr std::size_t entry_width(FieldType type) {
  switch (type) {
    case FieldType::U16: return 2;
    case FieldType::S32:
    case FieldType::U32: return 4;
    default: return 1;
  }
}

constexpr std::size_t row_size(const FieldInfo& info) { return std::size_t{info.columns} * entry_width(info.type); }
constexpr std::size_t field_size(const FieldInfo& info) { return info.rows * row_size(info); }

namespace detail {
constexpr auto lay_out_fields() {
  std::array fields{
#define SYSCONV_FIELD_INFO(name, type, rows, columns, end, shown, defaults) \
  FieldInfo{#name, FieldType::type, rows, columns, ListEnd::end, InText::shown, defaults},
      SYSCONV_RECORD_FIELDS(SYSCONV_FIELD_INFO)
#undef SYSCONV_FIELD_INFO
  };
  std::size_t offset = 0;
  for (auto& field : fields) {
    field.offset = static_cast<std::uint16_t>(offset);
    offset += field_size(field);
  }
  return fields;
}
}  // namespace detail

inline constexpr auto kFields = detail::lay_out_fields();
inline constexpr std::size_t kFieldCount = kFields.size();
inline constexpr std::size_t kRecordSize = kFields.back().offset + field_size(kFields.back());
static_assert(kRecordSize == 896, "the record is 896 bytes");

constexpr const FieldInfo& info(Field field) { return kFields[static_cast<std::size_t>(field)]; }
constexpr std::size_t entry_count(Field field) {
  return info(field).type == FieldType::Text ? 1 : std::size_t{info(field).rows} * info(field).columns;
}

using RecordImage = std::array<std::uint8_t, kRecordSize>;

namespace detail {
// The low `width` bytes of `value`, least significant first.
constexpr void put_le(std::uint8_t* at, std::size_t width, std::uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace detail

class Record {
 public:
  // A record holding the built-in defaults.
  Record();
  explicit Record(const RecordImage& image) : image_(image) {}

  // Entries count from 0, row by row. raw() gives an entry's bits,
  // number() its value as its type reads (S32 sign-extended).
  // Defined inline below: the reader stores every entry it reads.
  std::uint32_t raw(Field field, std::size_t index = 0) const;
  std::int64_t number(Field field, std::size_t index = 0) const;
  // Keeps the low-order bits that fit the entry.
  void store(Field field, std::size_t index, std::uint32_t value);
  void store(Field field, std::uint32_t value) { store(field, 0, value); }

  // Stores consecutive entries of one field, each as store() would: a list
  // line stores many, so the field's offset is looked up once, and the
  // width of its entries is a constant of the writer.
  template <std::size_t Width>
  class EntryWriter {
   public:
    void put(std::size_t index, std::uint32_t value) { detail::put_le(first_ + index * Width, Width, value); }

   private:
    friend class Record;
    explicit EntryWriter(std::uint8_t* first) : first_(first) {}
    std::uint8_t* first_;
  };
  // Entry `index` of `field`, whose entries are Width bytes wide, is the
  // writer's entry 0.
  template <std::size_t Width>
  EntryWriter<Width> entries(Field field, std::size_t index) {
    return EntryWriter<Width>(image_.data() + info(field).offset + index * Width);
  }

  // The characters before the first zero byte, never past the field.
  std::string_view text(Field field) const;
  // At most size - 1 characters, then zero bytes to the end of the field.
  void set_text(Field field, std::string_view text);

  // Entries of a row before its first 0 (all of them where none is 0).
  std::size_t list_length(Field field, std::size_t row = 0) const;

  // The bytes of one row of a field (a text field has one row).
  std::span<const std::uint8_t> row_bytes(Field field, std::size_t row = 0) const;
  // Replaces them with as many others.
  void set_row_bytes(Field field, std::size_t row, std::span<const std::uint8_t> bytes);

  const RecordImage& image() const { return image_; }
  // Replaces the first bytes.size() bytes (at most the record's size).
  void overlay(std::span<const std::uint8_t> bytes);

  friend bool operator==(const Record&, const Record&) = default;

 private:
  RecordImage image_;
};

// The image of the built-in defaults.
const RecordImage& default_image();

// The most bytes one row of a field takes.
inline constexpr std::size_t kLongestRow = [] {
  std::size_t most = 0;
  for (const FieldInfo& field : kFields) most = std::max(most, row_size(field));
  return most;
}();

// A row's bytes as a line found them, for a check to compare with what the
// line left and to restore. The copy takes kLongestRow bytes around the
// row, a constant size that copies and compares without a call: a line
// changes its own row only, so the bytes beside it compare alike.
class RowCopy {
 public:
  // Where the copy of a row lies, worked out once for a table of rows.
  struct Place {
    std::uint16_t start;  // of the copy in the record
    std::uint8_t first;   // of the row in the copy
    std::uint8_t size;
  };
  static constexpr Place place_of(Field field, std::size_t row) {
    const FieldInfo& f = info(field);
    const std::size_t size = row_size(f);
    const std::size_t offset = f.offset + row * size;
    const std::size_t start = std::min(offset, kRecordSize - kLongestRow);
    return {static_cast<std::uint16_t>(start), static_cast<std::uint8_t>(offset - start),
            static_cast<std::uint8_t>(size)};
  }

  RowCopy(const Record& record, Field field, std::size_t row) : RowCopy(record, place_of(field, row)) {}
  RowCopy(const Record& record, Place place) : place_(place) {
    std::memcpy(bytes_.data(), record.image().data() + place_.start, kLongestRow);
  }
  std::span<const std::uint8_t> bytes() const { return std::span(bytes_).subspan(place_.first, place_.size); }
  // Whether the row holds these bytes in `record`.
  bool same_as(const Record& record) const {
    return std::memcmp(bytes_.data(), record.image().data() + place_.start, kLongestRow) == 0;
  }

 private:
  std::array<std::uint8_t, kLongestRow> bytes_;
  Place place_;
};

namespace detail {
constexpr std::uint32_t get_le(const RecordImage& image, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= std::uint32_t{image[at + i]} << (8 * i);
  }
  return value;
}
}  // namespace detail

inline std::uint32_t Record::raw(Field field, std::size_t index) const {
  const FieldInfo& f = info(field);
  const std::size_t width = entry_width(f.type);
  return detail::get_le(image_, f.offset + index * width, width);
}

inline std::span<const std::uint8_t> Record::row_bytes(Field field, std::size_t row) const {
  const FieldInfo& f = info(field);
  const std::size_t size = row_size(f);
  return std::span(image_).subspan(f.offset + row * size, size);
}

inline std::int64_t Record::number(Field field, std::size_t index) const {
  const std::uint32_t bits = raw(field, index);
  if (info(field).type == FieldType::S32) return static_cast<std::int32_t>(bits);
  return bits;
}

inline void Record::store(Field field, std::size_t index, std::uint32_t value) {
  // One case per width, so that each stores a fixed number of bytes.
  switch (entry_width(info(field).type)) {
    case 1: entries<1>(field, index).put(0, value); return;
    case 2: entries<2>(field, index).put(0, value); return;
    default: entries<4>(field, index).put(0, value); return;
  }
}

}  // namespace sysconv
