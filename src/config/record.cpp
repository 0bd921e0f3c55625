// The built-in defaults, laid out at compile time from the field table, and
// the record's text fields and lists.

#include "config/record.hpp"

#include <algorithm>
#include <cstring>

namespace sysconv {
namespace {

using detail::put_le;

// Parses one number of a defaults text ("-50", "0x00FF0000"); throwing here
// stops the compilation, so a malformed table never builds.
constexpr std::uint32_t parse_default(std::string_view text) {
  // This check comes first because front() needs a character. The gap in "1,,2" reaches here as an
  // empty text and stops the build.
  if (text.empty()) throw "empty default";
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::uint32_t base = 10;
  if (text.starts_with("0x")) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint32_t value = 0;
  for (char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      throw "bad digit in default";
    }
    value = value * base + digit;
  }
  // Unsigned wrap-around gives the two's complement bits: "-50" becomes 0xFFFFFFCE, which number()
  // reads back as -50 for an S32 field.
  return negative ? 0U - value : value;
}

// Writes only the entries the defaults name, so the image must be zeroed beforehand: the zeros
// after a short row or a text are those already there.
constexpr void lay_default(RecordImage& image, const FieldInfo& field) {
  if (field.type == FieldType::Text) {
    // With >= at least one zero byte stays behind the text: a field of 4 bytes takes "A06" and
    // nothing longer.
    if (field.defaults.size() >= field.columns) throw "default text too long";
    for (std::size_t i = 0; i < field.defaults.size(); ++i) {
      image[field.offset + i] = static_cast<std::uint8_t>(field.defaults[i]);
    }
    return;
  }
  const std::size_t width = entry_width(field.type);
  const std::size_t entries = std::size_t{field.rows} * field.columns;
  auto at = [&](std::size_t index) { return field.offset + index * width; };
  std::string_view rows = field.defaults;
  if (rows.find_first_of(",/") == std::string_view::npos) {
    const std::uint32_t value = parse_default(rows);
    for (std::size_t i = 0; i < entries; ++i) put_le(image.data() + at(i), width, value);
    return;
  }
  // One row given applies to every row.
  const bool one_row = rows.find('/') == std::string_view::npos;
  // With one_row set, `rows` is never shortened, so each pass parses the same text: the 12 numbers
  // of PROT_LEVEL land in all three rows. Otherwise each pass cuts off the row it has used.
  for (std::size_t row = 0; row < field.rows; ++row) {
    std::string_view this_row = rows.substr(0, rows.find('/'));
    std::size_t column = 0;
    while (!this_row.empty()) {
      if (column == field.columns) throw "too many defaults in a row";
      const std::size_t comma = this_row.find(',');
      put_le(image.data() + at(row * field.columns + column), width, parse_default(this_row.substr(0, comma)));
      ++column;
      this_row = comma == std::string_view::npos ? std::string_view{} : this_row.substr(comma + 1);
    }
    if (!one_row) {
      const std::size_t slash = rows.find('/');
      // Only the last row may lack a "/" after it. "1/2" for three rows stops at row 1, since 1 +
      // 1 is not 3.
      if (slash == std::string_view::npos && row + 1 != field.rows) throw "too few default rows";
      rows = slash == std::string_view::npos ? std::string_view{} : rows.substr(slash + 1);
    }
  }
  if (!one_row && !rows.empty()) throw "too many default rows";
}

constexpr RecordImage build_default_image() {
  RecordImage image{};
  for (const auto& field : kFields) lay_default(image, field);
  return image;
}

// Being constexpr, this forces the evaluation into the compilation, which is what turns the throws
// above into build errors.
constexpr RecordImage kDefaultImage = build_default_image();

}  // namespace

const RecordImage& default_image() { return kDefaultImage; }

Record::Record() : image_(kDefaultImage) {}

// The view points into this record's image, so it must not outlive the record, and it shows later
// changes. Without a zero byte, which overlay() can bring about, it spans the whole field.
std::string_view Record::text(Field field) const {
  const FieldInfo& f = info(field);
  const auto* begin = reinterpret_cast<const char*>(image_.data() + f.offset);
  const auto* zero = static_cast<const char*>(std::memchr(begin, 0, f.columns));
  return {begin, zero ? static_cast<std::size_t>(zero - begin) : f.columns};
}

void Record::set_text(Field field, std::string_view text) {
  const FieldInfo& f = info(field);
  const std::size_t kept = std::min<std::size_t>(text.size(), f.columns - 1U);
  std::uint8_t* begin = image_.data() + f.offset;
  std::copy_n(text.begin(), kept, begin);
  // Clearing the rest removes what a longer earlier text left, so equal texts give equal bytes for
  // operator==.
  std::fill(begin + kept, begin + f.columns, std::uint8_t{0});
}

// Looks at the entries alone, whatever the field's ListEnd: the default WEIGHT 1,1,2,3,4,0,...
// gives 5.
std::size_t Record::list_length(Field field, std::size_t row) const {
  const FieldInfo& f = info(field);
  for (std::size_t column = 0; column < f.columns; ++column) {
    if (raw(field, row * f.columns + column) == 0) return column;
  }
  return f.columns;
}

// Extra bytes are dropped so that the next row stays untouched; with too few, the end of the row
// keeps its old bytes. `row` is not checked and must be below the field's rows.
void Record::set_row_bytes(Field field, std::size_t row, std::span<const std::uint8_t> bytes) {
  const FieldInfo& f = info(field);
  const std::size_t size = row_size(f);
  std::copy_n(bytes.begin(), std::min(size, bytes.size()), image_.begin() + static_cast<std::ptrdiff_t>(f.offset + row * size));
}

void Record::overlay(std::span<const std::uint8_t> bytes) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), image_.size()), image_.begin());
}

}  // namespace sysconv
