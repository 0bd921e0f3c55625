#include "textform/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "config/ascii.hpp"
#include "config/messages.hpp"
#include "config/names.hpp"
#include "textform/keys.hpp"
#include "textform/line_ends.hpp"
#include "textform/number.hpp"

namespace sysconv {
namespace {

constexpr char kEndOfText = 26;
constexpr std::size_t kFirstBufferSize = std::size_t{64} * 1024;
// Bytes after the text that are read but never filled: LineEnds may load a
// whole block where the text ends part-way through it.
constexpr std::size_t kPadding = kLineEndBlock;

std::string_view trim_front(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  return text.substr(i);
}

std::string_view trim_back(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && is_space(text[n - 1])) --n;
  return text.substr(0, n);
}

// The first `c` in `text`, or npos. The "=" and the ";" that lines are
// searched for mostly lie within the first words, where testing eight bytes
// at a time beats setting up a call to memchr; further on, memchr wins.
std::size_t find_byte(std::string_view text, char c) {
  constexpr std::size_t kByWord = 16;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
  const std::uint64_t pattern = 0x0101010101010101U * static_cast<std::uint8_t>(c);
  std::size_t at = 0;
  for (; at < kByWord && at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    word ^= pattern;  // each byte equal to `c` is now zero
    // The high bit of every zero byte and of no other.
    const std::uint64_t zeros = ~(((word & kLow7) + kLow7) | word | kLow7);
    if (zeros != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(zeros) : std::countl_zero(zeros);
      return at + static_cast<std::size_t>(bit) / 8;
    }
  }
  const void* found = std::memchr(text.data() + at, c, text.size() - at);
  return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Numbers are read in place by parse_number_at: each line the reader takes
// is followed by a byte that is no digit, its own "\n", the zero it was cut
// before or the one read_text_form puts after the last line.

constexpr bool is_list_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
constexpr bool starts_number(char c) { return is_digit(c) || c == '-' || c == '+'; }

// The classes a list line's bytes fall in, one table lookup per byte where
// the list loop would otherwise test a byte against several values.
enum ListClass : std::uint8_t { kSeparator = 1, kSpace = 2, kCommentMark = 4 };
constexpr auto kListClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const char c = static_cast<char>(i);
    classes[i] = static_cast<std::uint8_t>((is_list_separator(c) ? kSeparator : 0) | (is_space(c) ? kSpace : 0) |
                                           (c == ';' ? kCommentMark : 0));
  }
  return classes;
}();
constexpr bool in_class(char c, std::uint8_t classes) {
  return (kListClasses[static_cast<std::uint8_t>(c)] & classes) != 0;
}

// A line's value: the text after the "=" and its white space, cut before the
// first ";" and with trailing white space removed. A number is read straight
// from the line, since its digits end before any ";" or white space; only
// the rules that need the text search for its end.
class Value {
 public:
  // `rest` runs from the value's first character, which is no white space,
  // to the line's end.
  explicit Value(std::string_view rest) : rest_(rest) {}

  bool empty() const { return rest_.empty() || rest_.front() == ';'; }
  std::string_view text() const { return trim_back(rest_.substr(0, find_byte(rest_, ';'))); }
  std::uint32_t number() const {
    const char* at = rest_.data();
    return parse_number_at(at);
  }
  std::int32_t signed_number() const { return static_cast<std::int32_t>(number()); }
  // From the value's first character to the line's end, comment included.
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

class LineReader {
 public:
  LineReader(Record& record, ByteSink& messages) : record_(record), messages_(messages) {}

  // `may_hold_zero` false says the text holds no zero byte.
  void line(std::string_view text, bool may_hold_zero);
  void complete();

 private:
  void apply(const KeyMatch& match, const Value& value);
  void apply_plain(Field field, std::size_t row, const Value& value);
  void apply_list(Field field, std::size_t row, std::string_view rest);
  void limit_attenuation();

  Record& record_;
  ByteSink& messages_;
  std::uint64_t line_number_ = 0;
};

void LineReader::line(std::string_view text, bool may_hold_zero) {
  ++line_number_;
  if (const void* zero = may_hold_zero ? std::memchr(text.data(), 0, text.size()) : nullptr) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  text = trim_front(text);
  if (text.empty() || text.front() == ';') return;
  const std::size_t equals = find_byte(text, '=');
  if (equals == std::string_view::npos) {
    message::emit(messages_, message::kMissingValue, {text, line_number_});
    return;
  }
  const std::string_view key = trim_back(text.substr(0, equals));
  const Value value(trim_front(text.substr(equals + 1)));
  if (value.empty()) {
    message::emit(messages_, message::kMissingValue, {key, line_number_});
    return;
  }
  KeyMatch match{};
  switch (find_key(key, match)) {
    case LookupResult::Found: apply(match, value); break;
    case LookupResult::NoSuchRow: break;
    case LookupResult::Unknown: message::emit(messages_, message::kUnknownKey, {key, line_number_}); break;
  }
}

void LineReader::apply(const KeyMatch& match, const Value& value) {
  const Key& key = *match.key;
  const Field field = key.field;
  switch (key.rule) {
    case Rule::Plain: apply_plain(field, match.row, value); return;
    case Rule::Printer: {
      const std::string_view name = value.text();
      for (std::size_t code = 0; code < kPrinterNames.size(); ++code) {
        if (equals_folded(name, kPrinterNames[code])) record_.store(field, static_cast<std::uint32_t>(code));
      }
      if (equals_folded(name, "NONE")) record_.store(field, 0);
      return;
    }
    case Rule::Direction:
      record_.store(field, value.signed_number() > 0 || equals_folded(value.text(), "VERTICAL") ? 1U : 0U);
      return;
    case Rule::OneWay:
      if (value.signed_number() == key.a) record_.store(field, static_cast<std::uint32_t>(key.b));
      return;
    case Rule::Range: {
      const std::int32_t number = value.signed_number();
      if (number >= key.a && number <= key.b) record_.store(field, static_cast<std::uint32_t>(number));
      return;
    }
    case Rule::NoAge:
      if (record_.raw(Field::SYSTEM_MODE) == 1) record_.store(field, value.number());
      return;
    case Rule::Language: {
      std::uint32_t language = value.number() & 0xFFFFU;
      if (language < 1 || language > 5) language = 1;
      record_.store(field, language * 100U);
      return;
    }
    case Rule::ProtSet: record_.store(field, value.number() - 1U); return;
  }
}

void LineReader::apply_plain(Field field, std::size_t row, const Value& value) {
  switch (info(field).type) {
    case FieldType::Text:
      // Cut, then trimmed again: a name cut before a blank must not end in
      // one, or it would not read back from the text written of it.
      record_.set_text(field, trim_back(value.text().substr(0, info(field).columns - 1U)));
      return;
    case FieldType::Colour: record_.store(field, colour_value(value.text(), messages_)); return;
    default:
      if (entry_count(field) == 1) {
        record_.store(field, value.number());
      } else {
        apply_list(field, row, value.rest());
      }
      return;
  }
}

// The list is read from `rest` as it stands rather than from the value's
// text, which would take a search for the ";" and a trim first: a token
// ends at a ";" as at a separator, and the list ends where nothing but white
// space is left before the ";" or the line's end, as the value's text ends.
void LineReader::apply_list(Field field, std::size_t row, std::string_view rest) {
  const std::size_t columns = info(field).columns;
  Record::EntryWriter entries = record_.entries(field, row * columns);
  const char* at = rest.data();
  const char* const end = at + rest.size();
  std::size_t entry = 0;
  while (entry < columns) {
    while (at != end && in_class(*at, kSeparator)) ++at;
    const char* next = at;
    while (next != end && in_class(*next, kSpace)) ++next;
    if (next == end || *next == ';') break;
    // An entry is the number its token makes, up to the next separator. It
    // is read in place rather than cut out first: the token's own white
    // space leads it, and its digits cannot pass a separator.
    while (is_space(*at) && !is_list_separator(*at)) ++at;
    entries.put(entry++, parse_number_at(at));
    // Most lists are numbers one comma apart; the next token then starts
    // right after the comma and takes none of the steps above. A ","
    // stands before the text's end, so the byte after it can be read.
    while (entry < columns && *at == ',' && starts_number(at[1])) {
      ++at;
      entries.put(entry++, parse_number_at(at));
    }
    while (at != end && !in_class(*at, kSeparator | kCommentMark)) ++at;
  }
  // A zero-terminated list ends where its line ends, so that it reads back
  // as it was written.
  if (info(field).list_end == ListEnd::AtZero && entry > 0) {
    for (; entry < columns; ++entry) entries.put(entry, 0);
  }
}

// Each attenuation is bounded in magnitude by the base levels of its row
// that are 0 or below, whatever its sign; applied once all lines are read so
// that the order of the lines does not matter.
void LineReader::limit_attenuation() {
  const std::size_t levels = info(Field::BASELEVEL).columns;
  for (std::size_t k = 0; k < entry_count(Field::ATTENUATION); ++k) {
    std::int64_t bound = -1;
    for (std::size_t i = 0; i < levels; ++i) {
      const std::int64_t level = record_.number(Field::BASELEVEL, k * levels + i);
      if (level <= 0 && (bound < 0 || -level < bound)) bound = -level;
    }
    if (bound < 0) continue;
    const std::int64_t attenuation = record_.number(Field::ATTENUATION, k);
    if (attenuation > bound) record_.store(Field::ATTENUATION, k, static_cast<std::uint32_t>(bound));
    if (attenuation < -bound) record_.store(Field::ATTENUATION, k, static_cast<std::uint32_t>(-bound));
  }
}

void LineReader::complete() {
  limit_attenuation();
  const std::size_t tones = record_.list_length(Field::SV_FREQ);
  record_.store(Field::TONE_COUNT, static_cast<std::uint32_t>(tones));
  if (record_.raw(Field::SYSTEM_MODE) == 1) {
    const std::size_t columns = info(Field::THRESHOLD).columns;
    for (std::size_t tone = 0; tone < tones; ++tone) {
      bool empty = true;
      for (std::size_t i = 0; i < columns; ++i) empty = empty && record_.raw(Field::THRESHOLD, tone * columns + i) == 0;
      if (empty) message::emit(messages_, message::kEmptyThreshold, {tone + 1});
    }
  } else {
    record_.store(Field::NO_AGE, 1);
  }
  for (std::size_t tone = 0; tone < tones; ++tone) {
    if (record_.raw(Field::WEIGHT, tone) == 0) {
      message::emit(messages_, message::kEmptyWeight, {tone + 1, record_.raw(Field::TRACK_HZ, tone)});
    }
  }
}

// Carriage returns are dropped wherever they stand, so CR LF and LF texts
// read alike on every platform.
std::size_t drop_carriage_returns(char* data, std::size_t size) {
  char* cr = static_cast<char*>(std::memchr(data, '\r', size));
  if (cr == nullptr) return size;
  return static_cast<std::size_t>(std::remove(cr, data + size, '\r') - data);
}

}  // namespace

ReadOutcome read_text_form(ByteSource& source, Record& record, ByteSink& messages) {
  LineReader reader(record, messages);
  std::vector<char> buffer(kFirstBufferSize + kPadding);
  std::size_t held = 0;  // the start of a line whose end is not read yet
  bool held_zero = false;  // whether that start holds a zero byte
  bool text_ended = false;
  while (!text_ended) {
    const std::size_t capacity = buffer.size() - kPadding;
    if (held == capacity) buffer.resize(capacity * 2 + kPadding);
    const auto got = source.read(std::span<char>(buffer).subspan(held, buffer.size() - kPadding - held));
    if (!got) return ReadOutcome::SourceError;
    if (*got == 0) break;
    char* fresh = buffer.data() + held;
    std::size_t size = *got;
    if (const void* end = std::memchr(fresh, kEndOfText, size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(end) - fresh);
      text_ended = true;
    }
    size = drop_carriage_returns(fresh, size);
    char* const begin = buffer.data();
    char* const end = fresh + size;
    // One search for zero bytes per read spares every line its own.
    const bool may_hold_zero = held_zero || std::memchr(fresh, 0, size) != nullptr;
    char* line = begin;
    LineEnds line_ends(fresh, end);
    while (const char* newline = line_ends.next()) {
      reader.line({line, static_cast<std::size_t>(newline + 1 - line)}, may_hold_zero);
      line = begin + (newline + 1 - begin);
    }
    held = static_cast<std::size_t>(end - line);
    held_zero = may_hold_zero && std::memchr(line, 0, held) != nullptr;
    std::memmove(begin, line, held);
  }
  if (held > 0) {
    // The byte after the last line, which parse_number_at relies on.
    buffer[held] = '\n';
    reader.line({buffer.data(), held}, held_zero);
  }
  reader.complete();
  return ReadOutcome::Complete;
}

void read_text_form(std::string_view text, Record& record, ByteSink& messages) {
  MemorySource source(text);
  read_text_form(source, record, messages);
}

}  // namespace sysconv
