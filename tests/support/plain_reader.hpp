// A plain reader of the text form, the yardstick for the converter's fast
// one: the text cut into lines as string views, each key found by a walk
// over the setting rows, each value parsed the obvious way. It shares only
// the codecs and the completion pass, so a fault in the fast reader's
// buffering, byte searches, key index or number and list scanning shows as
// a difference between the two. UTF-16 is decoded whole before reading.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "syntax/ascii.hpp"
#include "settings/codec.hpp"
#include "syntax/number.hpp"
#include "text/reader.hpp"
#include "settings/settings.hpp"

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

// A text form as UTF-8, and where it held broken UTF-16.
struct Decoded {
  struct Problem {
    std::uint64_t line;
    std::size_t offset;  // of its U+FFFD in `text`
    MessageId message;
  };
  std::string text;
  std::vector<Problem> problems;
};

// UTF-16 starts with its mark, or its first line (of at most 2048
// characters) holds only characters from U+0001 to U+00FF, at least one.
inline Decoded decode(std::string_view input) {
  if (input.starts_with("\xEF\xBB\xBF")) return {std::string(input.substr(3)), {}};
  bool big_endian = input.starts_with("\xFE\xFF");
  std::size_t at = 2;
  if (!big_endian && !input.starts_with("\xFF\xFE")) {
    at = 0;
    bool utf16 = false;
    for (const bool big : {false, true}) {
      std::size_t characters = 0;
      for (std::size_t i = 0; i + 1 < input.size() && i < 4096; i += 2, ++characters) {
        const auto low = static_cast<unsigned char>(input[big ? i + 1 : i]);
        const auto high = static_cast<unsigned char>(input[big ? i : i + 1]);
        if (high != 0 || low == 0 || low == '\n') {
          if (high != 0 || low == 0) characters = 0;
          break;
        }
      }
      if (characters > 0) {
        utf16 = true;
        big_endian = big;
      }
    }
    if (!utf16) return {std::string(input), {}};
  }
  Decoded decoded;
  std::uint64_t line = 1;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(input[i]);
    const auto second = static_cast<unsigned char>(input[i + 1]);
    return big_endian ? first * 256U + second : second * 256U + first;
  };
  auto put = [&](std::uint32_t c) {
    if (c < 0x80) {
      decoded.text += static_cast<char>(c);
    } else if (c < 0x800) {
      decoded.text += {static_cast<char>(0xC0 + (c >> 6)), static_cast<char>(0x80 + c % 64)};
    } else if (c < 0x10000) {
      decoded.text += {static_cast<char>(0xE0 + (c >> 12)), static_cast<char>(0x80 + (c >> 6) % 64),
                       static_cast<char>(0x80 + c % 64)};
    } else {
      decoded.text += {static_cast<char>(0xF0 + (c >> 18)), static_cast<char>(0x80 + (c >> 12) % 64),
                       static_cast<char>(0x80 + (c >> 6) % 64), static_cast<char>(0x80 + c % 64)};
    }
  };
  auto broken = [&](MessageId message) {
    decoded.problems.push_back({line, decoded.text.size(), message});
    put(0xFFFD);
  };
  while (at < input.size()) {
    if (at + 1 == input.size()) {
      broken(MessageId::OddByte);
      break;
    }
    const std::uint32_t u = unit(at);
    at += 2;
    if (u >= 0xD800 && u < 0xDC00 && at + 1 < input.size() && unit(at) >= 0xDC00 && unit(at) < 0xE000) {
      put(0x10000 + (u - 0xD800) * 1024 + (unit(at) - 0xDC00));
      at += 2;
    } else if (u >= 0xD800 && u < 0xE000) {
      broken(MessageId::UnpairedSurrogate);
    } else {
      put(u);
      if (u == '\n') ++line;
    }
  }
  return decoded;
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

// Stamps each message with the line it concerns, where it does not know it.
class PlainLineMessages final : public MessageSink {
 public:
  explicit PlainLineMessages(MessageSink& out) : out_(out) {}
  using MessageSink::add;
  void add(Message message) override {
    if (message.line == 0) message.line = line;
    out_.add(std::move(message));
  }
  std::uint64_t line = 0;

 private:
  MessageSink& out_;
};

inline void read_text_form_plainly(std::string_view input, Record& record, MessageSink& all_messages) {
  PlainLineMessages messages(all_messages);
  const plain::Decoded decoded = plain::decode(input);
  const std::size_t end_of_text = decoded.text.find('\x1A');
  std::string text = decoded.text.substr(0, end_of_text);
  std::erase(text, '\r');
  std::string_view rest = text;
  std::uint64_t line_number = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const bool has_line_end = end != std::string_view::npos;
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(has_line_end ? end + 1 : rest.size());
    ++line_number;
    messages.line = line_number;
    // Broken UTF-16 is reported before its line, if the text has not ended.
    for (const auto& problem : decoded.problems) {
      if (problem.line == line_number && problem.offset < end_of_text) {
        messages.add(problem.message, {line_number});
      }
    }
    // A line ends at its first zero byte, if it holds one.
    const std::size_t zero = line.find('\0');
    line = plain::trim_front(line.substr(0, zero));
    if (line.empty() || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // The line is quoted as it stands, without its line end.
      messages.add(MessageId::MissingValue, {line, line_number});
      continue;
    }
    const std::string_view key = plain::trim_back(line.substr(0, equals));
    const std::string_view raw_value = plain::trim_front(line.substr(equals + 1));
    const std::string_view value_text = plain::trim_back(raw_value.substr(0, raw_value.find(';')));
    if (value_text.empty()) {
      messages.add(MessageId::MissingValue, {key, line_number});
      continue;
    }
    const auto found = plain::find(key);
    if (!found) {
      messages.add(MessageId::UnknownKey, {key, line_number});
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
    const std::size_t columns = list_columns(setting);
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
  complete_text_form(record, all_messages);
}

}  // namespace sysconv::testing
