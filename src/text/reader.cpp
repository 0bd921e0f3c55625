// The fast reader of the text form: reads into a padded buffer of a fixed
// window, line ends and key lookups found a block or a word at a time, each
// value parsed as its codec asks; a line longer than the window is scanned
// as it passes (text/long_line.hpp); then the completion pass.

#include "text/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "config/messages.hpp"
#include "syntax/ascii.hpp"
#include "settings/codec.hpp"
#include "syntax/encoding.hpp"
#include "syntax/grammar.hpp"
#include "settings/key_index.hpp"
#include "text/long_line.hpp"
#include "syntax/number.hpp"
#include "text/padded_buffer.hpp"

namespace sysconv {
namespace {

constexpr char kEndOfText = 26;
constexpr std::size_t kSmallestBuffer = 4096;

// As large as the text where it is known to be smaller, so that a small
// file is not read into a large buffer that is cleared first.
std::size_t first_buffer_size(std::optional<std::uint64_t> text_size, std::size_t window) {
  if (!text_size) return window;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(*text_size + 1, std::min(kSmallestBuffer, window), window));
}

// A line of the padded buffer, closed by its "\n" or the zero byte it was
// cut before, may be searched past its end.
struct PaddedLine {
  static constexpr bool kClosed = true;
  static const char* find(const char* at, const char* end, char c) { return scan::find_first(at, end, c); }
};

// Gives each message about a line that line's number: those of a codec
// (an unknown colour) do not know it. Before the first message about a
// line, it tells the observer of the line and of the setting it names, so
// that an observer need not hear of the lines without a message.
class LineMessages final : public MessageSink {
 public:
  LineMessages(MessageSink& out, LineObserver* observer) : out_(out), observer_(observer) {}
  using MessageSink::add;
  void add(Message message) override {
    tell_setting();
    if (message.line == 0) message.line = line_;
    out_.add(std::move(message));
  }
  void at(std::uint64_t line) {
    line_ = line;
    announced_ = false;
    setting_ = nullptr;
  }
  // The observer hears of the line now, where it has not yet.
  void announce() {
    if (announced_ || observer_ == nullptr) return;
    announced_ = true;
    observer_->line_begins(line_);
  }
  // Messages from here to the line's end concern the setting.
  void about(const Setting& setting) { setting_ = &setting; }
  // The observer hears of the line and of that setting now, where it has
  // not yet.
  void tell_setting() {
    announce();
    if (setting_ == nullptr) return;
    observer_->setting_named(*setting_);
    setting_ = nullptr;
  }

 private:
  MessageSink& out_;
  LineObserver* observer_;
  std::uint64_t line_ = 0;
  bool announced_ = false;
  const Setting* setting_ = nullptr;
};

// Each row's place, by its number, for the copy a line that sets the row
// again takes.
constexpr auto kRowPlaces = [] {
  std::array<RowCopy::Place, kSettingRowCount> places{};
  std::size_t at = 0;
  for (const Setting& setting : kSettings) {
    for (std::size_t row = 0; row < info(setting.field).rows; ++row) places[at++] = RowCopy::place_of(setting.field, row);
  }
  return places;
}();

class LineReader {
 public:
  LineReader(Record& record, MessageSink& messages, LineObserver* observer)
      : record_(record),
        messages_(messages, observer),
        observer_(observer),
        told_every_line_(observer != nullptr && observer->told_every_line()),
        at_start_(record) {}

  // `may_hold_zero` false says the line holds no zero byte.
  void line(Line line, bool may_hold_zero);
  // A line that was longer than the window, after its end().
  void long_line(LongLine& line);
  bool found_a_key() const { return found_a_key_; }

 private:
  void begin_line();
  // Applies a value of a line whose key names a setting, and tells the
  // observer.
  void setting_line(const KeyMatch& match, LookupResult found, const KeptText& key, std::uint64_t value_offset,
                    const ValueInPlace* in_place, const ValueSeen* scanned);

  Record& record_;
  LineMessages messages_;
  LineObserver* observer_;
  bool told_every_line_;
  // Only its own lines change a row, so before its first line a row holds
  // what it held when the reading began.
  const Record at_start_;
  std::array<std::uint64_t, kSettingRowCount> first_lines_{};  // 0 where no line set the row yet
  std::uint64_t line_number_ = 0;
  bool found_a_key_ = false;
};

void LineReader::begin_line() {
  ++line_number_;
  messages_.at(line_number_);
  if (told_every_line_) messages_.announce();
}

void LineReader::line(Line line, bool may_hold_zero) {
  begin_line();
  if (may_hold_zero) line = line.before_zero();
  const char* const begin = line.begin();
  const char* const end = line.size() > 0 && line.end()[-1] == grammar::kLineEnd ? line.end() - 1 : line.end();
  grammar::LineSplitter split;
  split.feed<PaddedLine>(begin, end);
  const grammar::LineParts& parts = split.parts();
  switch (parts.kind) {
    case grammar::LineKind::Empty: return;
    case grammar::LineKind::NoEquals:
      messages_.add(MessageId::MissingValue,
                    {std::string_view(begin + parts.content_begin, static_cast<std::size_t>(end - begin) - parts.content_begin), line_number_});
      return;
    case grammar::LineKind::NoValue:
    case grammar::LineKind::Valued: break;
  }
  const std::string_view key(begin + parts.content_begin, static_cast<std::size_t>(parts.key_end - parts.content_begin));
  if (parts.kind == grammar::LineKind::NoValue) {
    messages_.add(MessageId::MissingValue, {key, line_number_});
    if (observer_ != nullptr) observer_->valueless_line(key, parts.equals + 1);
    return;
  }
  KeyMatch match{};
  const LookupResult found = find_key(key, match);
  if (found == LookupResult::Unknown) {
    messages_.add(MessageId::UnknownKey, {key, line_number_});
    return;
  }
  const ValueInPlace value{begin + parts.value_begin, end};
  if (observer_ == nullptr) {
    // Most lines, of a conversion's read, as quickly as the codec reads.
    if (found == LookupResult::Found) {
      found_a_key_ = true;
      read_in_place(*match.setting, match.row, value, record_, messages_);
    }
    return;
  }
  setting_line(match, found, key, parts.value_begin, &value, nullptr);
}

// The same decisions as line() makes, from what the scan kept.
void LineReader::long_line(LongLine& line) {
  begin_line();
  switch (line.kind()) {
    case grammar::LineKind::Empty: return;
    case grammar::LineKind::NoEquals: messages_.add(MessageId::MissingValue, {line.content(), line_number_}); return;
    case grammar::LineKind::NoValue:
      messages_.add(MessageId::MissingValue, {line.key(), line_number_});
      if (observer_ != nullptr) observer_->valueless_line(line.key(), line.parts().equals + 1);
      return;
    case grammar::LineKind::Valued: break;
  }
  const LookupResult found = line.found();
  if (found == LookupResult::Unknown) {
    messages_.add(MessageId::UnknownKey, {line.key(), line_number_});
    return;
  }
  if (found == LookupResult::NoSuchRow && observer_ == nullptr) return;
  setting_line(line.match(), found, line.key(), line.parts().value_begin, nullptr, &line.value());
}

void LineReader::setting_line(const KeyMatch& match, LookupResult found, const KeptText& key,
                              std::uint64_t value_offset, const ValueInPlace* in_place, const ValueSeen* scanned) {
  const Setting& setting = *match.setting;
  const std::optional<ValueInPlace> held = in_place != nullptr ? std::optional(*in_place) : std::nullopt;
  if (found == LookupResult::NoSuchRow) {
    if (observer_ != nullptr) {
      messages_.announce();
      observer_->setting_line({setting, std::nullopt, key, value_offset, held, scanned, false, 0, false, {}, record_});
    }
    return;
  }
  found_a_key_ = true;
  std::uint64_t* first_line = nullptr;
  std::optional<RowCopy> before;
  if (observer_ != nullptr) {
    messages_.about(setting);
    if (told_every_line_) messages_.tell_setting();
    const std::size_t index = setting_row_index(setting, match.row);
    first_line = &first_lines_[index];
    if (*first_line != 0) before.emplace(record_, kRowPlaces[index]);
  }
  bool exact = false;
  if (in_place != nullptr) {
    exact = read_in_place(setting, match.row, *in_place, record_, messages_);
  } else {
    std::array<std::uint32_t, kMostListEntries> numbers;
    apply(setting, match.row, value_of(*scanned, numbers), record_, messages_);
  }
  if (observer_ == nullptr) return;
  const std::uint64_t earlier = *first_line;
  if (earlier == 0) *first_line = line_number_;
  const bool overrides = before && !before->same_as(record_);
  if (exact && !overrides && !told_every_line_) return;
  messages_.announce();
  observer_->setting_line({setting, match.row, key, value_offset, held, scanned, exact, earlier, overrides,
                           before ? before->bytes() : at_start_.row_bytes(setting.field, match.row), record_});
}

// Each attenuation is bounded in magnitude by the base levels of its row
// that are 0 or below, whatever its sign; applied once all lines are read so
// that the order of the lines does not matter.
void limit_attenuation(Record& record) {
  const std::size_t levels = info(Field::BASELEVEL).columns;
  for (std::size_t k = 0; k < entry_count(Field::ATTENUATION); ++k) {
    std::int64_t bound = -1;
    for (std::size_t i = 0; i < levels; ++i) {
      const std::int64_t level = record.number(Field::BASELEVEL, k * levels + i);
      if (level <= 0 && (bound < 0 || -level < bound)) bound = -level;
    }
    if (bound < 0) continue;
    const std::int64_t attenuation = record.number(Field::ATTENUATION, k);
    if (attenuation > bound) record.store(Field::ATTENUATION, k, static_cast<std::uint32_t>(bound));
    if (attenuation < -bound) record.store(Field::ATTENUATION, k, static_cast<std::uint32_t>(-bound));
  }
}

}  // namespace

void complete_text_form(Record& record, MessageSink& messages) {
  limit_attenuation(record);
  const std::size_t tones = record.list_length(Field::SV_FREQ);
  record.store(Field::TONE_COUNT, static_cast<std::uint32_t>(tones));
  if (record.raw(Field::SYSTEM_MODE) == 1) {
    const std::size_t columns = info(Field::THRESHOLD).columns;
    for (std::size_t tone = 0; tone < tones; ++tone) {
      bool empty = true;
      for (std::size_t i = 0; i < columns; ++i) empty = empty && record.raw(Field::THRESHOLD, tone * columns + i) == 0;
      if (empty) messages.add(MessageId::EmptyThreshold, {tone + 1});
    }
  } else {
    record.store(Field::NO_AGE, 1);
  }
  for (std::size_t tone = 0; tone < tones; ++tone) {
    if (record.raw(Field::WEIGHT, tone) == 0) {
      messages.add(MessageId::EmptyWeight, {tone + 1, record.raw(Field::TRACK_HZ, tone)});
    }
  }
}

namespace {

// Carriage returns are dropped wherever they stand, so CR LF and LF texts
// read alike on every platform.
std::size_t drop_carriage_returns(char* data, std::size_t size) {
  char* cr = static_cast<char*>(std::memchr(data, '\r', size));
  if (cr == nullptr) return size;
  return static_cast<std::size_t>(std::remove(cr, data + size, '\r') - data);
}

// The bytes of a read that continue a line longer than the window, given
// to its scan a slice at a time: each slice is searched for the line's end,
// the text's end, carriage returns and a zero byte, and scanned, while it
// stays in the processor's first cache. The number of bytes up to and with
// the line's "\n", or nullopt where the line takes all of them or the text
// ends inside it (`text_ended`).
std::optional<std::size_t> feed_long_line(LongLine& line, char* bytes, std::size_t size, bool& text_ended) {
  constexpr std::size_t kSlice = std::size_t{8} * 1024;
  for (std::size_t done = 0; done < size;) {
    char* const slice = bytes + done;
    const std::size_t slice_size = std::min(kSlice, size - done);
    const auto* newline = static_cast<const char*>(std::memchr(slice, '\n', slice_size));
    std::size_t piece = newline != nullptr ? static_cast<std::size_t>(newline - slice) : slice_size;
    if (const void* end = std::memchr(slice, kEndOfText, piece)) {
      piece = static_cast<std::size_t>(static_cast<const char*>(end) - slice);
      newline = nullptr;
      text_ended = true;
    }
    if (line.wants_bytes()) {
      const std::size_t kept = drop_carriage_returns(slice, piece);
      const void* zero = std::memchr(slice, 0, kept);
      line.feed(slice, zero != nullptr ? static_cast<const char*>(zero) : slice + kept);
      if (zero != nullptr) line.end();
    }
    if (newline != nullptr) return static_cast<std::size_t>(newline + 1 - bytes);
    if (text_ended) return std::nullopt;
    done += slice_size;
  }
  return std::nullopt;
}

}  // namespace

ReadOutcome read_text_lines(ByteSource& file, Record& record, MessageSink& messages, LineObserver* observer,
                            std::size_t window) {
  window = std::max<std::size_t>(window, 1);
  TextFormSource source(file, messages);
  LineReader reader(record, messages, observer);
  PaddedBuffer buffer(first_buffer_size(source.expected_size(), window));
  LongLine long_line;
  bool in_long_line = false;  // the window is passing over a line longer than itself
  std::size_t held = 0;  // the start of a line whose end is not read yet
  bool held_zero = false;  // whether that start holds a zero byte
  bool text_ended = false;
  while (!text_ended) {
    if (held == buffer.capacity() && held < window) buffer.grow(std::min(buffer.capacity() * 2, window));
    if (held == window) {
      // A line as long as the window: its start goes to the scan, and the
      // window reads on.
      long_line.begin(observer != nullptr);
      const char* start = buffer.bytes().data();
      const void* zero = held_zero ? std::memchr(start, 0, held) : nullptr;
      long_line.feed(start, zero != nullptr ? static_cast<const char*>(zero) : start + held);
      if (zero != nullptr) long_line.end();
      in_long_line = true;
      held = 0;
      held_zero = false;
    }
    const std::span<char> space = buffer.bytes().subspan(held);
    const auto got = source.read(space);
    if (!got) return ReadOutcome::SourceError;
    if (*got == 0) break;
    char* fresh = space.data();
    std::size_t size = *got;
    std::size_t first = 0;  // where the first line of the buffer begins
    if (in_long_line) {
      const std::optional<std::size_t> used = feed_long_line(long_line, fresh, size, text_ended);
      if (!used) continue;
      // Past its line end the bytes are read as lines again.
      long_line.end();
      reader.long_line(long_line);
      in_long_line = false;
      fresh += *used;
      size -= *used;
      first = static_cast<std::size_t>(fresh - buffer.bytes().data());
    }
    if (const void* end = std::memchr(fresh, kEndOfText, size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(end) - fresh);
      text_ended = true;
    }
    size = drop_carriage_returns(fresh, size);
    // One search for zero bytes per read spares every line its own.
    const bool may_hold_zero = held_zero || std::memchr(fresh, 0, size) != nullptr;
    char* const begin = buffer.bytes().data();
    const std::size_t end = static_cast<std::size_t>(fresh - begin) + size;
    Lines lines(buffer.view(first, end), fresh);
    while (const auto line = lines.next()) reader.line(*line, may_hold_zero);
    const char* const rest = lines.rest();
    const std::size_t rest_size = end - static_cast<std::size_t>(rest - begin);
    held_zero = may_hold_zero && std::memchr(rest, 0, rest_size) != nullptr;
    std::memmove(begin, rest, rest_size);
    held = rest_size;
  }
  if (in_long_line) {
    long_line.end();
    reader.long_line(long_line);
  } else if (held > 0) {
    reader.line(buffer.last_line(0, held), held_zero);
  }
  return reader.found_a_key() ? ReadOutcome::Complete : ReadOutcome::NoSetting;
}

ReadOutcome read_text_form(ByteSource& source, Record& record, MessageSink& messages, LineObserver* observer,
                           std::size_t window) {
  const ReadOutcome outcome = read_text_lines(source, record, messages, observer, window);
  if (outcome == ReadOutcome::SourceError) return outcome;
  if (observer != nullptr) observer->text_ends();
  complete_text_form(record, messages);
  return outcome;
}

ReadOutcome read_text_form(std::string_view text, Record& record, MessageSink& messages) {
  MemorySource source(text);
  return read_text_form(source, record, messages);
}

}  // namespace sysconv
