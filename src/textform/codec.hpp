// The codecs of the setting rows: how a line's value reaches the record and
// how the record's entries are written back, each rule once for both ways.
// The readers parse a value only as far as its codec needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The rules of the codecs that most lines have, Number and List, inline
// so that the reader can take them without the call: apply() uses them
// too.
inline void apply_number(const Setting& setting, std::uint32_t number, Record& record) {
  record.store(setting.field, number);
}

namespace detail {
template <std::size_t Width>
void store_list(Record::EntryWriter<Width> entries, std::span<const std::uint32_t> numbers, std::size_t clear_to) {
  std::size_t i = 0;
  for (; i < numbers.size(); ++i) entries.put(i, numbers[i]);
  for (; i < clear_to; ++i) entries.put(i, 0);
}
}  // namespace detail

// Number k sets entry k of the row; the entries after the last number keep
// their values, except in a zero-ended list, which ends where its line ends
// so that it reads back as it was written.
inline void apply_list(const Setting& setting, std::size_t row, std::span<const std::uint32_t> numbers,
                       Record& record) {
  const FieldInfo& field = info(setting.field);
  const std::size_t first = row * field.columns;
  const std::size_t clear_to = field.list_end == ListEnd::AtZero && !numbers.empty() ? field.columns : numbers.size();
  switch (entry_width(field.type)) {
    case 1: detail::store_list(record.entries<1>(setting.field, first), numbers, clear_to); return;
    case 2: detail::store_list(record.entries<2>(setting.field, first), numbers, clear_to); return;
    default: detail::store_list(record.entries<4>(setting.field, first), numbers, clear_to); return;
  }
}

// The tokens of a list's text: the runs between blanks, tabs and commas.
std::vector<std::string_view> list_tokens(std::string_view text);

// What a line `key`=`text` did that its text does not say, by the codec's
// rules: a value not wholly a number, a number cut to fit, numbers past the
// entries, a name the setting does not know, a value that changes nothing.
// Each finding is one message, written to `findings`; `before` is the
// record the line found and `after` the one it left.
void check_value(const Setting& setting, std::size_t row, std::string_view key, std::string_view text,
                 const Record& before, const Record& after, ByteSink& findings);

// Appends the value of `row` as the canonical text shows it, between "="
// and the comment.
void append_value(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                  ByteSink& messages);

}  // namespace sysconv
