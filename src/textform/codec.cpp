// Each codec's rule, reading and writing side by side.
#include "textform/codec.hpp"

#include <algorithm>

#include "config/messages.hpp"
#include "config/messages.hpp"
#include "textform/ascii.hpp"
#include "textform/names.hpp"
#include "textform/number.hpp"
#include "textform/text_safety.hpp"

namespace sysconv {
namespace {

constexpr std::string_view kVertical = "VERTICAL";
constexpr std::string_view kNoPrinter = "NONE";

std::string_view trim_back(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Every entry, or those before the first 0 of a zero-ended list; an empty
// one is written as its 0, which reads back as the same empty list, where
// nothing after "=" would not read back at all.
void append_list(Field field, std::size_t row, const Record& record, std::string& out) {
  const std::size_t columns = info(field).columns;
  const std::size_t count =
      info(field).list_end == ListEnd::AtZero ? std::max<std::size_t>(record.list_length(field, row), 1) : columns;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(',');
    append_decimal(out, record.number(field, row * columns + i));
  }
}

// Cut to 16 bits first; anything but 1 to 5 is language 1.
std::uint32_t value_of_language(std::uint32_t number) {
  const std::uint32_t language = number & 0xFFFFU;
  return language >= 1 && language <= 5 ? language : 1;
}

constexpr bool is_list_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// A number read into an entry: what the text says, and whether the entry
// holds it.
void check_number(std::string_view key, std::string_view token, std::int64_t stored, ByteSink& findings) {
  const ExactNumber exact = exact_number(token);
  if (!exact.whole) {
    message::emit(findings, message::kCheckNotANumber, {key, token, stored});
  } else if (!exact.value || *exact.value != stored) {
    message::emit(findings, message::kCheckCut, {key, token, stored});
  }
}

void check_list(const Setting& setting, std::size_t row, std::string_view key, std::string_view text,
                const Record& after, ByteSink& findings) {
  const std::size_t columns = info(setting.field).columns;
  const std::vector<std::string_view> tokens = list_tokens(text);
  for (std::size_t i = 0; i < tokens.size() && i < columns; ++i) {
    check_number(key, tokens[i], after.number(setting.field, row * columns + i), findings);
  }
  if (tokens.size() > columns) message::emit(findings, message::kCheckPastEntries, {key, columns});
}

}  // namespace

std::vector<std::string_view> list_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  while (true) {
    while (!text.empty() && is_list_separator(text.front())) text.remove_prefix(1);
    if (text.empty()) return tokens;
    std::size_t size = 0;
    while (size < text.size() && !is_list_separator(text[size])) ++size;
    tokens.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
}

void check_value(const Setting& setting, std::size_t row, std::string_view key, std::string_view text,
                 const Record& before, const Record& after, ByteSink& findings) {
  const Field field = setting.field;
  const ExactNumber exact = exact_number(text);
  const auto number = static_cast<std::int32_t>(parse_number(text));
  const bool whole = exact.whole;
  switch (setting.codec) {
    case Codec::Number: check_number(key, text, after.number(field), findings); return;
    case Codec::List: check_list(setting, row, key, text, after, findings); return;
    case Codec::OneWay:
    case Codec::InvertedFlag:
    case Codec::Range:
    case Codec::NoAge:
    case Codec::Language:
    case Codec::ProtSet:
      if (!whole) message::emit(findings, message::kCheckNotANumber, {key, text, number});
      break;
    case Codec::Direction:
      if (!whole && !equals_folded(text, kVertical)) {
        message::emit(findings, message::kCheckNotADirection, {key, text});
        return;
      }
      if (whole && after.number(field) != exact.value) message::emit(findings, message::kCheckCut, {key, text, after.number(field)});
      return;
    case Codec::Printer:
      if (after.raw(field) == before.raw(field) && !equals_folded(text, printer_name(static_cast<std::uint8_t>(before.raw(field)))) &&
          !(equals_folded(text, kNoPrinter) && before.raw(field) == 0)) {
        message::emit(findings, message::kCheckNotAPrinter, {key, text});
      }
      return;
    case Codec::Colour: return;  // the conversion itself reports an unknown name
    case Codec::Text:
      if (text.size() > info(field).columns - 1U) {
        message::emit(findings, message::kCheckTextCut, {key, text, info(field).columns - 1U});
      }
      return;
  }
  // A line that says what the field already shows changes nothing by
  // design: the canonical text writes such lines for the flags that a line
  // can only move one way.
  {
    std::string shown;
    StringSink ignored;
    append_value(setting, row, before, shown, ignored);
    if (whole && exact.value && exact_number(shown).value == exact.value) return;
  }
  // The rules of the codecs that test a number.
  switch (setting.codec) {
    case Codec::OneWay:
    case Codec::InvertedFlag:
      if (number != setting.a) message::emit(findings, message::kCheckNoEffect, {key, text, setting.a});
      return;
    case Codec::Range:
      if (number < setting.a || number > setting.b) {
        message::emit(findings, message::kCheckOutOfRange, {key, text, setting.a, setting.b});
      } else if (exact.value && *exact.value != after.number(field)) {
        message::emit(findings, message::kCheckCut, {key, text, after.number(field)});
      }
      return;
    case Codec::NoAge:
      if (before.raw(Field::SYSTEM_MODE) != 1) {
        message::emit(findings, message::kCheckNoAge, {key});
      } else if (whole && (!exact.value || *exact.value != after.number(field))) {
        message::emit(findings, message::kCheckCut, {key, text, after.number(field)});
      }
      return;
    case Codec::Language:
      if (exact.value && *exact.value >= 1 && *exact.value <= 5) return;
      // A number cut to 16 bits may still make a language of its own.
      if (whole && (value_of_language(static_cast<std::uint32_t>(number)) != 1 || (number & 0xFFFF) == 1)) {
        message::emit(findings, message::kCheckCut, {key, text, after.raw(field) / 100U});
      } else {
        message::emit(findings, message::kCheckNotALanguage, {key, text});
      }
      return;
    case Codec::ProtSet:
      if (!exact.value || *exact.value < 1 || *exact.value > 5) {
        message::emit(findings, message::kCheckNotASet, {key, text, after.number(field)});
      }
      return;
    default: return;
  }
}

void apply(const Setting& setting, std::size_t row, const Value& value, Record& record, ByteSink& messages) {
  const Field field = setting.field;
  // The rules that test a number test it whole, before it is cut to fit.
  const auto number = static_cast<std::int32_t>(value.number);
  switch (setting.codec) {
    case Codec::Number: apply_number(setting, value.number, record); return;
    case Codec::List: apply_list(setting, row, value.entries, record); return;
    case Codec::OneWay:
    case Codec::InvertedFlag:
      if (number == setting.a) record.store(field, setting.codec == Codec::OneWay ? static_cast<std::uint32_t>(setting.b) : 0U);
      return;
    case Codec::Range:
      if (number >= setting.a && number <= setting.b) record.store(field, value.number);
      return;
    case Codec::NoAge:
      if (record.raw(Field::SYSTEM_MODE) == 1) record.store(field, value.number);
      return;
    case Codec::Language: record.store(field, value_of_language(value.number) * 100U); return;
    case Codec::ProtSet: record.store(field, value.number - 1U); return;
    case Codec::Direction: record.store(field, number > 0 || equals_folded(value.text, kVertical) ? 1U : 0U); return;
    case Codec::Printer:
      for (std::size_t code = 0; code < kPrinterNames.size(); ++code) {
        if (equals_folded(value.text, kPrinterNames[code])) record.store(field, static_cast<std::uint32_t>(code));
      }
      if (equals_folded(value.text, kNoPrinter)) record.store(field, 0);
      return;
    case Codec::Colour: record.store(field, colour_value(value.text, messages)); return;
    case Codec::Text:
      // Cut, then trimmed again: a name cut before a blank must not end in
      // one, or it would not read back from the text written of it.
      record.set_text(field, trim_back(value.text.substr(0, info(field).columns - 1U)));
      return;
  }
}

void append_value(const Setting& setting, std::size_t row, const Record& record, std::string& out,
                  ByteSink& messages) {
  const Field field = setting.field;
  switch (setting.codec) {
    case Codec::Number:
    case Codec::OneWay:
    case Codec::Range:
    case Codec::NoAge:
    case Codec::Direction: append_decimal(out, record.number(field)); return;
    case Codec::List: append_list(field, row, record, out); return;
    case Codec::InvertedFlag: append_decimal(out, record.raw(field) == 0 ? 1 : 0); return;
    case Codec::Language: append_decimal(out, record.raw(field) / 100U); return;
    // Not wrapped to the field's width: 255 shows as 256.
    case Codec::ProtSet: append_decimal(out, record.number(field) + 1); return;
    case Codec::Printer: out.append(printer_name(static_cast<std::uint8_t>(record.raw(field)))); return;
    case Codec::Colour: out.append(colour_name(record.raw(field), messages)); return;
    case Codec::Text:
      if (append_writable_text(out, record.text(field).substr(0, static_cast<std::size_t>(setting.a)))) {
        message::emit(messages, message::kTextReplaced, {setting.key});
      }
      return;
  }
}

}  // namespace sysconv
