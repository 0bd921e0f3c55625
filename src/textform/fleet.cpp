// Keys, assignments and differences of the fleet commands, by the reader's
// rules and the codecs' checks.
#include "textform/fleet.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "textform/ascii.hpp"
#include "textform/check.hpp"
#include "textform/codec.hpp"
#include "textform/document.hpp"
#include "textform/key_index.hpp"
#include "textform/line_scan.hpp"
#include "textform/number.hpp"
#include "textform/reader.hpp"
#include "textform/text_safety.hpp"
#include "textform/writer.hpp"

namespace sysconv {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// What a key names, by the reader's lookup; a key with rows given bare
// names the whole setting, where a line would name no row.
struct KeyLookup {
  enum Kind : std::uint8_t { Row, Whole, NoSuchRow, Unknown } kind;
  SettingRow found;
};

// A key holding a byte no line's key can hold (a line end, a carriage
// return the reader drops, a zero byte or the byte 26 that ends a text)
// is no key a text could give.
bool could_be_a_line_key(std::string_view key) {
  return key.find_first_of(std::string_view("\n\r\x1A\0", 4)) == std::string_view::npos;
}

KeyLookup look_up(std::string_view key) {
  KeyMatch match{};
  if (!could_be_a_line_key(key)) return {KeyLookup::Unknown, {}};
  switch (find_key(key, match)) {
    case LookupResult::Found:
      return {KeyLookup::Row, {match.setting, match.row}};
    case LookupResult::NoSuchRow:
      return {equals_folded(key, match.setting->key) ? KeyLookup::Whole : KeyLookup::NoSuchRow, {match.setting, 0}};
    case LookupResult::Unknown:
      break;
  }
  return {KeyLookup::Unknown, {}};
}

// The message for a key that names no setting or no row of one.
Message key_problem(const KeyLookup& lookup, std::string_view key) {
  if (lookup.kind == KeyLookup::NoSuchRow) {
    const Setting& setting = *lookup.found.setting;
    return {MessageId::NoSuchKeyRow, 0, {key, setting.key, info(setting.field).rows}};
  }
  return {MessageId::NoSuchKey, 0, {key}};
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t size = 1;
    std::uint32_t least = 0;
    std::uint32_t code = lead;
    if (lead >= 0xF5 || (lead >= 0x80 && lead < 0xC2)) return false;
    if (lead >= 0xF0) {
      size = 4;
      least = 0x10000;
      code = lead & 0x07U;
    } else if (lead >= 0xE0) {
      size = 3;
      least = 0x800;
      code = lead & 0x0FU;
    } else if (lead >= 0xC2) {
      size = 2;
      least = 0x80;
      code = lead & 0x1FU;
    }
    if (i + size > text.size()) return false;
    for (std::size_t k = 1; k < size; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0U) != 0x80U) return false;
      code = code << 6 | (next & 0x3FU);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += size;
  }
  return true;
}

// A value a line carries as it is: nothing the text form writes as "?".
bool is_writable_value(std::string_view value) {
  std::string scratch;
  return !append_writable_text(scratch, value) && is_utf8(value);
}

// A row's stored entries, for a line that reads like the other side's:
// numbers in decimal, a text as its bytes up to the last one that is not
// zero, escaped as messages escape text.
std::string stored_entries(const Record& record, const SettingRow& row) {
  const Field field = row.setting->field;
  const FieldInfo& f = info(field);
  std::string out;
  if (f.type == FieldType::Text) {
    const auto bytes = record.row_bytes(field, row.row);
    std::size_t size = bytes.size();
    while (size > 0 && bytes[size - 1] == 0) --size;
    out.push_back('"');
    append_escaped(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
    out.push_back('"');
    return out;
  }
  for (std::size_t i = 0; i < f.columns; ++i) {
    if (i > 0) out.push_back(',');
    append_decimal(out, record.number(field, row.row * f.columns + i));
  }
  return out;
}

}  // namespace

std::variant<std::vector<SelectedKey>, Message> parse_key_selection(std::string_view keys) {
  std::vector<SelectedKey> selected;
  while (true) {
    const std::size_t comma = keys.find(',');
    const std::string_view key = trimmed(keys.substr(0, comma));
    const KeyLookup lookup = look_up(key);
    switch (lookup.kind) {
      case KeyLookup::Row:
        selected.push_back({lookup.found.setting, lookup.found.row});
        break;
      case KeyLookup::Whole:
        selected.push_back({lookup.found.setting, std::nullopt});
        break;
      case KeyLookup::NoSuchRow:
      case KeyLookup::Unknown:
        return key_problem(lookup, key);
    }
    if (comma == std::string_view::npos) return selected;
    keys.remove_prefix(comma + 1);
  }
}

std::vector<std::string> selected_lines(std::span<const SelectedKey> keys, const Record& record,
                                        MessageSink& messages) {
  std::vector<std::string> lines;
  for (const SelectedKey& key : keys) {
    if (key.row) {
      lines.push_back(setting_line(*key.setting, *key.row, record, messages));
      continue;
    }
    for (std::size_t row = 0; row < rows_of(*key.setting); ++row) {
      if (shows_row(*key.setting, row, record)) lines.push_back(setting_line(*key.setting, row, record, messages));
    }
  }
  return lines;
}

std::variant<Assignment, Message> parse_assignment(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  const std::string_view key = trimmed(argument.substr(0, equals));
  const KeyLookup lookup = look_up(key);
  switch (lookup.kind) {
    case KeyLookup::Row:
      break;
    case KeyLookup::Whole: {
      const Setting& setting = *lookup.found.setting;
      return Message{MessageId::SetNeedsRow, 0, {setting.key, setting.key, setting.key, info(setting.field).rows}};
    }
    case KeyLookup::NoSuchRow:
    case KeyLookup::Unknown:
      return key_problem(lookup, key);
  }
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : trimmed(argument.substr(equals + 1));
  if (value.empty()) return Message{MessageId::SetWithoutValue, 0, {argument}};
  if (!is_writable_value(value)) return Message{MessageId::SetValueNotText, 0, {argument}};
  return Assignment{lookup.found, std::string(key), std::string(value)};
}

namespace {

// The problem of each assignment, if it has one: a row given twice, or a
// value no record can hold.
std::vector<std::optional<Message>> problems_of(std::span<const Assignment> assignments) {
  std::vector<std::optional<Message>> problems(assignments.size());
  for (std::size_t i = 0; i < assignments.size(); ++i) {
    for (std::size_t k = 0; k < i && !problems[i]; ++k) {
      if (assignments[k].target == assignments[i].target) {
        problems[i] =
            Message{MessageId::SetGivenTwice, 0, {key_of(*assignments[i].target.setting, assignments[i].target.row)}};
      }
    }
    if (problems[i]) continue;
    Record scratch;
    ValueScan scan;
    const Setting& setting = *assignments[i].target.setting;
    if (auto refused = assign(setting, assignments[i].target.row, scan_whole(scan, setting, assignments[i].value),
                              scratch)) {
      Message message{refused->id, 0, {assignments[i].key, assignments[i].value}};
      for (MessageArg& arg : refused->args) message.args.push_back(std::move(arg));
      problems[i] = std::move(message);
    }
  }
  return problems;
}

}  // namespace

std::vector<Message> check_assignments(std::span<const Assignment> assignments) {
  std::vector<Message> refused;
  for (std::optional<Message>& problem : problems_of(assignments)) {
    if (problem) refused.push_back(std::move(*problem));
  }
  return refused;
}

std::variant<std::vector<Assignment>, std::vector<Message>> read_assignments(std::span<const std::string> arguments) {
  std::vector<Assignment> assignments;
  // Each argument's problem: where it does not parse, at once; else once
  // the parsed assignments are checked together.
  std::vector<std::optional<Message>> problems(arguments.size());
  std::vector<std::size_t> argument_of;  // of each parsed assignment
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    auto parsed = parse_assignment(arguments[i]);
    if (auto* message = std::get_if<Message>(&parsed)) {
      problems[i] = std::move(*message);
    } else {
      assignments.push_back(std::move(std::get<Assignment>(parsed)));
      argument_of.push_back(i);
    }
  }
  std::vector<std::optional<Message>> checked = problems_of(assignments);
  for (std::size_t k = 0; k < checked.size(); ++k) problems[argument_of[k]] = std::move(checked[k]);
  std::vector<Message> refused;
  for (std::optional<Message>& problem : problems) {
    if (problem) refused.push_back(std::move(*problem));
  }
  if (refused.empty()) return assignments;
  return refused;
}

bool write_differences(ByteSink& out, std::string_view before_name, const Record& before, std::string_view after_name,
                       const Record& after) {
  const std::vector<RowDifference> rows = differences(before, after);
  if (rows.empty()) return false;
  std::string text;
  text.append("--- ");
  append_escaped(text, before_name);
  text.append("\n+++ ");
  append_escaped(text, after_name);
  text.push_back('\n');
  for (const RowDifference& row : rows) {
    const bool alike = row.before == row.after;
    const auto put = [&](char side, const std::string& line, const Record& record) {
      if (line.empty()) return;
      text.push_back(side);
      text.append(line);
      if (alike) text.append(" ; holds ").append(stored_entries(record, {row.setting, row.row}));
      text.push_back('\n');
    };
    put('-', row.before, before);
    put('+', row.after, after);
  }
  out.write(text);
  return true;
}

}  // namespace sysconv
