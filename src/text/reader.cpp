// The fast reader of the text form: reads the text its source hands on
// (decoded, without carriage returns, up to byte 26) into a padded buffer
// of a fixed window, line ends and key lookups found a block or a word at
// a time, each value parsed as its codec asks; a line longer than the
// window is scanned as it passes (text/long_line.hpp); where an observer
// edits the file, each line's parts are placed in it as they are read;
// then the completion pass.

#include "text/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "config/messages.hpp"
#include "syntax/ascii.hpp"
#include "syntax/byte_classes.hpp"
#include "settings/codec.hpp"
#include "syntax/encoding.hpp"
#include "syntax/grammar.hpp"
#include "settings/key_index.hpp"
#include "text/long_line.hpp"
#include "syntax/number.hpp"
#include "syntax/padded_buffer.hpp"

namespace sysconv {
namespace {

constexpr std::size_t kSmallestBuffer = 4096;

// As large as the text where it is known to be smaller, so that a small
// file is not read into a large buffer that is cleared first.
std::size_t first_buffer_size(std::optional<std::uint64_t> text_size, std::size_t window) {
  if (!text_size) return window;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(*text_size + 1, std::min(kSmallestBuffer, window), window));
}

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

// A line's parts as far as they are known, as offsets from its first byte
// in the text.
struct LineOffsets {
  grammar::LineKind kind;
  std::uint64_t content_begin;
  std::uint64_t key_end;
  std::uint64_t equals;
  std::uint64_t value_begin;
  std::uint64_t value_end;
  std::optional<std::uint64_t> comment;
};

// Places a line's parts in the file while the text's bytes they stand in
// are still placed: a line held whole at once, a line longer than the
// window as each piece of it passes, where only a part that moved is
// placed again.
class LinePlacer {
 public:
  void begin(std::uint64_t line, const FilePlaces& places) {
    line_ = line;
    placed_ = {};
    key_end_ = value_end_ = std::nullopt;
    places_ = LinePlaces();
    places_.start = places.after(line);
  }

  void follow(const LineOffsets& now, const FilePlaces& places) {
    if (now.kind == grammar::LineKind::Empty) return;
    if (!placed_.content) {
      placed_.content = true;
      places_.key.begin = places.at(line_ + now.content_begin);
    }
    place_end(now.key_end, now.content_begin, key_end_, places_.key, places);
    if (now.kind == grammar::LineKind::NoEquals) return;
    if (!placed_.equals) {
      placed_.equals = true;
      places_.value.begin = places_.value.end = places.after(line_ + now.equals + 1);
    }
    if (now.comment && !placed_.comment) {
      placed_.comment = true;
      places_.comment = places.at(line_ + *now.comment);
    }
    if (now.kind != grammar::LineKind::Valued) return;
    if (!placed_.value) {
      placed_.value = true;
      places_.value.begin = places.at(line_ + now.value_begin);
    }
    place_end(now.value_end, now.value_begin, value_end_, places_.value, places);
  }

  // The line closes at `close` from its first byte: at its "\n", or, for a
  // last line without one, where the text ends.
  LinePlaces finish(std::uint64_t close, bool line_end, const FilePlaces& places, std::uint64_t end_of_text) const {
    LinePlaces placed = places_;
    placed.line_end.begin = places.after(line_ + close);
    placed.line_end.end = line_end ? places.after(line_ + close + 1) : end_of_text;
    return placed;
  }

 private:
  // The end of a part that grows as the line passes, from `begin`: placed
  // again where it moved.
  void place_end(std::uint64_t end, std::uint64_t begin, std::optional<std::uint64_t>& seen, FileSpan& span,
                 const FilePlaces& places) const {
    if (seen == end) return;
    seen = end;
    span.end = end > begin ? places.after(line_ + end) : span.begin;
  }

  std::uint64_t line_ = 0;
  struct {
    bool content, equals, comment, value;
  } placed_{};
  std::optional<std::uint64_t> key_end_;  // as last placed
  std::optional<std::uint64_t> value_end_;
  LinePlaces places_;
};

// The placing of the line being read, where an observer asks for it: a
// line held whole is placed then, from its bytes in the buffer; a line
// longer than the window has been followed as it passed.
class CurrentLine final : public LinePlacing {
 public:
  CurrentLine(const FilePlaces& places, const TextFormSource& source) : places_(places), source_(source) {}

  // A line held whole, from `begin` to `close`, where its "\n" stands or,
  // without one, the text ends. The grammar splits it again only where its
  // places are asked for: its parts kept from the reading made every line
  // of a conversion cost a twentieth more, as the registers they took.
  void held_whole(std::uint64_t text, const char* begin, const char* close, bool line_end) {
    text_ = text;
    begin_ = begin;
    close_at_ = close;
    line_end_ = line_end;
    followed_ = nullptr;
  }
  void followed(const LinePlacer& placer, std::uint64_t close, bool line_end) {
    followed_ = &placer;
    close_ = close;
    line_end_ = line_end;
  }

  LinePlaces places() const override {
    const std::uint64_t end_of_text = source_.shape().end_of_text;
    if (followed_ != nullptr) return followed_->finish(close_, line_end_, places_, end_of_text);
    // As the reader split it: before its first zero byte.
    const auto* zero =
        static_cast<const char*>(std::memchr(begin_, grammar::kLineCut, static_cast<std::size_t>(close_at_ - begin_)));
    const char* const end = zero != nullptr ? zero : close_at_;
    grammar::LineSplitter split;
    split.feed(begin_, end);
    const grammar::LineParts& parts = split.parts();
    std::uint64_t value_end = 0;
    std::optional<std::uint64_t> comment;
    if (parts.comment != 0) comment = parts.comment;
    if (parts.kind == grammar::LineKind::Valued) {
      const std::string_view value = grammar::value_text(begin_ + parts.value_begin, end);
      const char* const after = value.data() + value.size();
      value_end = parts.value_begin + value.size();
      if (const void* mark = std::memchr(after, grammar::kCommentMark, static_cast<std::size_t>(end - after))) {
        comment = static_cast<std::uint64_t>(static_cast<const char*>(mark) - begin_);
      }
    }
    LinePlacer placer;
    placer.begin(text_, places_);
    placer.follow({parts.kind, parts.content_begin, parts.key_end, parts.equals, parts.value_begin, value_end, comment},
                  places_);
    return placer.finish(static_cast<std::uint64_t>(close_at_ - begin_), line_end_, places_, end_of_text);
  }

 private:
  const FilePlaces& places_;
  const TextFormSource& source_;
  std::uint64_t text_ = 0;  // the text's byte where the line begins
  const char* begin_ = nullptr;  // a line held whole
  const char* close_at_ = nullptr;
  const LinePlacer* followed_ = nullptr;  // a long line's
  std::uint64_t close_ = 0;
  bool line_end_ = false;
};

class LineReader {
 public:
  LineReader(Record& record, MessageSink& messages, LineObserver* observer, const TextFormSource& source,
             const FilePlaces* places)
      : record_(record),
        messages_(messages, observer),
        observer_(observer),
        told_every_line_(observer != nullptr && observer->told_every_line()),
        at_start_(record),
        places_(places),
        current_(places != nullptr ? *places : no_places_, source) {}

  // The buffer's lines are read now, and its first byte is the text's byte
  // `text`: for the places of its lines.
  void buffer_at(const PaddedBuffer& buffer, std::uint64_t text) {
    buffer_ = &buffer;
    buffer_text_ = text;
  }
  // `line_end` false says that the text ends in the line.
  void line(Line line, bool line_end = true);
  // A line longer than the window begins at the text's byte `text`; it
  // is fed to `line` piece by piece, and follow() told after each piece.
  void long_line_begins(std::uint64_t text) {
    if (places_ != nullptr) placer_.begin(text, *places_);
  }
  void follow(const LongLine& line) {
    if (places_ != nullptr) placer_.follow(offsets_of(line), *places_);
  }
  // A line that was longer than the window, after its end(): it closes
  // `close` bytes after its first, at its "\n" or where the text ends.
  void long_line(LongLine& line, std::uint64_t close, bool line_end);
  bool found_a_key() const { return found_a_key_; }

 private:
  void begin_line();
  // Applies a value of a line whose key names a setting, and tells the
  // observer.
  inline void setting_line(const KeyMatch& match, LookupResult found, const KeptText& key,
                           const ValueInPlace* in_place, const ValueSeen* scanned);
  bool sets_the_row(const Setting& setting, std::size_t row, const ValueInPlace* in_place,
                    const ValueSeen* scanned);
  // Tells the observer of a line whose key names a setting; `row_before`
  // is the row's bytes before the line (with a row).
  [[gnu::noinline]] void tell_line(const Setting& setting, std::optional<std::size_t> row, const KeptText& key,
                                   const ValueInPlace* in_place, const ValueSeen* scanned, bool exact,
                                   std::uint64_t earlier, bool overrides, std::span<const std::uint8_t> row_before);
  static LineOffsets offsets_of(const LongLine& line);
  // The placing of the line just read, where it is wanted.
  const LinePlacing* placing() const { return places_ != nullptr ? &current_ : nullptr; }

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
  const FilePlaces* places_;
  const PaddedBuffer* buffer_ = nullptr;
  std::uint64_t buffer_text_ = 0;
  LinePlacer placer_;  // a long line's
  FilePlaces no_places_;
  CurrentLine current_;
};

LineOffsets LineReader::offsets_of(const LongLine& line) {
  const grammar::LineParts& parts = line.parts();
  const bool scanned = parts.kind == grammar::LineKind::Valued && line.found() != LookupResult::Unknown;
  std::optional<std::uint64_t> comment;
  if (parts.comment != 0) comment = parts.comment;
  if (scanned && line.value_comment()) comment = parts.value_begin + *line.value_comment();
  return {parts.kind,  parts.content_begin, parts.key_end, parts.equals, parts.value_begin,
          parts.value_begin + (scanned ? line.value_length() : 0), comment};
}

void LineReader::begin_line() {
  ++line_number_;
  messages_.at(line_number_);
  if (told_every_line_) messages_.announce();
}

void LineReader::line(Line line, bool line_end) {
  begin_line();
  const char* const begin = line.begin();
  const char* const end = buffer_->content_end(line);
  grammar::LineSplitter split;
  split.feed(begin, end, buffer_->piece());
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
  // Where the line's parts stand in the file, for an observer that edits it.
  const auto hold_whole = [&] {
    if (places_ == nullptr) return;
    current_.held_whole(buffer_text_ + static_cast<std::uint64_t>(begin - buffer_->data()), begin, line.end() - 1,
                        line_end);
  };
  if (parts.kind == grammar::LineKind::NoValue) {
    messages_.add(MessageId::MissingValue, {key, line_number_});
    if (observer_ != nullptr) {
      hold_whole();
      observer_->valueless_line(key, placing());
    }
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
  hold_whole();
  setting_line(match, found, key, &value, nullptr);
}

// The same decisions as line() makes, from what the scan kept.
void LineReader::long_line(LongLine& line, std::uint64_t close, bool line_end) {
  begin_line();
  switch (line.kind()) {
    case grammar::LineKind::Empty: return;
    case grammar::LineKind::NoEquals: messages_.add(MessageId::MissingValue, {line.content(), line_number_}); return;
    case grammar::LineKind::NoValue:
      messages_.add(MessageId::MissingValue, {line.key(), line_number_});
      if (observer_ != nullptr) {
        current_.followed(placer_, close, line_end);
        observer_->valueless_line(line.key(), placing());
      }
      return;
    case grammar::LineKind::Valued: break;
  }
  const LookupResult found = line.found();
  if (found == LookupResult::Unknown) {
    messages_.add(MessageId::UnknownKey, {line.key(), line_number_});
    return;
  }
  if (found == LookupResult::NoSuchRow && observer_ == nullptr) return;
  current_.followed(placer_, close, line_end);
  setting_line(line.match(), found, line.key(), nullptr, &line.value());
}

void LineReader::setting_line(const KeyMatch& match, LookupResult found, const KeptText& key,
                              const ValueInPlace* in_place, const ValueSeen* scanned) {
  const Setting& setting = *match.setting;
  if (found == LookupResult::NoSuchRow) {
    if (observer_ != nullptr) tell_line(setting, std::nullopt, key, in_place, scanned, false, 0, false, {});
    return;
  }
  found_a_key_ = true;
  if (observer_ == nullptr) {
    // A line longer than the window, of a reading without an observer.
    std::array<std::uint32_t, kMostListEntries> numbers;
    apply(setting, match.row, value_of(*scanned, numbers), record_, messages_);
    return;
  }
  messages_.about(setting);
  if (told_every_line_) messages_.tell_setting();
  const std::size_t index = setting_row_index(setting, match.row);
  const std::uint64_t earlier = first_lines_[index];
  // The row as the lines before left it: copied whether or not one set it,
  // which costs less than asking.
  const RowCopy before(record_, kRowPlaces[index]);
  bool exact = false;
  if (in_place != nullptr) {
    exact = read_in_place(setting, match.row, *in_place, record_, messages_);
  } else {
    std::array<std::uint32_t, kMostListEntries> numbers;
    apply(setting, match.row, value_of(*scanned, numbers), record_, messages_);
  }
  if (earlier == 0 && sets_the_row(setting, match.row, in_place, scanned)) first_lines_[index] = line_number_;
  const bool overrides = earlier != 0 && !before.same_as(record_);
  if (exact && !overrides && !told_every_line_) return;
  tell_line(setting, match.row, key, in_place, scanned, exact, earlier, overrides,
            earlier != 0 ? before.bytes() : at_start_.row_bytes(setting.field, match.row));
}

void LineReader::tell_line(const Setting& setting, std::optional<std::size_t> row, const KeptText& key,
                           const ValueInPlace* in_place, const ValueSeen* scanned, bool exact, std::uint64_t earlier,
                           bool overrides, std::span<const std::uint8_t> row_before) {
  messages_.announce();
  const std::optional<ValueInPlace> held = in_place != nullptr ? std::optional(*in_place) : std::nullopt;
  observer_->setting_line({setting, row, key, placing(), held, scanned, exact, earlier, overrides, row_before, record_});
}

// Whether the line just applied set its row, which no line had set yet:
// changed it, or took its value all the same (BAUDRATE=9600 over 9600),
// as opposed to a value the row does not take (a printer name it does not
// know, NO_AGE before SYSTEM_MODE=1, a flag's value that does not move
// it). Applied again to the row with every bit flipped, a value taken
// changes it and one not taken leaves it, whatever the codec; the row is
// put back after.
bool LineReader::sets_the_row(const Setting& setting, std::size_t row, const ValueInPlace* in_place,
                              const ValueSeen* scanned) {
  const auto now = record_.row_bytes(setting.field, row);
  const auto start = at_start_.row_bytes(setting.field, row);
  if (!std::equal(now.begin(), now.end(), start.begin())) return true;
  std::array<std::uint8_t, kLongestRow> flipped{};
  std::transform(now.begin(), now.end(), flipped.begin(), [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
  const auto probe = std::span(flipped).first(now.size());
  record_.set_row_bytes(setting.field, row, probe);
  IgnoredMessages ignored;
  if (in_place != nullptr) {
    read_in_place(setting, row, *in_place, record_, ignored);
  } else {
    std::array<std::uint32_t, kMostListEntries> numbers;
    apply(setting, row, value_of(*scanned, numbers), record_, ignored);
  }
  const auto probed = record_.row_bytes(setting.field, row);
  const bool changed = !std::equal(probed.begin(), probed.end(), probe.begin());
  record_.set_row_bytes(setting.field, row, start);
  return changed;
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

// The bytes of a read that continue a line longer than the window, given
// to its scan a slice at a time: each slice is searched once for the
// line's end and the text's end and, while the scan takes bytes, for the
// carriage returns it drops and a zero byte (and the ";" that ends the
// value, where the scan looks for nothing else), and scanned, while it
// stays in the processor's first cache. The bytes come from the file as they
// stand (TextFormSource::pass_over), so that no other pass looks at them.
// The number of bytes up to and with the line's "\n", or nullopt where the
// line takes all of them or the text ends in it.
std::optional<std::size_t> feed_long_line(LongLine& line, LineReader& reader, TextFormSource& source, const char* bytes,
                                          std::size_t size) {
  constexpr std::size_t kSlice = std::size_t{8} * 1024;
  using classes::Stops;
  for (std::size_t done = 0; done < size;) {
    const char* at = bytes + done;
    const char* const slice_end = at + std::min(kSlice, size - done);
    while (true) {
      const bool takes_bytes = line.wants_bytes();
      const bool seeks_comment = line.seeks_only_a_comment();
      const char* const stop = classes::find_stop(
          at, slice_end,
          !takes_bytes ? Stops::LineEndOrEndOfText : seeks_comment ? Stops::LineBreaksOrComment : Stops::LineBreaks);
      if (takes_bytes && stop != at) {
        line.feed(at, stop, seeks_comment);
        reader.follow(line);
      }
      if (stop == slice_end) break;
      if (*stop == grammar::kLineEnd) return static_cast<std::size_t>(stop + 1 - bytes);
      if (*stop == grammar::kEndOfText) {
        // Where the bytes are passed over; otherwise the text has none.
        const auto before = static_cast<std::size_t>(stop - at);
        if (source.before_end_of_text(at, before + 1) == before) return std::nullopt;
      } else if (*stop == grammar::kLineCut) {
        line.end();
      } else if (*stop == grammar::kCommentMark) {
        line.feed(stop, stop + 1);
        reader.follow(line);
      }
      at = stop + 1;
    }
    done = static_cast<std::size_t>(slice_end - bytes);
  }
  return std::nullopt;
}

}  // namespace

ReadOutcome read_text_lines(ByteSource& file, Record& record, MessageSink& messages, LineObserver* observer,
                            std::size_t window) {
  window = std::max<std::size_t>(window, 1);
  const bool placing = observer != nullptr && observer->wants_places();
  FilePlaces places;
  TextFormSource source(file, messages, placing ? &places : nullptr);
  LineReader reader(record, messages, observer, source, placing ? &places : nullptr);
  PaddedBuffer buffer(first_buffer_size(source.expected_size(), window));
  LongLine long_line;
  bool in_long_line = false;  // the window is passing over a line longer than itself
  std::uint64_t long_line_begins = 0;  // the text's byte where that line begins
  std::size_t held = 0;  // the start of a line whose end is not read yet
  std::uint64_t buffer_text = 0;  // the text's byte that the buffer's first byte is
  while (true) {
    if (held == buffer.capacity() && held < window) buffer.grow(std::min(buffer.capacity() * 2, window));
    if (held == window) {
      // A line as long as the window: its start goes to the scan, and the
      // window reads on.
      long_line.begin(observer != nullptr);
      reader.long_line_begins(buffer_text);
      long_line_begins = buffer_text;
      const char* start = buffer.bytes().data();
      const void* zero = std::memchr(start, grammar::kLineCut, held);
      long_line.feed(start, zero != nullptr ? static_cast<const char*>(zero) : start + held);
      reader.follow(long_line);
      if (zero != nullptr) long_line.end();
      in_long_line = true;
      buffer_text += held;
      held = 0;
    }
    const std::span<char> space = buffer.bytes().subspan(held);
    // A long line's bytes are searched once, by the line's own scan.
    source.pass_over(in_long_line);
    const auto got = source.read(space);
    if (!got) return ReadOutcome::SourceError;
    if (*got == 0) break;
    char* fresh = space.data();
    std::size_t size = *got;
    std::size_t first = 0;  // where the first line of the buffer begins
    if (in_long_line) {
      const std::optional<std::size_t> used = feed_long_line(long_line, reader, source, fresh, size);
      if (!used) {
        buffer_text += size;
        if (placing) places.forget_before(buffer_text);
        continue;
      }
      // Past its line end the bytes are read as lines again.
      long_line.end();
      reader.long_line(long_line, buffer_text + *used - 1 - long_line_begins, true);
      in_long_line = false;
      fresh += *used;
      size = source.text_of(fresh, size - *used);
      first = *used;
    }
    char* const begin = buffer.bytes().data();
    const auto searched = static_cast<std::size_t>(fresh - begin);
    const std::size_t end = searched + size;
    reader.buffer_at(buffer, buffer_text);
    Lines lines(buffer, first, searched, end);
    while (const auto line = lines.next()) reader.line(*line);
    const std::size_t rest = lines.rest();
    std::memmove(begin, begin + rest, end - rest);
    buffer_text += rest;
    held = end - rest;
    if (placing) places.forget_before(buffer_text);
  }
  if (in_long_line) {
    long_line.end();
    reader.long_line(long_line, buffer_text - long_line_begins, false);
  } else if (held > 0) {
    reader.buffer_at(buffer, buffer_text);
    buffer.close_last_line(held);
    Lines last(buffer, 0, 0, held + 1);
    reader.line(*last.next(), false);
  }
  if (placing) observer->text_read(source.shape());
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
