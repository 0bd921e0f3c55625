// The codecs of the setting rows, a few small types. A codec says all
// there is to say about one kind of value: what of the value a line's
// reading takes (its syntax), how that reaches the record, how the
// record's entries are written back, what a check reports of a line, and
// how the key reference and the editor describe it. A setting row names
// its codec with the codec's own parameters. A setting whose rules no
// other shares is a row of hooks (codec::Own with its OwnRules); a kind of
// value that settings share is a type here, its rules in codec.cpp and its
// name in the Codec variant.
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "syntax/grammar.hpp"
#include "syntax/kept_text.hpp"
#include "syntax/number.hpp"

namespace sysconv {

struct Setting;

// The control the browser editor gives a value.
enum class Control : std::uint8_t {
  Number,  // a number typed in
  List,    // a row of numbers, one cell each
  Flag,    // on or off, where a line can move it
  Choice,  // one of the codec's choices()
  Text,    // characters typed in
};

// A value as its codec's syntax reads it; what the syntax does not read is
// left empty.
struct Value {
  std::uint32_t number = 0;
  KeptText text;
  std::span<const std::uint32_t> entries;
};

// One token of a list's value, as the reader keeps it.
struct TokenSeen {
  KeptText text;
  NumberSeen number;
};

// A value as the reader keeps it for a check, however long its line: its
// text (after the "=" and its blanks, cut before the first ";" and
// trimmed), what that reads as a number, and for a list its tokens, the
// runs between blanks, tabs and commas, up to a row's entries, and whether
// more follow.
struct ValueSeen {
  KeptText text;
  NumberSeen number;
  std::span<const TokenSeen> tokens;
  bool more_tokens = false;
};

// The most entries a list line can set: the longest row of any field.
inline constexpr std::size_t kMostListEntries = [] {
  std::size_t most = 0;
  for (const FieldInfo& field : kFields) {
    if (field.type != FieldType::Text && field.columns > most) most = field.columns;
  }
  return most;
}();

// What a codec's apply() takes of a value seen; `numbers` holds the entries.
inline Value value_of(const ValueSeen& seen, std::array<std::uint32_t, kMostListEntries>& numbers) {
  Value value;
  value.number = seen.number.wrapped;
  value.text = seen.text;
  for (std::size_t i = 0; i < seen.tokens.size(); ++i) numbers[i] = seen.tokens[i].number.wrapped;
  value.entries = std::span(numbers).first(seen.tokens.size());
  return value;
}

// One line of a setting as a check sees it: the key as written, the
// value, and the record as the lines before it left it (`before`) and as
// this line leaves it (`after`).
struct LineSeen {
  const Setting& setting;
  std::size_t row;  // from 0
  KeptText key;
  const ValueSeen& value;
  const Record& before;
  const Record& after;
};

// The least and the most one entry can be given and keep, as assign()
// takes them: the numbers of its width, or of the codec's range; for a
// text, 0 to its most bytes.
struct EntryRange {
  std::int64_t least;
  std::int64_t most;
};

// Whether a field holds one number, as most codecs need.
constexpr bool holds_one_number(const FieldInfo& field) {
  return field.type != FieldType::Text && std::size_t{field.rows} * field.columns == 1;
}

// Why a value given for a setting cannot be held: its message, and the
// arguments that follow the key and the value as given.
struct Refusal {
  MessageId id;
  std::vector<MessageArg> args;
};

// A value as the reader holds it in its buffer: from its first character,
// which is no white space, to its line's end, behind which the line's
// close ("\n" or a zero byte) and padding may be read.
struct ValueInPlace {
  const char* begin;
  const char* line_end;
  // Its text, as the grammar ends it.
  std::string_view text() const { return grammar::value_text(begin, line_end); }
};

// Every codec has each of these members, so that none can be left out by
// mistake; where one takes a default, its definition says which (the
// functions in namespace codec::defaults).
//   control()        the control the browser editor gives the value
//   fits(field)      which fields it can fill
//   list_columns()   how many entries a line's list of numbers fills: the
//                    row's, or 0 for a value that is no list
//   reads_whole_value()  whether apply() needs all of a value, or only
//                    its start (a number's digits, a text field's first
//                    characters), so that a long line is passed over
//   read()           the reader's own path: applies a value held in place
//                    and says whether it stored exactly what it says, in
//                    which case no check finding can concern it
//   apply()          applies a value as the reader keeps it of a line of
//                    any length
//   assign()         gives the row exactly the value given (a command
//                    line's, an editor's), whatever lines would need to
//                    say it; the refusal where no record can show it
//   write()          appends the row's value as the canonical text shows it
//   check()          what a line did that its text does not say
//   describe()       the value's form and range, for people
//   choices()        the values the editor offers in a list
//   range()          the least and most an entry may be given
template <class C>
concept SettingCodec = requires(const C& codec, const FieldInfo& field, const Setting& setting, std::size_t row,
                                const ValueInPlace& in_place, const Value& value, const ValueSeen& given,
                                Record& record, const Record& shown, std::string& out, MessageSink& messages,
                                const LineSeen& line) {
  { codec.control() } -> std::same_as<Control>;
  { codec.fits(field) } -> std::same_as<bool>;
  { codec.list_columns(setting) } -> std::same_as<std::size_t>;
  { codec.reads_whole_value() } -> std::same_as<bool>;
  { codec.read(setting, row, in_place, record, messages) } -> std::same_as<bool>;
  { codec.apply(setting, row, value, record, messages) } -> std::same_as<void>;
  { codec.assign(setting, row, given, record) } -> std::same_as<std::optional<Refusal>>;
  { codec.write(setting, row, shown, out, messages) } -> std::same_as<void>;
  { codec.check(line, messages) } -> std::same_as<void>;
  { codec.describe(setting) } -> std::same_as<std::string>;
  { codec.choices() } -> std::same_as<std::vector<std::string>>;
  { codec.range(setting) } -> std::same_as<EntryRange>;
};

namespace codec {

// The defaults a codec may name for a member.
namespace defaults {
// Every entry of the row as a number, apart by commas.
void write_number(const Setting&, std::size_t row, const Record&, std::string& out);
// The numbers an entry of the field holds; for a text, 0 to its most
// characters.
EntryRange range_of_field(const Setting&);
// The number of a value, and its text where the codec takes a text too.
Value value_in_place(const ValueInPlace& value, bool with_text);
}  // namespace defaults

// A decimal number, cut to the width of its field.
struct Number {
  constexpr Control control() const { return Control::Number; }
  constexpr bool fits(const FieldInfo& field) const { return holds_one_number(field); }
  std::size_t list_columns(const Setting&) const { return 0; }
  bool reads_whole_value() const { return false; }
  bool read(const Setting&, std::size_t row, const ValueInPlace&, Record&, MessageSink&) const;
  void apply(const Setting&, std::size_t row, const Value&, Record&, MessageSink&) const;
  std::optional<Refusal> assign(const Setting&, std::size_t row, const ValueSeen&, Record&) const;
  void write(const Setting&, std::size_t row, const Record&, std::string& out, MessageSink&) const;
  void check(const LineSeen&, MessageSink& findings) const;
  std::string describe(const Setting&) const;
  std::vector<std::string> choices() const { return {}; }
  EntryRange range(const Setting& setting) const { return defaults::range_of_field(setting); }
};

// Numbers apart by commas or blanks, one entry each; a zero-ended list
// ends with its line, any other keeps the entries a line does not reach.
struct List {
  // What stands between a list's numbers: blanks, tabs and commas, a run
  // of them one separator.
  static constexpr bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

  constexpr Control control() const { return Control::List; }
  constexpr bool fits(const FieldInfo& field) const {
    return field.type != FieldType::Text && std::size_t{field.rows} * field.columns > 1;
  }
  std::size_t list_columns(const Setting& setting) const;
  bool reads_whole_value() const { return true; }
  bool read(const Setting&, std::size_t row, const ValueInPlace&, Record&, MessageSink&) const;
  void apply(const Setting&, std::size_t row, const Value&, Record&, MessageSink&) const;
  std::optional<Refusal> assign(const Setting&, std::size_t row, const ValueSeen&, Record&) const;
  void write(const Setting&, std::size_t row, const Record&, std::string& out, MessageSink&) const;
  void check(const LineSeen&, MessageSink& findings) const;
  std::string describe(const Setting&) const;
  std::vector<std::string> choices() const { return {}; }
  EntryRange range(const Setting& setting) const { return defaults::range_of_field(setting); }
};

// A flag a line moves one way only: the number `trigger` stores `stores`,
// any other leaves the field as it is. An `inverted` flag's field holds
// the opposite of what the text says: its 0 is shown as 1, all else as 0.
struct OneWayFlag {
  std::int32_t trigger;
  std::uint32_t stores;
  bool inverted = false;

  constexpr Control control() const { return Control::Flag; }
  constexpr bool fits(const FieldInfo& field) const { return holds_one_number(field); }
  std::size_t list_columns(const Setting&) const { return 0; }
  bool reads_whole_value() const { return false; }
  bool read(const Setting&, std::size_t row, const ValueInPlace&, Record&, MessageSink&) const;
  void apply(const Setting&, std::size_t row, const Value&, Record&, MessageSink&) const;
  std::optional<Refusal> assign(const Setting&, std::size_t row, const ValueSeen&, Record&) const;
  void write(const Setting&, std::size_t row, const Record&, std::string& out, MessageSink&) const;
  void check(const LineSeen&, MessageSink& findings) const;
  std::string describe(const Setting&) const;
  std::vector<std::string> choices() const { return {}; }
  // Its built-in default and what the line that moves it stores (an
  // inverted flag: 0 and 1, as the text shows it), as assign() takes them.
  EntryRange range(const Setting& setting) const;
  // What the text shows of the field.
  std::int64_t shown(const Setting& setting, const Record& record) const;
};

// A number from `least` to `most`; any other leaves the field as it is.
struct Range {
  std::int32_t least;
  std::int32_t most;

  constexpr Control control() const { return Control::Number; }
  constexpr bool fits(const FieldInfo& field) const { return holds_one_number(field); }
  std::size_t list_columns(const Setting&) const { return 0; }
  bool reads_whole_value() const { return false; }
  bool read(const Setting&, std::size_t row, const ValueInPlace&, Record&, MessageSink&) const;
  void apply(const Setting&, std::size_t row, const Value&, Record&, MessageSink&) const;
  std::optional<Refusal> assign(const Setting&, std::size_t row, const ValueSeen&, Record&) const;
  void write(const Setting&, std::size_t row, const Record&, std::string& out, MessageSink&) const;
  void check(const LineSeen&, MessageSink& findings) const;
  std::string describe(const Setting&) const;
  std::vector<std::string> choices() const { return {}; }
  EntryRange range(const Setting&) const { return {least, most}; }
};

// The rules of a setting that shares them with no other, a hook for each
// rule a codec has: such a setting is a row of rules (codec::Own), not a
// type of its own.
struct OwnRules {
  Control control;
  bool reads_whole_value;
  bool (*read)(const Setting&, const ValueInPlace&, Record&);
  void (*apply)(const Setting&, const Value&, Record&);
  std::optional<Refusal> (*assign)(const Setting&, const ValueSeen&, Record&);
  void (*write)(const Setting&, const Record&, std::string& out);
  void (*check)(const LineSeen&, MessageSink& findings);
  std::string (*describe)(const Setting&);
  std::vector<std::string> (*choices)();  // none where null
  EntryRange (*range)(const Setting&);     // the field's where null
  // The field whose value, as the lines before stored it, decides how a
  // line reads, where one does.
  std::optional<Field> decided_by = std::nullopt;
};

// The rows of rules, in codec.cpp.
namespace own {
// A number taken only while SYSTEM_MODE is 1 (outside mode 1 the
// completion pass sets the field to 1).
extern const OwnRules kNoAge;
// A language from 1 to 5 (any other number is language 1), stored times
// 100.
extern const OwnRules kLanguage;
// A set number, stored less 1 and not checked.
extern const OwnRules kProtectionSet;
// 1 for a number above 0 or the word VERTICAL, 0 for anything else.
extern const OwnRules kDirection;
// A printer name; any other value leaves the field as it is.
extern const OwnRules kPrinter;
}  // namespace own

// One number of a field, by rules of its setting's own; where they take
// one type of field only, `type` says which.
struct Own {
  const OwnRules* rules;
  std::optional<FieldType> type = std::nullopt;

  Control control() const { return rules->control; }
  constexpr bool fits(const FieldInfo& field) const { return holds_one_number(field) && (!type || field.type == *type); }
  std::size_t list_columns(const Setting&) const { return 0; }
  bool reads_whole_value() const { return rules->reads_whole_value; }
  bool read(const Setting& setting, std::size_t, const ValueInPlace& value, Record& record, MessageSink&) const {
    return rules->read(setting, value, record);
  }
  void apply(const Setting& setting, std::size_t, const Value& value, Record& record, MessageSink&) const {
    rules->apply(setting, value, record);
  }
  std::optional<Refusal> assign(const Setting& setting, std::size_t, const ValueSeen& value, Record& record) const {
    return rules->assign(setting, value, record);
  }
  void write(const Setting& setting, std::size_t, const Record& record, std::string& out, MessageSink&) const {
    rules->write(setting, record, out);
  }
  void check(const LineSeen& line, MessageSink& findings) const { rules->check(line, findings); }
  std::string describe(const Setting& setting) const { return rules->describe(setting); }
  std::vector<std::string> choices() const { return rules->choices != nullptr ? rules->choices() : std::vector<std::string>{}; }
  EntryRange range(const Setting& setting) const {
    return rules->range != nullptr ? rules->range(setting) : defaults::range_of_field(setting);
  }
};

// A colour name; an unknown one is reported by the reading itself and
// gives black, so a check finds nothing more.
struct Colour {
  constexpr Control control() const { return Control::Choice; }
  constexpr bool fits(const FieldInfo& field) const { return field.type == FieldType::U32 && holds_one_number(field); }
  std::size_t list_columns(const Setting&) const { return 0; }
  bool reads_whole_value() const { return true; }
  bool read(const Setting&, std::size_t row, const ValueInPlace&, Record&, MessageSink&) const;
  void apply(const Setting&, std::size_t row, const Value&, Record&, MessageSink&) const;
  std::optional<Refusal> assign(const Setting&, std::size_t row, const ValueSeen&, Record&) const;
  void write(const Setting&, std::size_t row, const Record&, std::string& out, MessageSink&) const;
  void check(const LineSeen&, MessageSink&) const {}
  std::string describe(const Setting&) const;
  std::vector<std::string> choices() const;
  EntryRange range(const Setting& setting) const { return defaults::range_of_field(setting); }
};

// Characters, at most the field's size less one; the canonical text shows
// up to `shown_characters` of them.
struct Text {
  std::size_t shown_characters;

  constexpr Control control() const { return Control::Text; }
  constexpr bool fits(const FieldInfo& field) const {
    return field.type == FieldType::Text && shown_characters >= 1 && shown_characters <= field.columns;
  }
  std::size_t list_columns(const Setting&) const { return 0; }
  // Its reading takes the first characters, however long the text is.
  bool reads_whole_value() const { return false; }
  bool read(const Setting&, std::size_t row, const ValueInPlace&, Record&, MessageSink&) const;
  void apply(const Setting&, std::size_t row, const Value&, Record&, MessageSink&) const;
  std::optional<Refusal> assign(const Setting&, std::size_t row, const ValueSeen&, Record&) const;
  void write(const Setting&, std::size_t row, const Record&, std::string& out, MessageSink&) const;
  void check(const LineSeen&, MessageSink& findings) const;
  std::string describe(const Setting&) const;
  std::vector<std::string> choices() const { return {}; }
  EntryRange range(const Setting& setting) const { return defaults::range_of_field(setting); }
};

}  // namespace codec

using Codec = std::variant<codec::Number, codec::List, codec::OneWayFlag, codec::Range, codec::Colour, codec::Text,
                           codec::Own>;

namespace detail {
template <class Variant>
struct AllCodecs;
template <class... Codecs>
struct AllCodecs<std::variant<Codecs...>> : std::bool_constant<(SettingCodec<Codecs> && ...)> {};
}  // namespace detail
static_assert(detail::AllCodecs<Codec>::value, "a codec lacks a member every codec has");

// A setting row's rules, by its codec.
Control control_of(const Setting& setting);
// How many entries a line's list of numbers fills; 0 for a value that is
// no list.
std::size_t list_columns(const Setting& setting);
// Whether apply() needs all of a value, or only its start: a number's
// reading ends with its digits and a text field takes its first
// characters, while a list counts its tokens and a name is compared whole.
bool reads_whole_value(const Setting& setting);
// Applies a value held in the reader's buffer to `row` (from 0) of the
// setting's field; true where it stored exactly what it says (inline, in
// settings/codec_fast.hpp).
bool read_in_place(const Setting& setting, std::size_t row, const ValueInPlace& value, Record& record,
                   MessageSink& messages);
// Applies a line's value to `row` (from 0) of the setting's field.
void apply(const Setting& setting, std::size_t row, const Value& value, Record& record, MessageSink& messages);
// Gives `row` of the setting's field in `record` exactly the value given;
// the refusal where no record can show it.
std::optional<Refusal> assign(const Setting& setting, std::size_t row, const ValueSeen& value, Record& record);
// Appends the value of `row` as the canonical text shows it, between "="
// and the comment.
void append_value(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                  MessageSink& messages);
// What the line did that its text does not say: a value not wholly a
// number, a number cut to fit, numbers past the entries, a name the
// setting does not know, a value that changes nothing.
void check_line(const LineSeen& line, MessageSink& findings);
// The form of the value, its range and what else a line of the key does,
// in one or more sentences.
std::string describe_value(const Setting& setting);
std::vector<std::string> choices_of(const Setting& setting);

EntryRange entry_range(const Setting& setting);

// The field whose value decides how a line of the setting reads (NO_AGE
// counts only in SYSTEM_MODE 1), where one does: a line of that field
// changes what the check says of the setting's later lines.
std::optional<Field> decided_by(const Setting& setting);

// The rules of the two codecs that most lines have, inline so that the
// reader takes them without a call.
inline void apply_number(Field field, std::uint32_t number, Record& record) { record.store(field, number); }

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
inline void apply_list(Field field, std::size_t row, std::span<const std::uint32_t> numbers, Record& record) {
  const FieldInfo& f = info(field);
  const std::size_t first = row * f.columns;
  const std::size_t clear_to = f.list_end == ListEnd::AtZero && !numbers.empty() ? f.columns : numbers.size();
  switch (entry_width(f.type)) {
    case 1: detail::store_list(record.entries<1>(field, first), numbers, clear_to); return;
    case 2: detail::store_list(record.entries<2>(field, first), numbers, clear_to); return;
    default: detail::store_list(record.entries<4>(field, first), numbers, clear_to); return;
  }
}

}  // namespace sysconv
