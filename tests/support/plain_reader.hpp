// A plain reader of the text form, the yardstick for the converter's fast
// one: the text cut into lines as string views, each key found by a walk
// over the setting rows, each value parsed the obvious way. It shares only
// the codecs and the completion pass, so a fault in the fast reader's
// buffering, byte searches, key index or number and list scanning shows as
// a difference between the two.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/ascii.hpp"
#include "textform/codec.hpp"
#include "textform/number.hpp"
#include "textform/reader.hpp"
#include "textform/settings.hpp"

namespace sysconv::testing {

namespace plain {

inline std::string_view trim_front(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

inline std::string_view trim_back(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

struct Found {
  const Setting* setting = nullptr;  // null: no row of that number
  std::size_t row = 0;
};

// nullopt for a key no setting takes.
inline std::optional<Found> find(std::string_view key) {
  for (const Setting& setting : kSettings) {
    if (setting.row_key == RowKey::None) {
      if (equals_folded(key, setting.key)) return Found{&setting, 0};
      continue;
    }
    if (!starts_with_folded(key, setting.key)) continue;
    const std::string_view rest = key.substr(setting.key.size());
    const std::int64_t rows = info(setting.field).rows;
    std::int64_t row = 0;
    if (setting.row_key == RowKey::Number) {
      row = static_cast<std::int32_t>(parse_number(rest));
    } else if (!rest.empty() && is_digit(rest[0])) {
      row = rest[0] - '0';
    }
    if (row < 1 || row > rows) return Found{};
    return Found{&setting, static_cast<std::size_t>(row - 1)};
  }
  return std::nullopt;
}

}  // namespace plain

inline void read_text_form_plainly(std::string_view input, Record& record, ByteSink& messages) {
  std::string text(input.substr(0, input.find('\x1A')));
  std::erase(text, '\r');
  std::string_view rest = text;
  std::uint64_t line_number = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const bool has_line_end = end != std::string_view::npos;
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(has_line_end ? end + 1 : rest.size());
    ++line_number;
    // A line ends at its first zero byte, if it holds one.
    const std::size_t zero = line.find('\0');
    const bool quote_line_end = has_line_end && zero == std::string_view::npos;
    line = plain::trim_front(line.substr(0, zero));
    if (line.empty() || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // The line is quoted as it stands, with its line end.
      const std::string quoted = std::string(line) + (quote_line_end ? "\n" : "");
      message::emit(messages, message::kMissingValue, {quoted, line_number});
      continue;
    }
    const std::string_view key = plain::trim_back(line.substr(0, equals));
    const std::string_view raw_value = plain::trim_front(line.substr(equals + 1));
    const std::string_view value_text = plain::trim_back(raw_value.substr(0, raw_value.find(';')));
    if (value_text.empty()) {
      message::emit(messages, message::kMissingValue, {key, line_number});
      continue;
    }
    const auto found = plain::find(key);
    if (!found) {
      message::emit(messages, message::kUnknownKey, {key, line_number});
      continue;
    }
    if (found->setting == nullptr) continue;
    const Setting& setting = *found->setting;
    Value value;
    value.number = parse_number(raw_value);
    value.text = value_text;
    std::array<std::uint32_t, kMostListEntries> numbers{};
    std::size_t count = 0;
    std::string_view tokens = value_text;
    const auto is_separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    const std::size_t columns = setting.codec == Codec::List ? info(setting.field).columns : 0;
    while (count < columns) {
      while (!tokens.empty() && is_separator(tokens.front())) tokens.remove_prefix(1);
      if (tokens.empty()) break;
      std::size_t size = 0;
      while (size < tokens.size() && !is_separator(tokens[size])) ++size;
      numbers[count++] = parse_number(tokens.substr(0, size));
      tokens.remove_prefix(size);
    }
    value.entries = std::span(numbers).first(count);
    apply(setting, found->row, value, record, messages);
  }
  complete_text_form(record, messages);
}

}  // namespace sysconv::testing
