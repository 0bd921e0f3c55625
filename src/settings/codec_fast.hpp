// The reader's own paths through the codecs most lines have, Number and
// List, and the choice of a row's codec, inline so that the reader's loop
// takes them without a call. Included by settings.hpp, once a setting is
// a complete type.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "settings/codec.hpp"
#include "syntax/grammar.hpp"
#include "syntax/number.hpp"

namespace sysconv {

namespace codec::detail {

// Whether a number read in place is a whole number: digits, then nothing
// but white space to the value's end.
inline bool whole_number(const NumberInPlace& number, const char* after_digits) {
  return number.exact() && grammar::value_ends_at(after_digits);
}

// Whether an exact number is what an entry of the field stores of it.
constexpr bool fits_entry(FieldType type, std::int64_t value) {
  switch (type) {
    case FieldType::U8: return value >= 0 && value <= 0xFF;
    case FieldType::U16: return value >= 0 && value <= 0xFFFF;
    case FieldType::S32: return value >= -2147483648LL && value <= 2147483647LL;
    case FieldType::U32: return value >= 0 && value <= 0xFFFFFFFFLL;
    case FieldType::Text: break;
  }
  return false;
}

constexpr bool is_list_separator(char c) { return List::is_separator(c); }
constexpr bool starts_number(char c) { return is_digit(c) || c == '-' || c == '+'; }
// What may follow a token's digits, for the token to be a whole number.
constexpr bool ends_token(char c) { return is_list_separator(c) || grammar::in_class(c, grammar::kStop); }

}  // namespace codec::detail

inline bool codec::Number::read(const Setting& setting, std::size_t, const ValueInPlace& value, Record& record,
                                MessageSink&) const {
  const char* at = value.begin;
  const NumberInPlace number = read_number_at(at);
  apply_number(setting.field, number.wrapped(), record);
  return detail::whole_number(number, at) && detail::fits_entry(info(setting.field).type, number.value());
}

// The list is read from the value as it stands rather than from its text,
// which would take a search for the ";" and a trim first: a token ends at
// a ";" as at a separator, and the list ends where nothing but white space
// is left before the ";" or the line's end, as the value's text ends.
inline bool codec::List::read(const Setting& setting, std::size_t row, const ValueInPlace& value, Record& record,
                              MessageSink&) const {
  using detail::is_list_separator;
  const std::size_t columns = info(setting.field).columns;
  const EntryRange holds = range(setting);
  std::array<std::uint32_t, kMostListEntries> numbers;
  const char* at = value.begin;
  const char* const end = value.line_end;
  std::size_t entry = 0;
  // Each number whole and held by its entry, none past the entries.
  bool exact = true;
  while (entry < columns) {
    while (at != end && is_list_separator(*at)) ++at;
    const char* next = at;
    while (next != end && grammar::in_class(*next, grammar::kSpace)) ++next;
    if (next == end || *next == grammar::kCommentMark) break;
    // An entry is the number its token makes, up to the next separator. It
    // is read in place rather than cut out first: the token's own white
    // space leads it, and its digits cannot pass a separator.
    exact &= at == next;
    while (grammar::in_class(*at, grammar::kSpace) && !is_list_separator(*at)) ++at;
    // Most lists are numbers one comma apart; the next token then starts
    // right after the comma and takes none of the steps above. A ","
    // stands before the line's close, so the byte after it can be read.
    do {
      const NumberInPlace number = read_number_at(at);
      numbers[entry++] = number.wrapped();
      exact = exact && number.exact() && detail::ends_token(*at) && number.value() >= holds.least &&
              number.value() <= holds.most;
    } while (entry < columns && *at == ',' && detail::starts_number(at[1]) && ++at);
    while (at != end && !is_list_separator(*at) && *at != grammar::kCommentMark) ++at;
  }
  // Numbers past the row's entries are ignored, which a check tells.
  if (entry == columns) {
    while (at != end && (grammar::in_class(*at, grammar::kSpace) || is_list_separator(*at))) ++at;
    exact &= at == end || *at == grammar::kCommentMark;
  }
  apply_list(setting.field, row, std::span(numbers).first(entry), record);
  return exact;
}

namespace detail {
// The codec's own read(), chosen by the alternative the row holds, in a
// switch the compiler can inline.
template <std::size_t I = 0>
inline bool read_alternative(const Setting& setting, std::size_t row, const ValueInPlace& value, Record& record,
                             MessageSink& messages) {
  if constexpr (I + 1 < std::variant_size_v<Codec>) {
    if (setting.codec.index() != I) return read_alternative<I + 1>(setting, row, value, record, messages);
  }
  return std::get<I>(setting.codec).read(setting, row, value, record, messages);
}
}  // namespace detail

inline bool read_in_place(const Setting& setting, std::size_t row, const ValueInPlace& value, Record& record,
                          MessageSink& messages) {
  return detail::read_alternative(setting, row, value, record, messages);
}

}  // namespace sysconv
