// The codecs of the setting rows: how a line's value reaches the record and
// how the record's entries are written back, each rule once for both ways.
// The readers parse a value only as far as its codec needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/settings.hpp"

namespace sysconv {

// What a codec reads of a value.
enum class Syntax : std::uint8_t {
  Number,         // Number parsing of the value
  Text,           // the value cut before its first ";" and trimmed
  NumberAndText,  // both
  List,           // the numbers of its tokens, at most a row's entries
};

constexpr Syntax syntax_of(Codec codec) {
  switch (codec) {
    case Codec::List: return Syntax::List;
    case Codec::Printer:
    case Codec::Colour:
    case Codec::Text: return Syntax::Text;
    case Codec::Direction: return Syntax::NumberAndText;
    default: return Syntax::Number;
  }
}

// The most entries a list line can set: the longest row of a list field.
inline constexpr std::size_t kMostListEntries = [] {
  std::size_t most = 0;
  for (const Setting& setting : kSettings) {
    if (setting.codec == Codec::List && info(setting.field).columns > most) most = info(setting.field).columns;
  }
  return most;
}();

// A value as its codec's syntax reads it; what the syntax does not read is
// left empty.
struct Value {
  std::uint32_t number = 0;
  std::string_view text;
  std::span<const std::uint32_t> entries;
};

// Applies a line's value to `row` (from 0) of the setting's field.
void apply(const Setting& setting, std::size_t row, const Value& value, Record& record, ByteSink& messages);

// Appends the value of `row` as the canonical text shows it, between "="
// and the comment.
void append_value(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                  ByteSink& messages);

}  // namespace sysconv
