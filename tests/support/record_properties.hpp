// What a compiled record must satisfy, shared by the unit tests and the
// fuzz targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "settings/names.hpp"

namespace sysconv::testing {

// A text field's content as the text form shows it: "?" for each byte that
// a value cannot carry.
inline std::string written_text(std::string_view text) {
  std::string written;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    written.push_back(byte < 32 || byte == 127 || c == ';' ? '?' : c);
  }
  return written;
}

// The record as far as its text shows it.
inline RecordImage shown_bytes(const Record& record) {
  Record shown = record;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const auto field = static_cast<Field>(f);
    const FieldInfo& fi = info(field);
    if (fi.list_end == ListEnd::AtZero) {
      for (std::size_t row = 0; row < fi.rows; ++row) {
        for (std::size_t i = record.list_length(field, row); i < fi.columns; ++i) shown.store(field, row * fi.columns + i, 0);
      }
    }
    if (fi.type == FieldType::Text) shown.set_text(field, written_text(record.text(field).substr(0, fi.columns - 1U)));
  }
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (kFields[f].in_text == InText::Hidden) shown.store(static_cast<Field>(f), 0);
  }
  return shown.image();
}

// True when every message is one of the completion pass's warnings.
inline bool only_completion_warnings(const std::vector<Message>& messages) {
  return std::all_of(messages.begin(), messages.end(), [](const Message& message) {
    return message.id == MessageId::EmptyThreshold || message.id == MessageId::EmptyWeight;
  });
}

// What the text form reader promises of the record it leaves behind, when it
// started from the built-in defaults. Empty when every promise holds,
// otherwise the first one broken.
inline std::string broken_reader_guarantee(const Record& record) {
  if (record.raw(Field::RECORD_TAG) != 4) return "RECORD_TAG is not 4";
  if (record.raw(Field::RESERVED) != 0) return "the reserved byte is not 0";
  if (record.raw(Field::TONE_COUNT) != record.list_length(Field::SV_FREQ)) return "TONE_COUNT is not the SV_FREQ count";
  const std::uint32_t language = record.raw(Field::LANGUAGE);
  if (language % 100 != 0 || language < 100 || language > 500) return "LANGUAGE is not one of 100 to 500";
  for (const Field colour :
       {Field::START_COLOR, Field::TRACK_COLOR, Field::RESULT_COLOR1, Field::RESULT_COLOR2, Field::RESULT_COLOR3}) {
    const std::uint32_t value = record.raw(colour);
    if (std::none_of(kColours.begin(), kColours.end(), [&](const NamedColour& c) { return c.value == value; })) {
      return std::string(info(colour).name) + " is not a named colour";
    }
  }
  for (const auto& field : kFields) {
    if (field.type != FieldType::Text) continue;
    const auto* begin = record.image().data() + field.offset;
    const auto* zero = std::find(begin, begin + field.columns, std::uint8_t{0});
    if (zero == begin + field.columns || begin[field.columns - 1] != 0) {
      return std::string(field.name) + " does not end in a zero byte";
    }
    if (std::any_of(zero, begin + field.columns, [](std::uint8_t b) { return b != 0; })) {
      return std::string(field.name) + " has bytes after its end";
    }
  }
  if (record.raw(Field::SYSTEM_MODE) != 1 && record.raw(Field::NO_AGE) != 1) return "NO_AGE is not 1 outside mode 1";
  const std::size_t levels = info(Field::BASELEVEL).columns;
  for (std::size_t k = 0; k < entry_count(Field::ATTENUATION); ++k) {
    const std::int64_t attenuation = record.number(Field::ATTENUATION, k);
    for (std::size_t i = 0; i < levels; ++i) {
      const std::int64_t level = record.number(Field::BASELEVEL, k * levels + i);
      if (level <= 0 && (attenuation > -level || attenuation < level)) {
        return "ATTENUATION entry " + std::to_string(k + 1) + " exceeds its base levels";
      }
    }
  }
  return {};
}

}  // namespace sysconv::testing
