// Each codec's rule, reading and writing side by side.
#include "textform/codec.hpp"

#include <algorithm>

#include "textform/ascii.hpp"
#include "textform/names.hpp"

namespace sysconv {
namespace {

constexpr std::string_view kVertical = "VERTICAL";
constexpr std::string_view kNoPrinter = "NONE";

std::string_view trim_back(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

template <std::size_t Width>
void store_list(Record::EntryWriter<Width> entries, std::span<const std::uint32_t> numbers, std::size_t clear_to) {
  std::size_t i = 0;
  for (; i < numbers.size(); ++i) entries.put(i, numbers[i]);
  for (; i < clear_to; ++i) entries.put(i, 0);
}

// Token k sets entry k; the entries after the last token keep their values,
// except in a zero-ended list, which ends where its line ends so that it
// reads back as it was written.
void apply_list(Field field, std::size_t row, std::span<const std::uint32_t> numbers, Record& record) {
  const FieldInfo& f = info(field);
  const std::size_t first = row * f.columns;
  const std::size_t clear_to = f.list_end == ListEnd::AtZero && !numbers.empty() ? f.columns : numbers.size();
  switch (entry_width(f.type)) {
    case 1: store_list(record.entries<1>(field, first), numbers, clear_to); return;
    case 2: store_list(record.entries<2>(field, first), numbers, clear_to); return;
    default: store_list(record.entries<4>(field, first), numbers, clear_to); return;
  }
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

}  // namespace

void apply(const Setting& setting, std::size_t row, const Value& value, Record& record, ByteSink& messages) {
  const Field field = setting.field;
  // The rules that test a number test it whole, before it is cut to fit.
  const auto number = static_cast<std::int32_t>(value.number);
  switch (setting.codec) {
    case Codec::Number: record.store(field, value.number); return;
    case Codec::List: apply_list(field, row, value.entries, record); return;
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
    case Codec::Language: {
      std::uint32_t language = value.number & 0xFFFFU;
      if (language < 1 || language > 5) language = 1;
      record.store(field, language * 100U);
      return;
    }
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
    case Codec::Text: out.append(record.text(field).substr(0, static_cast<std::size_t>(setting.a))); return;
  }
}

}  // namespace sysconv
