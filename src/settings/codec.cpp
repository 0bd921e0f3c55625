// Each codec's rules, one codec at a time: reading, writing, checking and
// describing side by side; the settings with rules of their own, each a
// namespace of hooks and a row of them; then the functions that pick a
// row's codec.
#include "settings/codec.hpp"

#include <algorithm>
#include <span>

#include "config/stream.hpp"
#include "syntax/ascii.hpp"
#include "settings/names.hpp"
#include "syntax/number.hpp"
#include "settings/settings.hpp"
#include "syntax/writable_text.hpp"

namespace sysconv {
namespace {

// The empty test comes first because back() is undefined on an empty view; a text of nothing but
// blanks ends as an empty view. The view shrinks and no characters are copied.
std::string_view trim_back(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The numbers an entry holds.
std::string range_of(FieldType type) {
  // The phrase has neither capital nor full stop, since a_whole_number and List::describe set it
  // in the middle of a sentence. A text field has no such range and gets the empty string.
  switch (type) {
    // These bounds are spelled out again as numbers in defaults::range_of_field; a change to one
    // has to be made in the other, or the description and the refusals disagree.
    case FieldType::U8: return "from 0 to 255";
    case FieldType::U16: return "from 0 to 65535";
    case FieldType::S32: return "from -2147483648 to 2147483647";
    case FieldType::U32: return "from 0 to 4294967295";
    case FieldType::Text: break;
  }
  return {};
}

// What becomes of a number outside them, after the range itself.
std::string wrapping_of(FieldType type) {
  // The examples follow from keeping the low bits: 300 is 256 + 44, so 44 remains in 8 bits, and
  // -1 has all its bits set, which makes 65535 in 16.
  switch (type) {
    case FieldType::U8: return "A number outside that range keeps only its lowest 8 bits (256 is stored as 0, 300 as 44).";
    case FieldType::U16:
      return "A number outside that range keeps only its lowest 16 bits (65536 is stored as 0, -1 as 65535).";
    case FieldType::S32: return "Larger numbers are read in 32 bits and wrap around (4294967295 is -1).";
    case FieldType::U32:
    case FieldType::Text: break;
  }
  return {};
}

// Shared by Number and NO_AGE, which adds a sentence of its own after it.
std::string a_whole_number(const Setting& setting) {
  const FieldType type = info(setting.field).type;
  return "A whole number " + range_of(type) + ". " + wrapping_of(type);
}

// A number read into an entry: what the text says, and whether the entry
// holds it.
void check_number(const KeptText& key, const KeptText& token, const ExactNumber& exact, std::int64_t stored,
                  MessageSink& findings) {
  // At most one finding a number: a text that is no whole number is not also tested for a cut.
  // Comparing with what the record holds after the line catches each kind of narrowing: in an
  // 8-bit field 200 is stored as 200 and passes, while 300 is stored as 44 and is reported.
  if (!exact.whole) {
    // A whole number without an exact value falls into the next branch and counts as cut, as there
    // is nothing to compare with the stored one.
    findings.add(MessageId::CheckNotANumber, {key, token, stored});
  } else if (!exact.value || *exact.value != stored) {
    findings.add(MessageId::CheckCut, {key, token, stored});
  }
}

// What the codecs that test a number first ask of a line.
struct TestedNumber {
  // Kept beside the 32-bit number because the two can differ: 4294967297 wraps to 1, and a check
  // that saw just the 1 could not tell that anything was lost.
  ExactNumber exact;
  std::int32_t number;  // as the reading takes it, in 32 bits
  // The line says what the field already shows: it changes nothing by
  // design, since the canonical text writes such lines for the flags that
  // a line can only move one way.
  bool says_what_is_shown;
};

// The field as it was before the line is rendered by its own codec and parsed back, so the
// comparison is with the shown number and not the stored one. A PROT_SET stored as 2 shows as 3,
// so a line with 3 says what is shown and a line with 2 does not.
TestedNumber test_number(const LineSeen& line, MessageSink& findings) {
  TestedNumber tested{line.value.number.exact, static_cast<std::int32_t>(line.value.number.wrapped), false};
  // Reported here for the callers, which go on to their own test afterwards; a text that is no
  // number can therefore get a second finding from them.
  if (!tested.exact.whole) findings.add(MessageId::CheckNotANumber, {line.key, line.value.text, tested.number});
  std::string shown;
  // Messages from rendering the old value would speak of the field and not of this line, so they
  // are dropped.
  IgnoredMessages ignored;
  append_value(line.setting, line.row, line.before, shown, ignored);
  // The test that a value is present matters: two empty optionals compare equal, so without it a
  // number with no exact value could pass as saying what is shown.
  tested.says_what_is_shown =
      tested.exact.whole && tested.exact.value && exact_number(shown).value == tested.exact.value;
  return tested;
}

using codec::detail::fits_entry;
using codec::detail::whole_number;

// Why a number given is not one the setting holds, where it is not: not a
// whole number, or not from `least` to `most`.
std::optional<Refusal> refuse_number(const NumberSeen& number, std::int64_t least, std::int64_t most,
                                     MessageId not_held = MessageId::SetNotHeld) {
  // This test has to precede the next line, which dereferences the value.
  if (!number.exact.whole || !number.exact.value) return Refusal{MessageId::SetNotANumber, {}};
  // Both ends are allowed. The exact value is compared, not the wrapped one, so 256 for an 8-bit
  // field is refused here, where a line in a file would store it as 0. The bounds travel with the
  // refusal for its message.
  if (*number.exact.value < least || *number.exact.value > most) return Refusal{not_held, {least, most}};
  return std::nullopt;
}

// The names a value may be, listed for a refusal.
std::string listed(std::span<const std::string> names) {
  std::string list;
  for (const std::string& name : names) list.append(list.empty() ? "" : ", ").append(name);
  return list;
}

// A default-constructed record, made on the first call and kept until the program ends, so the
// reference stays valid. OneWayFlag::range takes a flag's unmoved value from it.
const Record& built_in() {
  static const Record defaults;
  return defaults;
}

}  // namespace

namespace codec {

namespace defaults {

// A row's entries lie side by side, so with 4 columns row 2 starts at entry 8. A field of one
// column gives a single number without a comma.
void write_number(const Setting& setting, std::size_t row, const Record& record, std::string& out) {
  const FieldInfo& field = info(setting.field);
  for (std::size_t i = 0; i < field.columns; ++i) {
    if (i > 0) out.push_back(',');
    append_decimal(out, record.number(setting.field, row * field.columns + i));
  }
}

// The numbers a setting's field can hold by its type alone. For a text it is the count of
// characters, with the same upper end as most_characters.
EntryRange range_of_field(const Setting& setting) {
  switch (info(setting.field).type) {
    case FieldType::U8: return {0, 0xFF};
    case FieldType::U16: return {0, 0xFFFF};
    // The suffix makes the literals 64 bits wide: 2147483648 does not fit a 32-bit int, and the
    // minus is applied after the literal is read.
    case FieldType::S32: return {-2147483648LL, 2147483647LL};
    case FieldType::U32: return {0, 0xFFFFFFFFLL};
    case FieldType::Text: return {0, static_cast<std::int64_t>(info(setting.field).columns) - 1};
  }
  return {0, 0};
}

// Reads through a copy of the start pointer, so the value itself still begins where it did when
// its text is taken. The text is filled in on request alone; a caller that passes false must not
// look at it.
Value value_in_place(const ValueInPlace& value, bool with_text) {
  Value read;
  const char* at = value.begin;
  read.number = read_number_at(at).wrapped();
  if (with_text) read.text = value.text();
  return read;
}

}  // namespace defaults

// --- Number --------------------------------------------------------------

void Number::apply(const Setting& setting, std::size_t, const Value& value, Record& record, MessageSink&) const {
  // Nothing is refused here, unlike in assign: a line's number goes to the field even if it does
  // not fit, and check tells of the difference afterwards.
  apply_number(setting.field, value.number, record);
}

std::optional<Refusal> Number::assign(const Setting& setting, std::size_t, const ValueSeen& value,
                                      Record& record) const {
  const EntryRange holds = range(setting);
  if (auto refused = refuse_number(value.number, holds.least, holds.most)) return refused;
  // Within the range the wrapped number stands for the exact one: -1 comes as 4294967295, which
  // has the same 32 bits. A refusal above leaves the record untouched.
  record.store(setting.field, value.number.wrapped);
  return std::nullopt;
}

void Number::write(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                   MessageSink&) const {
  defaults::write_number(setting, row, record, out);
}

void Number::check(const LineSeen& line, MessageSink& findings) const {
  // The stored number is taken from the record after the line, so the finding names what the field
  // really holds.
  check_number(line.key, line.value.text, line.value.number.exact, line.after.number(line.setting.field), findings);
}

std::string Number::describe(const Setting& setting) const { return a_whole_number(setting); }

// --- List ----------------------------------------------------------------

std::size_t List::list_columns(const Setting& setting) const { return info(setting.field).columns; }

void List::apply(const Setting& setting, std::size_t row, const Value& value, Record& record, MessageSink&) const {
  apply_list(setting.field, row, value.entries, record);
}

std::optional<Refusal> List::assign(const Setting& setting, std::size_t row, const ValueSeen& value,
                                    Record& record) const {
  // The entries are tested into a local array first and stored together at the end, so a refusal
  // at the third leaves the first two unchanged in the record as well.
  const FieldInfo& field = info(setting.field);
  // Stricter than a line in a file, where numbers past the last entry are ignored and check
  // reports them.
  if (value.more_tokens) return Refusal{MessageId::SetTooManyEntries, {field.columns}};
  // Without this an empty value would pass the loop untested and be applied as a list of no
  // entries.
  if (value.tokens.empty()) return Refusal{MessageId::SetNotANumber, {}};
  const EntryRange holds = range(setting);
  // Left uninitialised: the loop fills one slot for each token, and just those are handed on
  // below. This relies on there being no more tokens than kMostListEntries.
  std::array<std::uint32_t, kMostListEntries> numbers;
  bool ended = false;  // by a 0, in a list that ends there
  for (std::size_t i = 0; i < value.tokens.size(); ++i) {
    const NumberSeen& number = value.tokens[i].number;
    if (auto refused = refuse_number(number, holds.least, holds.most, MessageId::SetEntryNotHeld)) return refused;
    // In a list that ends at its first 0, "3,0,5" is refused at the 5, which would lie behind the
    // end; "3,0,0" passes, since further zeros change nothing.
    if (ended && *number.exact.value != 0) return Refusal{MessageId::SetListEndsEarly, {}};
    // Set after the test above, so that the ending 0 itself is let through. In other lists it
    // stays false and a 0 is an entry like the rest.
    ended = ended || (field.list_end == ListEnd::AtZero && *number.exact.value == 0);
    numbers[i] = number.wrapped;
  }
  apply_list(setting.field, row, std::span(numbers).first(value.tokens.size()), record);
  return std::nullopt;
}

// Every entry, or those before the first 0 of a zero-ended list; an empty
// one is written as its 0, which reads back as the same empty list, where
// nothing after "=" would not read back at all.
void List::write(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                 MessageSink&) const {
  const Field field = setting.field;
  const std::size_t columns = info(field).columns;
  // With 4 columns holding 5, 7, 0 and 0, a zero-ended list is written as "5,7" and any other as
  // "5,7,0,0". The least count of 1 makes an empty list write its first entry, a 0.
  const std::size_t count =
      info(field).list_end == ListEnd::AtZero ? std::max<std::size_t>(record.list_length(field, row), 1) : columns;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(',');
    append_decimal(out, record.number(field, row * columns + i));
  }
}

void List::check(const LineSeen& line, MessageSink& findings) const {
  const std::size_t columns = info(line.setting.field).columns;
  // Token i is compared with entry i of the same row, which holds as long as the tokens kept are
  // no more than the columns; a larger index would reach into the next row.
  for (std::size_t i = 0; i < line.value.tokens.size(); ++i) {
    const TokenSeen& token = line.value.tokens[i];
    const std::int64_t stored = line.after.number(line.setting.field, line.row * columns + i);
    check_number(line.key, token.text, token.number.exact, stored, findings);
  }
  // One finding for however many numbers are left over, beside the findings for single entries.
  if (line.value.more_tokens) findings.add(MessageId::CheckPastEntries, {line.key, columns});
}

std::string List::describe(const Setting& setting) const {
  const FieldInfo& field = info(setting.field);
  // The count and the range come from the field's own data, so the text follows a change there.
  std::string text = "Up to " + decimal(field.columns) + " whole numbers apart by commas or blanks, each " +
                     range_of(field.type) + ". ";
  if (field.list_end == ListEnd::AtZero) {
    text += "The list ends at its first 0, so a line sets the whole list: the entries after its last number "
            "become 0.";
  } else {
    text += "A line sets as many entries as it has numbers; the others keep their values.";
  }
  text += " Numbers past the last entry are ignored. " + wrapping_of(field.type);
  return text;
}

// --- OneWayFlag ----------------------------------------------------------

std::int64_t OneWayFlag::shown(const Setting& setting, const Record& record) const {
  // An inverted flag shows 1 where the field is 0 and 0 where it is anything else, so a stored 3
  // shows as 0.
  if (inverted) return record.raw(setting.field) == 0 ? 1 : 0;
  return record.number(setting.field);
}

// The number is compared whole, before it would be cut to the field.
void OneWayFlag::apply(const Setting& setting, std::size_t, const Value& value, Record& record, MessageSink&) const {
  // A field of 8 bits would cut 257 to 1, yet 257 does not set off a trigger of 1, because the
  // test sees all 32 bits. The cast lets a negative trigger match its wrapped number.
  if (static_cast<std::int32_t>(value.number) == trigger) record.store(setting.field, stores);
}

// In shown numbers, as assign, the description and an editor deal with them, not in what an
// inverted field stores.
EntryRange OneWayFlag::range(const Setting& setting) const {
  if (inverted) return {0, 1};
  const std::int64_t unmoved = built_in().number(setting.field);
  const std::int64_t moved = stores;
  // A flag may move down as well as up: one that is 1 in the built-in record and stores 0 still
  // gives the range 0 to 1.
  return {std::min(unmoved, moved), std::max(unmoved, moved)};
}

// Either of a flag's two values. An inverted flag's field other than 0
// keeps its bits where it shows the value given.
std::optional<Refusal> OneWayFlag::assign(const Setting& setting, std::size_t, const ValueSeen& value,
                                          Record& record) const {
  const EntryRange holds = range(setting);
  if (auto refused = refuse_number(value.number, holds.least, holds.most)) return refused;
  if (inverted) {
    const std::uint32_t wanted = value.number.wrapped;
    // The stored bit is the opposite of the shown one. A field of 4 shows 0, so a wanted 0 leaves
    // the 4 alone and a wanted 1 stores 0; a field of 0 shows 1, so a wanted 0 stores 1.
    if (shown(setting, record) != wanted) record.store(setting.field, wanted == 1 ? 0 : 1);
    return std::nullopt;
  }
  // This can take the flag back to its unmoved value, which apply cannot, as it has just the one
  // number to store.
  record.store(setting.field, value.number.wrapped);
  return std::nullopt;
}

// Exact where it moves the flag, or says what the flag shows.
bool OneWayFlag::read(const Setting& setting, std::size_t, const ValueInPlace& value, Record& record,
                      MessageSink&) const {
  const char* at = value.begin;
  const NumberInPlace number = read_number_at(at);
  const bool moves = static_cast<std::int32_t>(number.wrapped()) == trigger;
  // With a trigger of 1 and a flag that shows 0, the texts "1" and "0" are exact, while "2"
  // changes nothing and is not; that is the case in which check reports CheckNoEffect.
  const bool exact = whole_number(number, at) && (moves || number.value() == shown(setting, record));
  if (moves) record.store(setting.field, stores);
  return exact;
}

void OneWayFlag::write(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                       MessageSink&) const {
  if (inverted) {
    // Written as shown and not as stored, the form in which read and test_number compare a line's
    // number with the flag.
    append_decimal(out, shown(setting, record));
  } else {
    defaults::write_number(setting, row, record, out);
  }
}

void OneWayFlag::check(const LineSeen& line, MessageSink& findings) const {
  const TestedNumber tested = test_number(line, findings);
  // The trigger passes even where the flag has moved already. A text that is no number has had its
  // finding from test_number and gets this one too, if it reads as anything but the trigger.
  if (!tested.says_what_is_shown && tested.number != trigger) {
    findings.add(MessageId::CheckNoEffect, {line.key, line.value.text, trigger});
  }
}

std::string OneWayFlag::describe(const Setting&) const {
  // The stored number is left out here because it would mislead: an inverted flag that is switched
  // on holds 0 but shows 1.
  if (inverted) return decimal(trigger) + " switches it on; any other value leaves it as it is.";
  return "A flag that a line moves one way only: " + decimal(trigger) + " sets it to " + decimal(stores) +
         "; any other value leaves it as it is.";
}

// --- Range ---------------------------------------------------------------

void Range::apply(const Setting& setting, std::size_t, const Value& value, Record& record, MessageSink&) const {
  // Compared as signed: -1 arrives as 4294967295, which would otherwise count as a large number
  // and miss a range that includes negatives. A number outside the range leaves the field alone
  // instead of being clamped to an end.
  const auto number = static_cast<std::int32_t>(value.number);
  if (number >= least && number <= most) record.store(setting.field, value.number);
}

std::optional<Refusal> Range::assign(const Setting& setting, std::size_t, const ValueSeen& value,
                                     Record& record) const {
  // The bounds are the setting's own and not those of the field's type, so a number that the field
  // could hold may still be refused.
  if (auto refused = refuse_number(value.number, least, most)) return refused;
  record.store(setting.field, value.number.wrapped);
  return std::nullopt;
}

bool Range::read(const Setting& setting, std::size_t, const ValueInPlace& value, Record& record,
                 MessageSink&) const {
  const char* at = value.begin;
  const NumberInPlace number = read_number_at(at);
  const auto taken = static_cast<std::int32_t>(number.wrapped());
  const bool in_range = taken >= least && taken <= most;
  // There are two ways to be exact: the number is taken and stored as written, or it equals what
  // the field holds already, which covers a number outside the range too. With a range of 0 to 10,
  // 4294967299 is taken as 3, but the text does not say 3, so it is not exact.
  const bool exact = whole_number(number, at) &&
                     ((in_range && fits_entry(info(setting.field).type, number.value()) && number.value() == taken) ||
                      number.value() == record.number(setting.field));
  if (in_range) record.store(setting.field, number.wrapped());
  return exact;
}

void Range::write(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                  MessageSink&) const {
  defaults::write_number(setting, row, record, out);
}

void Range::check(const LineSeen& line, MessageSink& findings) const {
  const TestedNumber tested = test_number(line, findings);
  // A number outside the range is let pass if it repeats the field's value, since the line then
  // loses nothing.
  if (tested.says_what_is_shown) return;
  const std::int64_t stored = line.after.number(line.setting.field);
  // Tested on the 32-bit number, the one apply decides by. With a range of 0 to 10, 4294967299 is
  // therefore not out of range: it is taken as 3, and the branch below reports it as cut.
  if (tested.number < least || tested.number > most) {
    findings.add(MessageId::CheckOutOfRange, {line.key, line.value.text, least, most});
  } else if (tested.exact.value && *tested.exact.value != stored) {
    findings.add(MessageId::CheckCut, {line.key, line.value.text, stored});
  }
}

std::string Range::describe(const Setting&) const {
  return "A number from " + decimal(least) + " to " + decimal(most) + "; any other value leaves it as it is.";
}

// --- Settings with rules of their own, each a row of hooks ---------------

namespace {

// Hooks get no row, so this binds the row to 0. NO_AGE and DIRECTION share it, as their stored
// number is the one shown.
void write_number(const Setting& setting, const Record& record, std::string& out) {
  defaults::write_number(setting, 0, record, out);
}

// NO_AGE: a number taken only while SYSTEM_MODE is 1.
namespace no_age {

// Also given to the row as decided_by, so that a caller can learn which field this setting depends
// on.
constexpr Field kMode = Field::SYSTEM_MODE;

void apply(const Setting& setting, const Value& value, Record& record) {
  // The mode is the one in the record at this moment, so the order of lines counts: a number read
  // before SYSTEM_MODE becomes 1 is dropped, and a later change of mode does not bring it back.
  if (record.raw(kMode) == 1) record.store(setting.field, value.number);
}

// Whatever the mode: where the mode does not let it count, the edit of
// the file finds that the value reads back otherwise.
std::optional<Refusal> assign(const Setting& setting, const ValueSeen& value, Record& record) {
  const EntryRange holds = defaults::range_of_field(setting);
  if (auto refused = refuse_number(value.number, holds.least, holds.most)) return refused;
  record.store(setting.field, value.number.wrapped);
  return std::nullopt;
}

bool read(const Setting& setting, const ValueInPlace& value, Record& record) {
  const char* at = value.begin;
  const NumberInPlace number = read_number_at(at);
  const bool counts = record.raw(kMode) == 1;
  // In another mode a line is exact if it repeats the number held: with the field at 1, "1" is
  // exact and "5" is not, though neither changes the record.
  const bool exact = whole_number(number, at) && ((counts && fits_entry(info(setting.field).type, number.value())) ||
                                                  number.value() == record.number(setting.field));
  if (counts) record.store(setting.field, number.wrapped());
  return exact;
}

void check(const LineSeen& line, MessageSink& findings) {
  const TestedNumber tested = test_number(line, findings);
  if (tested.says_what_is_shown) return;
  const std::int64_t stored = line.after.number(line.setting.field);
  // The mode before the line is the one apply went by. Where it blocks the number, a cut is not
  // looked for, since nothing was stored.
  if (line.before.raw(kMode) != 1) {
    findings.add(MessageId::CheckNoAge, {line.key});
  } else if (tested.exact.whole && (!tested.exact.value || *tested.exact.value != stored)) {
    findings.add(MessageId::CheckCut, {line.key, line.value.text, stored});
  }
}

std::string describe(const Setting& setting) {
  return a_whole_number(setting) + " Taken only after a line SYSTEM_MODE=1; outside mode 1 it is always 1.";
}

}  // namespace no_age

// LANGUAGE: 1 to 5, stored times 100.
namespace language {

// The hooks below convert at the edge: apply, assign and read multiply, write and check divide, so
// language 3 is stored as 300.
constexpr std::uint32_t kScale = 100;

// Cut to 16 bits first; anything but 1 to 5 is language 1.
std::uint32_t language_of(std::uint32_t number) {
  const std::uint32_t language = number & 0xFFFFU;
  // 65538 is 65536 + 2 and gives language 2, while 0, 6 and 65536 give 1.
  return language >= 1 && language <= 5 ? language : 1;
}

void apply(const Setting& setting, const Value& value, Record& record) {
  // The field is overwritten whatever the number, so a wrong one resets the language to 1 instead
  // of leaving the earlier choice.
  record.store(setting.field, language_of(value.number) * kScale);
}

// Counts languages and not the stored hundreds. The same two bounds stand as plain numbers in
// language_of, read, check and choices, which have to change with them.
EntryRange range(const Setting&) { return {1, 5}; }

std::optional<Refusal> assign(const Setting& setting, const ValueSeen& value, Record& record) {
  const EntryRange holds = range(setting);
  if (auto refused = refuse_number(value.number, holds.least, holds.most)) return refused;
  // The refusal above has left 1 to 5, so language_of has nothing to correct here.
  record.store(setting.field, value.number.wrapped * kScale);
  return std::nullopt;
}

bool read(const Setting& setting, const ValueInPlace& value, Record& record) {
  const char* at = value.begin;
  const NumberInPlace number = read_number_at(at);
  // Tested on the number as written: 65538 selects language 2 but is not exact, which leaves it to
  // check.
  const bool exact = whole_number(number, at) && ((number.value() >= 1 && number.value() <= 5) ||
                                                  number.value() == record.raw(setting.field) / kScale);
  record.store(setting.field, language_of(number.wrapped()) * kScale);
  return exact;
}

void write(const Setting& setting, const Record& record, std::string& out) {
  // A whole division, so a stored number between two hundreds loses its remainder: 250 shows as 2.
  append_decimal(out, record.raw(setting.field) / kScale);
}

void check(const LineSeen& line, MessageSink& findings) {
  const TestedNumber tested = test_number(line, findings);
  if (tested.says_what_is_shown) return;
  if (tested.exact.value && *tested.exact.value >= 1 && *tested.exact.value <= 5) return;
  // A number cut to 16 bits may still make a language of its own.
  const auto bits = static_cast<std::uint32_t>(tested.number);
  // Tells a cut number from one that is no language. 65538 leaves 2 and is reported as cut. As
  // language_of answers 1 for wrong numbers too, the second test looks at the bits themselves:
  // 65537 leaves a real 1 and is cut as well, whereas 7 and 65536 go to the other finding.
  if (tested.exact.whole && (language_of(bits) != 1 || (bits & 0xFFFFU) == 1)) {
    findings.add(MessageId::CheckCut, {line.key, line.value.text, line.after.raw(line.setting.field) / kScale});
  } else {
    findings.add(MessageId::CheckNotALanguage, {line.key, line.value.text});
  }
}

std::string describe(const Setting&) { return "A language number from 1 to 5; any other number selects language 1."; }

std::vector<std::string> choices() { return {"1", "2", "3", "4", "5"}; }

}  // namespace language

// PROT_SET: a set number, stored less 1. A line's number is stored
// whatever it is; the sets are 1 to 5, which --set, the check and the
// editor all take from range().
namespace protection_set {

EntryRange range(const Setting&) { return {1, 5}; }

// Takes the number in 64 bits, before any wrapping, so 4294967297 is not mistaken for set 1.
bool is_a_set(std::int64_t number, const Setting& setting) {
  const EntryRange sets = range(setting);
  return number >= sets.least && number <= sets.most;
}

// Unsigned, so that 0 less 1 wraps by rule to 4294967295; its lowest 8 bits are the 255 that the
// description speaks of.
void apply(const Setting& setting, const Value& value, Record& record) { record.store(setting.field, value.number - 1U); }

std::optional<Refusal> assign(const Setting& setting, const ValueSeen& value, Record& record) {
  const EntryRange holds = range(setting);
  if (auto refused = refuse_number(value.number, holds.least, holds.most)) return refused;
  // With 1 to 5 let through, the subtraction cannot wrap and stores 0 to 4.
  record.store(setting.field, value.number.wrapped - 1U);
  return std::nullopt;
}

bool read(const Setting& setting, const ValueInPlace& value, Record& record) {
  const char* at = value.begin;
  const NumberInPlace number = read_number_at(at);
  const bool exact = whole_number(number, at) &&
                     (is_a_set(number.value(), setting) || number.value() == record.number(setting.field) + 1);
  // Has to follow the comparison above. With 3 in the field, 7 is not exact, as the field shows 4;
  // stored first, the field would hold 6 and show 7, and the line would pass as exact.
  record.store(setting.field, number.wrapped() - 1U);
  return exact;
}

// Not wrapped to the field's width: 255 shows as 256.
void write(const Setting& setting, const Record& record, std::string& out) {
  // The 256 also reads back to the same field: 256 less 1 is 255.
  append_decimal(out, record.number(setting.field) + 1);
}

void check(const LineSeen& line, MessageSink& findings) {
  const TestedNumber tested = test_number(line, findings);
  if (tested.says_what_is_shown) return;
  // A text without an exact value counts as no set either, so it gets this finding after the one
  // from test_number. The bounds come from range, so the finding and the refusal in assign name
  // the same sets.
  if (!tested.exact.value || !is_a_set(*tested.exact.value, line.setting)) {
    const EntryRange sets = range(line.setting);
    findings.add(MessageId::CheckNotASet,
                 {line.key, line.value.text, sets.least, sets.most, line.after.number(line.setting.field)});
  }
}

std::string describe(const Setting&) {
  return "A set number from 1 to 5. A line's other numbers are stored less 1 as they are (0 is stored as 255 "
         "and shows as 256), and --check reports them.";
}

}  // namespace protection_set

// DIRECTION: 1 for a number above 0 or the word VERTICAL, 0 for anything
// else.
namespace direction {

constexpr std::string_view kVertical = "VERTICAL";

void apply(const Setting& setting, const Value& value, Record& record) {
  // The cast matters for negative numbers: -1 arrives as 4294967295, which is above 0 while
  // unsigned, and would give 1 instead of 0.
  const bool vertical = static_cast<std::int32_t>(value.number) > 0 || value.text.equals_folded(kVertical);
  record.store(setting.field, vertical ? 1U : 0U);
}

std::optional<Refusal> assign(const Setting& setting, const ValueSeen& value, Record& record) {
  const ExactNumber& number = value.number.exact;
  // The -1 stands in for a missing value and is neither of the two numbers accepted, so such a
  // number is refused.
  const bool zero = number.whole && number.value.value_or(-1) == 0;
  const bool one = number.whole && number.value.value_or(-1) == 1;
  // Narrower than apply: 2 or HORIZONTAL in a line is turned into 1 or 0, but given here it is
  // refused.
  if (!zero && !one && !value.text.equals_folded(kVertical)) return Refusal{MessageId::SetNotOneOf, {"0, 1, VERTICAL"}};
  record.store(setting.field, zero ? 0U : 1U);
  return std::nullopt;
}

bool read(const Setting& setting, const ValueInPlace& value, Record& record) {
  const char* at = value.begin;
  const NumberInPlace number = read_number_at(at);
  // A plain 0 or 1 is stored at once, without taking the text.
  if (whole_number(number, at) && (number.value() == 0 || number.value() == 1)) {
    record.store(setting.field, static_cast<std::uint32_t>(number.value()));
    return true;
  }
  // Either the number or the word may decide, so apply needs both filled in.
  Value read;
  read.number = number.wrapped();
  read.text = value.text();
  apply(setting, read, record);
  // Of the values that get this far only the word is exact; 2 stores 1 and HORIZONTAL stores 0,
  // and both are left for check to report.
  return read.text.equals_folded(kVertical);
}

void check(const LineSeen& line, MessageSink& findings) {
  // Does not go through test_number, which would report the word VERTICAL as not a number.
  const ExactNumber& exact = line.value.number.exact;
  if (!exact.whole && !line.value.text.equals_folded(kVertical)) {
    findings.add(MessageId::CheckNotADirection, {line.key, line.value.text});
    return;
  }
  const std::int64_t stored = line.after.number(line.setting.field);
  // An empty optional is unequal to every number, so a whole number without an exact value is
  // reported too. 0 and 1 pass; 5 is stored as 1 and reported as cut.
  if (exact.whole && stored != exact.value) findings.add(MessageId::CheckCut, {line.key, line.value.text, stored});
}

std::string describe(const Setting&) {
  return "1 for a number above 0 or the word VERTICAL (any letter case), 0 for anything else "
         "(HORIZONTAL among them).";
}

// VERTICAL is left out, being the same value as 1, though assign accepts it.
std::vector<std::string> choices() { return {"0", "1"}; }

}  // namespace direction

// PRINTER: a printer name; any other value leaves the field as it is.
namespace printer {

// A second name for code 0, beside the one in kPrinterNames; it is not part of that table, so each
// hook that goes by names handles it apart.
constexpr std::string_view kNoPrinter = "NONE";

void apply(const Setting& setting, const Value& value, Record& record) {
  for (std::size_t code = 0; code < kPrinterNames.size(); ++code) {
    // A name's place in kPrinterNames is the code stored, so reordering the table would change
    // what stored codes mean.
    if (value.text.equals_folded(kPrinterNames[code])) record.store(setting.field, static_cast<std::uint32_t>(code));
  }
  if (value.text.equals_folded(kNoPrinter)) record.store(setting.field, 0);
}

std::optional<Refusal> assign(const Setting& setting, const ValueSeen& value, Record& record) {
  // Gathered while searching and used if nothing matches. NONE goes in right after the name of
  // code 0, so the refusal lists the names in the order of their codes.
  std::vector<std::string> names;
  for (std::size_t code = 0; code < kPrinterNames.size(); ++code) {
    if (value.text.equals_folded(kPrinterNames[code])) {
      record.store(setting.field, static_cast<std::uint32_t>(code));
      return std::nullopt;
    }
    names.emplace_back(kPrinterNames[code]);
    if (code == 0) names.emplace_back(kNoPrinter);
  }
  if (value.text.equals_folded(kNoPrinter)) {
    record.store(setting.field, 0);
    return std::nullopt;
  }
  return Refusal{MessageId::SetNotOneOf, {listed(names)}};
}

// Exact where the text is a name: it names the code stored.
bool read(const Setting& setting, const ValueInPlace& value, Record& record) {
  // Has to be taken before apply overwrites the field. A changed code proves that the text was a
  // name; an unchanged one does not, so the text is then compared with the names of the code held.
  // With code 2 in the field, the name of code 2 is exact and an unknown word is not.
  const std::uint32_t before = record.raw(setting.field);
  Value read;
  read.text = value.text();
  apply(setting, read, record);
  return record.raw(setting.field) != before ||
         read.text.equals_folded(printer_name(static_cast<std::uint8_t>(before))) ||
         (before == 0 && read.text.equals_folded(kNoPrinter));
}

void write(const Setting& setting, const Record& record, std::string& out) {
  out.append(printer_name(static_cast<std::uint8_t>(record.raw(setting.field))));
}

// A name that leaves the code as it was is not a printer name, unless it
// names that very code.
void check(const LineSeen& line, MessageSink& findings) {
  // Works from the records before and after the line, which must have been applied already, and
  // comes to the same answer as read.
  const std::uint32_t before = line.before.raw(line.setting.field);
  if (line.after.raw(line.setting.field) != before) return;
  if (line.value.text.equals_folded(printer_name(static_cast<std::uint8_t>(before)))) return;
  if (line.value.text.equals_folded(kNoPrinter) && before == 0) return;
  findings.add(MessageId::CheckNotAPrinter, {line.key, line.value.text});
}

std::string describe(const Setting&) {
  std::string names;
  for (std::size_t code = 0; code < kPrinterNames.size(); ++code) {
    names.append(names.empty() ? "" : ", ")
        .append(kPrinterNames[code])
        .append(" (")
        .append(decimal(static_cast<long long>(code)))
        .append(")");
    if (code == 0) names.append(", ").append(kNoPrinter).append(" (0)");
  }
  return "A printer name, in any letter case: " + names +
         ". Any other value leaves the setting as it is; GEBE2, which the comment of the canonical text "
         "lists, is not a printer name.";
}

// NONE is not offered, since it would be a second choice for code 0.
std::vector<std::string> choices() { return std::vector<std::string>(kPrinterNames.begin(), kPrinterNames.end()); }

}  // namespace printer

}  // namespace

namespace own {
// clang-format off
const OwnRules kNoAge{.control = Control::Number, .reads_whole_value = false,
    .read = no_age::read, .apply = no_age::apply, .assign = no_age::assign, .write = write_number,
    .check = no_age::check, .describe = no_age::describe, .choices = nullptr, .range = nullptr,
    .decided_by = no_age::kMode};
// Neither read nor apply looks at the text of the value, just at its number, hence
// reads_whole_value is false. The initialisers have to stay in the order in which OwnRules
// declares its members.
const OwnRules kLanguage{.control = Control::Choice, .reads_whole_value = false,
    .read = language::read, .apply = language::apply, .assign = language::assign, .write = language::write,
    .check = language::check, .describe = language::describe, .choices = language::choices,
    .range = language::range};
// A number control in spite of the short range: there are no choices to list, and lines may hold
// numbers outside the sets, which a list could not show.
const OwnRules kProtectionSet{.control = Control::Number, .reads_whole_value = false,
    .read = protection_set::read, .apply = protection_set::apply, .assign = protection_set::assign,
    .write = protection_set::write, .check = protection_set::check, .describe = protection_set::describe,
    .choices = nullptr, .range = protection_set::range};
// The whole value is needed because the word VERTICAL counts as well as a number.
const OwnRules kDirection{.control = Control::Choice, .reads_whole_value = true,
    .read = direction::read, .apply = direction::apply, .assign = direction::assign, .write = write_number,
    .check = direction::check, .describe = direction::describe, .choices = direction::choices,
    .range = nullptr};
// Names are compared as whole texts and no number is read at all, so the whole value is needed
// here too.
const OwnRules kPrinter{.control = Control::Choice, .reads_whole_value = true,
    .read = printer::read, .apply = printer::apply, .assign = printer::assign, .write = printer::write,
    .check = printer::check, .describe = printer::describe, .choices = printer::choices,
    .range = nullptr};
// clang-format on
}  // namespace own

// --- Colour --------------------------------------------------------------

void Colour::apply(const Setting& setting, std::size_t, const Value& value, Record& record,
                   MessageSink& messages) const {
  // Stores whatever the lookup returns, so an unknown name changes the field to black, unlike an
  // unknown printer name, which leaves its field alone.
  record.store(setting.field, colour_value(value.text, messages));
}

std::optional<Refusal> Colour::assign(const Setting& setting, std::size_t, const ValueSeen& value,
                                      Record& record) const {
  // Searches the table itself instead of calling colour_value, so that an unknown name is refused
  // before anything is stored.
  for (const NamedColour& colour : kColours) {
    if (value.text.equals_folded(colour.name)) {
      record.store(setting.field, colour.value);
      return std::nullopt;
    }
  }
  return Refusal{MessageId::SetNotOneOf, {listed(choices())}};
}

// An unknown name is told by the lookup itself; nothing is left for a
// check.
bool Colour::read(const Setting& setting, std::size_t row, const ValueInPlace& value, Record& record,
                  MessageSink& messages) const {
  Value read;
  read.text = value.text();
  apply(setting, row, read, record, messages);
  return true;
}

void Colour::write(const Setting& setting, std::size_t, const Record& record, std::string& out,
                   MessageSink& messages) const {
  out.append(colour_name(record.raw(setting.field), messages));
}

std::string Colour::describe(const Setting&) const {
  std::string names;
  for (const auto& colour : kColours) names.append(names.empty() ? "" : ", ").append(colour.name);
  return "A colour name, in any letter case: " + names + ". Any other name is reported as an unknown colour "
         "and gives black.";
}

// Taken from kColours like the description and the search in assign, so a colour added to the
// table appears in all three.
std::vector<std::string> Colour::choices() const {
  std::vector<std::string> names;
  for (const auto& colour : kColours) names.emplace_back(colour.name);
  return names;
}

// --- Text ----------------------------------------------------------------

namespace {
// Needs a field of at least one column; with none, the unsigned subtraction would wrap to a huge
// limit.
std::size_t most_characters(const Setting& setting) { return info(setting.field).columns - 1U; }
}  // namespace

// Cut, then trimmed again: a name cut before a blank must not end in one,
// or it would not read back from the text written of it.
void Text::apply(const Setting& setting, std::size_t, const Value& value, Record& record, MessageSink&) const {
  // With a limit of 5, "Main Street" is cut to "Main " and then trimmed to "Main".
  record.set_text(setting.field, trim_back(value.text.start.substr(0, most_characters(setting))));
}

std::optional<Refusal> Text::assign(const Setting& setting, std::size_t row, const ValueSeen& value,
                                    Record& record) const {
  const std::size_t most = most_characters(setting);
  // The length of the whole text is tested, not that of the part in start, and a longer one is
  // refused where apply would cut it.
  if (value.text.length > most) return Refusal{MessageId::SetTooLong, {most}};
  Value given;
  given.text = value.text;
  IgnoredMessages ignored;
  apply(setting, row, given, record, ignored);
  return std::nullopt;
}

bool Text::read(const Setting& setting, std::size_t row, const ValueInPlace& value, Record& record,
                MessageSink& messages) const {
  Value read;
  read.text = value.text();
  apply(setting, row, read, record, messages);
  // A text of just the limit is exact. A longer one is stored cut and left to check, which makes
  // the same comparison.
  return read.text.length <= most_characters(setting);
}

void Text::write(const Setting& setting, std::size_t, const Record& record, std::string& out,
                 MessageSink& messages) const {
  // The append happens inside the condition; its result says whether characters had to be
  // replaced, and one message covers the whole value. At most shown_characters are written, even
  // if the field holds more.
  if (append_writable_text(out, record.text(setting.field).substr(0, shown_characters))) {
    messages.add(MessageId::TextReplaced, {setting.key});
  }
}

void Text::check(const LineSeen& line, MessageSink& findings) const {
  const std::size_t most = most_characters(line.setting);
  if (line.value.text.length > most) findings.add(MessageId::CheckTextCut, {line.key, line.value.text, most});
}

std::string Text::describe(const Setting& setting) const {
  return "Text of at most " + decimal(static_cast<long long>(most_characters(setting))) +
         " bytes of UTF-8 (a letter outside ASCII takes two or more); a longer one is cut. Blanks at either end and everything from a \";\" on are dropped.";
}

}  // namespace codec

// --- Any row's rules, by its codec ------------------------------------------

std::optional<Field> decided_by(const Setting& setting) {
  // A codec other than Own gives a null pointer here and so no deciding field; of the rows above,
  // kNoAge alone names one.
  const auto* own = std::get_if<codec::Own>(&setting.codec);
  return own != nullptr ? own->rules->decided_by : std::nullopt;
}

Control control_of(const Setting& setting) {
  // The lambda is generic, so each codec the variant can hold must have the member that is called;
  // a new codec without it does not compile. The same goes for the functions below.
  return std::visit([](const auto& codec) { return codec.control(); }, setting.codec);
}

std::size_t list_columns(const Setting& setting) {
  return std::visit([&](const auto& codec) { return codec.list_columns(setting); }, setting.codec);
}

bool reads_whole_value(const Setting& setting) {
  return std::visit([](const auto& codec) { return codec.reads_whole_value(); }, setting.codec);
}

void apply(const Setting& setting, std::size_t row, const Value& value, Record& record, MessageSink& messages) {
  // Takes a line's value as reading does, with the codec's leniency; assign below is the strict
  // way in and can refuse.
  std::visit([&](const auto& codec) { codec.apply(setting, row, value, record, messages); }, setting.codec);
}

std::optional<Refusal> assign(const Setting& setting, std::size_t row, const ValueSeen& value, Record& record) {
  return std::visit([&](const auto& codec) { return codec.assign(setting, row, value, record); }, setting.codec);
}

void append_value(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                  MessageSink& messages) {
  // Adds to the end of the string without clearing it. test_number also uses it to see what a
  // field shows.
  std::visit([&](const auto& codec) { codec.write(setting, row, record, out, messages); }, setting.codec);
}

void check_line(const LineSeen& line, MessageSink& findings) {
  // The line must carry the records from before and after it was applied, as the codecs compare
  // the two.
  std::visit([&](const auto& codec) { codec.check(line, findings); }, line.setting.codec);
}

std::string describe_value(const Setting& setting) {
  return std::visit([&](const auto& codec) { return codec.describe(setting); }, setting.codec);
}

std::vector<std::string> choices_of(const Setting& setting) {
  return std::visit([](const auto& codec) { return codec.choices(); }, setting.codec);
}

EntryRange entry_range(const Setting& setting) {
  // In the numbers a user gives, not the stored ones: for LANGUAGE 1 to 5, not 100 to 500.
  return std::visit([&](const auto& codec) { return codec.range(setting); }, setting.codec);
}

}  // namespace sysconv
