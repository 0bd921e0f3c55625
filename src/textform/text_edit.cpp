// The two passes of a text form's edit. Both see the file's characters as
// the reader sees them once decoded, each with the bytes it takes in the
// file, so that lines are counted and values found as the reader counts
// and finds them while the bytes themselves are copied unchanged.
#include "textform/text_edit.hpp"

#include <algorithm>
#include <array>

#include "textform/line_scan.hpp"
#include "textform/reader.hpp"
#include "textform/writer.hpp"

namespace sysconv {
namespace {

constexpr std::uint32_t kEndOfText = 26;
constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::size_t kChunk = std::size_t{16} * 1024;

// One character as the reader sees it: its code (a byte, for text read as
// bytes), the bytes it takes in the file and in the UTF-8 the reader reads.
struct TextChar {
  std::uint32_t code;
  std::uint8_t raw_size;
  std::uint8_t utf8_size;
};

constexpr std::uint8_t utf8_size_of(std::uint32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

constexpr bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Cuts raw bytes into characters as TextFormSource decodes them: a byte at
// a time for text read as bytes; UTF-16 by its code units, a surrogate
// pair as one character, an unpaired surrogate or a last odd byte as
// U+FFFD. Up to three bytes of a character wait for the next piece.
class CharDecoder {
 public:
  explicit CharDecoder(TextEncoding encoding) : encoding_(encoding) {}

  // Calls emit(TextChar, const char* raw) for each whole character.
  template <typename Emit>
  void feed(std::string_view bytes, Emit&& emit) {
    if (encoding_ == TextEncoding::Bytes) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        emit(TextChar{static_cast<std::uint8_t>(bytes[i]), 1, 1}, bytes.data() + i);
      }
      return;
    }
    std::size_t at = 0;
    while (pending_size_ > 0) {
      if (const auto c = decode(pending_.data(), pending_size_, false)) {
        emit(*c, pending_.data());
        drop_pending(c->raw_size);
      } else if (at == bytes.size()) {
        return;
      } else {
        pending_[pending_size_++] = bytes[at++];
      }
    }
    while (const auto c = decode(bytes.data() + at, bytes.size() - at, false)) {
      emit(*c, bytes.data() + at);
      at += c->raw_size;
    }
    for (; at < bytes.size(); ++at) pending_[pending_size_++] = bytes[at];
  }

  // The characters still waiting, once no more bytes follow.
  template <typename Emit>
  void finish(Emit&& emit) {
    while (pending_size_ > 0) {
      const auto c = decode(pending_.data(), pending_size_, true);
      emit(*c, pending_.data());
      drop_pending(c->raw_size);
    }
  }

 private:
  std::uint32_t unit_at(const char* at) const {
    const auto first = static_cast<std::uint8_t>(at[0]);
    const auto second = static_cast<std::uint8_t>(at[1]);
    return encoding_ == TextEncoding::Utf16Le ? std::uint32_t{second} << 8 | first : std::uint32_t{first} << 8 | second;
  }

  std::optional<TextChar> decode(const char* at, std::size_t size, bool ended) const {
    if (size < 2) {
      if (size == 1 && ended) return TextChar{kReplacement, 1, 3};
      return std::nullopt;
    }
    const std::uint32_t unit = unit_at(at);
    if (!is_high_surrogate(unit))
      return is_low_surrogate(unit) ? TextChar{kReplacement, 2, 3} : TextChar{unit, 2, utf8_size_of(unit)};
    if (size >= 4) {
      const std::uint32_t next = unit_at(at + 2);
      if (is_low_surrogate(next)) return TextChar{0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 4, 4};
      return TextChar{kReplacement, 2, 3};
    }
    if (ended) return TextChar{kReplacement, 2, 3};
    return std::nullopt;
  }

  void drop_pending(std::size_t size) {
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(size),
              pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_), pending_.begin());
    pending_size_ -= size;
  }

  TextEncoding encoding_;
  std::array<char, 4> pending_{};
  std::size_t pending_size_ = 0;
};

// The last byte of UTF-16 cut in half a character, which reads as U+FFFD.
constexpr bool is_half_a_unit(const TextChar& c, TextEncoding encoding) {
  return c.raw_size == 1 && encoding != TextEncoding::Bytes;
}

// A file's length and a hash of its bytes (FNV-1a), to know it again in
// the second pass.
class Fingerprint {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) hash_ = (hash_ ^ static_cast<std::uint8_t>(c)) * 0x100000001B3U;
    size_ += bytes.size();
  }
  std::uint64_t size() const { return size_; }
  std::uint64_t hash() const { return hash_; }

 private:
  std::uint64_t size_ = 0;
  std::uint64_t hash_ = 0xCBF29CE484222325U;
};

// The first pass's view of the raw bytes, as the reader pulls them: the
// encoding, judged by the same rule on the same first bytes as the
// reader's; the first line end; where the text ends; and its last
// character that the reader does not drop.
class TextScan {
 public:
  void add(std::string_view bytes) {
    fingerprint_.add(bytes);
    if (start_.size() < kEncodingSample) start_.append(bytes.substr(0, kEncodingSample - start_.size()));
    if (decoder_) {
      feed(bytes);
      return;
    }
    sample_.append(bytes);
    detect(false);
  }

  void finish() {
    if (!decoder_) detect(true);
    decoder_->finish([&](const TextChar& c, const char*) {
      if (!end_of_text_ && is_half_a_unit(c, encoding_.encoding)) half_a_unit_ = true;
      take(c);
    });
    if (!end_of_text_) end_of_text_ = offset_;
  }

  const DetectedEncoding& encoding() const { return encoding_; }
  std::optional<LineEnds> line_ends() const { return line_ends_; }
  // Whether the encoding was judged by the whole first line: it ends
  // within the bytes judged, or the whole file is no longer than them.
  bool first_line_judged_whole() const {
    return first_line_end_ ? *first_line_end_ < kEncodingSample : fingerprint_.size() <= kEncodingSample;
  }
  std::uint64_t end_of_text() const { return *end_of_text_; }
  bool ends_in_line_end() const { return !last_kept_ || *last_kept_ == '\n'; }
  // Whether the text ends in half a UTF-16 code unit.
  bool ends_in_half_a_unit() const { return half_a_unit_; }
  const Fingerprint& fingerprint() const { return fingerprint_; }
  // The file's first bytes, as many as judge its encoding.
  std::string_view start() const { return start_; }

 private:
  void detect(bool ended) {
    const std::string_view start = std::string_view(sample_).substr(0, kEncodingSample);
    const auto found = detect_encoding(start, !ended && start.size() < kEncodingSample);
    if (!found) return;
    encoding_ = *found;
    decoder_.emplace(found->encoding);
    offset_ = std::min<std::uint64_t>(found->mark_size, sample_.size());
    const std::string sample = std::move(sample_);
    sample_.clear();
    feed(std::string_view(sample).substr(offset_));
  }

  void feed(std::string_view bytes) {
    decoder_->feed(bytes, [&](const TextChar& c, const char*) { take(c); });
  }

  void end_text() {
    if (!end_of_text_) end_of_text_ = offset_;
  }

  void take(const TextChar& c) {
    if (c.code == kEndOfText) end_text();
    if (!end_of_text_) {
      if (c.code == '\n' && !line_ends_) {
        line_ends_ = previous_ == '\r' ? LineEnds::CrLf : LineEnds::Lf;
        first_line_end_ = offset_;
      }
      if (c.code != '\r') last_kept_ = c.code;
      previous_ = c.code;
    }
    offset_ += c.raw_size;
  }

  Fingerprint fingerprint_;
  std::string start_;   // the first kEncodingSample bytes
  std::string sample_;  // the first bytes, until they settle the encoding
  DetectedEncoding encoding_{TextEncoding::Bytes, 0};
  std::optional<CharDecoder> decoder_;
  std::uint64_t offset_ = 0;  // of the next character
  std::optional<std::uint64_t> end_of_text_;
  std::optional<LineEnds> line_ends_;
  std::optional<std::uint64_t> first_line_end_;
  std::uint32_t previous_ = 0;
  std::optional<std::uint32_t> last_kept_;
  bool half_a_unit_ = false;
};

// Passes the file on to the reader and shows the scan every byte read.
class ScannedSource final : public ByteSource {
 public:
  ScannedSource(ByteSource& source, TextScan& scan) : source_(source), scan_(scan) {}
  std::optional<std::size_t> read(std::span<char> buffer) override {
    const auto got = source_.read(buffer);
    if (got) scan_.add(std::string_view(buffer.data(), *got));
    return got;
  }
  std::optional<std::uint64_t> expected_size() const override { return source_.expected_size(); }
  bool unchanged() const override { return source_.unchanged(); }

 private:
  ByteSource& source_;
  TextScan& scan_;
};

// For each assignment, the last line that sets its row, and what the text
// would compile to were that line given the new value: the record as the
// lines before it left it, the new value applied, then every later line.
class EditPlanner final : public LineObserver {
 public:
  struct Candidate {
    std::optional<std::uint64_t> line;
    std::size_t value_size = 0;
    Record edited;
  };

  explicit EditPlanner(std::span<const Assignment> assignments)
      : assignments_(assignments), candidates_(assignments.size()) {}

  void line_begins(std::uint64_t line) override { line_ = line; }

  void setting_line(const SettingLine& line) override {
    if (!line.row) return;
    const Setting& setting = line.setting;
    const std::size_t row = *line.row;
    const SettingRow target{&setting, row};
    IgnoredMessages ignored;
    ValueScan scan;
    const ValueSeen* value = line.scanned;
    if (value == nullptr) {
      scan.begin(list_columns(setting), true);
      scan.feed(line.in_place->begin, line.in_place->line_end);
      value = &scan.seen();
    }
    Record before = line.record;
    before.set_row_bytes(setting.field, row, line.row_before->bytes());
    std::array<std::uint32_t, kMostListEntries> numbers;
    for (std::size_t i = 0; i < assignments_.size(); ++i) {
      Candidate& candidate = candidates_[i];
      if (assignments_[i].target == target) {
        candidate.line = line_;
        candidate.value_size = static_cast<std::size_t>(value->text.length);
        candidate.edited = before;
        apply_value_text(target, assignments_[i].value, candidate.edited, ignored);
      } else if (candidate.line) {
        apply(setting, row, value_of(*value, numbers), candidate.edited, ignored);
      }
    }
  }

  void text_ends() override {}

  const std::vector<Candidate>& candidates() const { return candidates_; }

 private:
  std::span<const Assignment> assignments_;
  std::vector<Candidate> candidates_;
  std::uint64_t line_ = 0;
};

// UTF-16 without a mark is told by its first line, whose characters all
// lie in U+0001 to U+00FF (or by its first bytes, where that line is
// longer): an edit there must keep it so. A value with another character
// would make the file read as bytes, and so could a shorter value in a
// line longer than those bytes, drawing its later characters in.
bool could_hide_the_encoding(const TextEditPlan& plan, bool first_line_judged_whole, std::uint64_t line,
                             std::string_view value) {
  if (plan.encoding.encoding == TextEncoding::Bytes || plan.encoding.mark_size > 0 || line != 1) return false;
  // The lead byte of every UTF-8 character above U+00FF is 0xC4 or more.
  return !first_line_judged_whole ||
         std::any_of(value.begin(), value.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0xC4; });
}

// Decides which assignments edit their line: those whose edit alone, with
// the others appended, compiles to what appending them all does.
void decide(std::span<const Assignment> assignments, const EditPlanner& planner, const TextScan& scan,
            const Record& read, TextEditPlan& plan, MessageSink& messages) {
  plan.result = read;
  for (const Assignment& assignment : assignments) {
    IgnoredMessages ignored;
    apply_value_text(assignment.target, assignment.value, plan.result, ignored);
  }
  complete_text_form(plan.result, messages);
  for (std::size_t i = 0; i < assignments.size(); ++i) {
    const EditPlanner::Candidate& candidate = planner.candidates()[i];
    bool edit = false;
    if (candidate.line &&
        !could_hide_the_encoding(plan, scan.first_line_judged_whole(), *candidate.line, assignments[i].value)) {
      Record edited = candidate.edited;
      IgnoredMessages ignored;
      for (std::size_t k = 0; k < assignments.size(); ++k) {
        if (k != i) apply_value_text(assignments[k].target, assignments[k].value, edited, ignored);
      }
      complete_text_form(edited, ignored);
      edit = edited == plan.result;
    }
    const Assignment& assignment = assignments[i];
    if (edit) {
      plan.edits.push_back({*candidate.line, candidate.value_size, assignment.value});
    } else {
      plan.added_lines.push_back(key_of(*assignment.target.setting, assignment.target.row) + "=" + assignment.value);
    }
  }
  std::sort(plan.edits.begin(), plan.edits.end(),
            [](const TextEditPlan::LineEdit& a, const TextEditPlan::LineEdit& b) { return a.line < b.line; });
}

constexpr bool is_blank(std::uint32_t code) { return code == ' ' || code == '\t' || (code >= 11 && code <= 13); }

// UTF-8 text appended in a file's encoding.
void append_encoded(std::string& out, std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Bytes) {
    out.append(text);
    return;
  }
  const auto put_unit = [&](std::uint32_t unit) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFFU);
    if (encoding == TextEncoding::Utf16Le) {
      out.push_back(low);
      out.push_back(high);
    } else {
      out.push_back(high);
      out.push_back(low);
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = size == 1 ? lead : lead & (0x7FU >> size);
    for (std::size_t k = 1; k < size && i + k < text.size(); ++k)
      code = code << 6 | (static_cast<std::uint8_t>(text[i + k]) & 0x3FU);
    i += size;
    if (code >= 0x10000) {
      put_unit(0xD800 + ((code - 0x10000) >> 10));
      put_unit(0xDC00 + ((code - 0x10000) & 0x3FFU));
    } else {
      put_unit(code);
    }
  }
}

// The second pass: copies each character's bytes, except that on an
// edited line the value after the first "=" and its blanks is replaced,
// and writes the added lines where the text ends.
class EditWriter {
 public:
  EditWriter(const TextEditPlan& plan, ByteSink& destination)
      : plan_(plan), destination_(destination), decoder_(plan.encoding.encoding), mark_left_(plan.encoding.mark_size) {
    start_line();
  }

  void add(std::string_view bytes) {
    fingerprint_.add(bytes);
    while (mark_left_ > 0 && !bytes.empty()) {
      out_.push_back(bytes.front());
      bytes.remove_prefix(1);
      --mark_left_;
      ++offset_;
    }
    decoder_.feed(bytes, [&](const TextChar& c, const char* raw) { take(c, raw); });
    if (out_.size() >= kChunk) flush();
  }

  // Whether the bytes were those the plan was made of, and every edit fit.
  bool finish() {
    decoder_.finish([&](const TextChar& c, const char* raw) { take(c, raw); });
    if (!inserted_) insert();
    flush();
    return fits_ && state_ == State::Copy && next_edit_ == plan_.edits.size() && fingerprint_.size() == plan_.size &&
           fingerprint_.hash() == plan_.hash;
  }

 private:
  enum class State : std::uint8_t { Copy, SeekEquals, SkipBlanks, InValue };

  void take(const TextChar& c, const char* raw) {
    if (!inserted_ && offset_ == plan_.insert_at) insert();
    offset_ += c.raw_size;
    if (inserted_) {
      out_.append(raw, c.raw_size);
      return;
    }
    // Lines added after half a code unit would be read out of step.
    if (plan_.whole_last_unit && !plan_.added_lines.empty() && is_half_a_unit(c, plan_.encoding.encoding) &&
        state_ == State::Copy) {
      write_text(kReplacementUtf8);
      return;
    }
    switch (state_) {
      case State::Copy:
        break;
      case State::SeekEquals:
        if (c.code == '=') state_ = State::SkipBlanks;
        break;
      case State::SkipBlanks:
        if (is_blank(c.code)) break;
        write_text(plan_.edits[next_edit_].value);
        left_ = plan_.edits[next_edit_].value_size;
        state_ = State::InValue;
        [[fallthrough]];
      case State::InValue:
        // A carriage return the reader drops is no part of the value it
        // read, but goes with the value it stands in.
        if (c.code != '\r') {
          if (c.utf8_size > left_ || c.code == '\n') fits_ = false;
          left_ -= std::min<std::size_t>(c.utf8_size, left_);
        }
        if (left_ == 0) {
          state_ = State::Copy;
          ++next_edit_;
        }
        return;
    }
    out_.append(raw, c.raw_size);
    if (c.code == '\n') {
      if (state_ != State::Copy) fits_ = false;
      ++line_;
      start_line();
    }
  }

  void start_line() {
    const bool edited = next_edit_ < plan_.edits.size() && plan_.edits[next_edit_].line == line_;
    state_ = edited ? State::SeekEquals : State::Copy;
  }

  void insert() {
    inserted_ = true;
    if (state_ != State::Copy) fits_ = false;
    if (plan_.added_lines.empty()) return;
    const std::string_view line_end = plan_.line_ends == LineEnds::CrLf ? "\r\n" : "\n";
    if (plan_.line_end_first) write_text(line_end);
    for (const std::string& line : plan_.added_lines) {
      write_text(line);
      write_text(line_end);
    }
  }

  // UTF-8 text in the file's encoding.
  void write_text(std::string_view text) { append_encoded(out_, text, plan_.encoding.encoding); }


  void flush() {
    if (out_.empty()) return;
    destination_.write(out_);
    out_.clear();
  }

  const TextEditPlan& plan_;
  ByteSink& destination_;
  CharDecoder decoder_;
  Fingerprint fingerprint_;
  std::size_t mark_left_;
  std::uint64_t offset_ = 0;
  std::uint64_t line_ = 1;
  std::size_t next_edit_ = 0;
  State state_ = State::Copy;
  std::size_t left_ = 0;  // of the value being replaced, in the bytes the reader reads
  bool inserted_ = false;
  bool fits_ = true;
  std::string out_;
};

}  // namespace

// Whether the file, with its lines added, still reads in its encoding,
// which its first line tells where it has no mark. A text that ends in its
// first line gets its lines in that line or just after it, and the line
// may then tell another: a file read as bytes whose byte 26 stands in its
// first line, ended there, may have a zero byte in every other position
// and read as UTF-16; UTF-16 whose only line holds no more than carriage
// returns takes the added lines into it, and a character above U+00FF in
// them makes it read as bytes.
bool judged_alike_with_lines_added(const TextEditPlan& plan, std::string_view start, std::uint64_t size) {
  if (plan.encoding.mark_size > 0 || plan.insert_at >= kEncodingSample) return true;
  const std::string_view line_end = plan.line_ends == LineEnds::CrLf ? "\r\n" : "\n";
  std::string edited(start.substr(0, static_cast<std::size_t>(plan.insert_at)));
  if (plan.line_end_first) append_encoded(edited, line_end, plan.encoding.encoding);
  for (const std::string& line : plan.added_lines) {
    append_encoded(edited, line, plan.encoding.encoding);
    append_encoded(edited, line_end, plan.encoding.encoding);
  }
  edited += start.substr(static_cast<std::size_t>(plan.insert_at));
  const std::string_view judged = std::string_view(edited).substr(0, kEncodingSample);
  const std::uint64_t edited_size = size + (edited.size() - start.size());
  const auto found = detect_encoding(judged, judged.size() < edited_size);
  return !found || *found == plan.encoding;
}

std::optional<TextEditPlan> plan_text_edit(ByteSource& source, std::string_view name,
                                           std::span<const Assignment> assignments, LineEnds without_line_ends,
                                           MessageSink& messages) {
  const auto unreadable = [&] {
    messages.add(MessageId::SourceRead, {name});
    return std::nullopt;
  };
  TextScan scan;
  ScannedSource scanned(source, scan);
  EditPlanner planner(assignments);
  Record read;
  if (read_text_lines(scanned, read, messages, &planner) == ReadOutcome::SourceError) return unreadable();
  // The reader stops at the end of the text; the bytes after it are part
  // of the file all the same.
  std::string rest(kChunk, '\0');
  while (true) {
    const auto got = scanned.read(rest);
    if (!got) return unreadable();
    if (*got == 0) break;
  }
  if (!source.unchanged()) return unreadable();
  scan.finish();

  TextEditPlan plan;
  plan.encoding = scan.encoding();
  plan.line_ends = scan.line_ends().value_or(without_line_ends);
  plan.insert_at = scan.end_of_text();
  plan.line_end_first = !scan.ends_in_line_end();
  plan.whole_last_unit = scan.ends_in_half_a_unit();
  plan.size = scan.fingerprint().size();
  plan.hash = scan.fingerprint().hash();
  decide(assignments, planner, scan, read, plan, messages);
  if (plan.whole_last_unit && !plan.added_lines.empty() && plan.encoding.mark_size == 0 && !scan.line_ends()) {
    messages.add(MessageId::CannotAddLine, {name});
    return std::nullopt;
  }
  if (!plan.added_lines.empty() && !judged_alike_with_lines_added(plan, scan.start(), plan.size)) {
    // A line end of its own keeps a first line of carriage returns alone.
    plan.line_end_first = true;
    if (!judged_alike_with_lines_added(plan, scan.start(), plan.size)) {
      messages.add(MessageId::CannotEndFirstLine, {name});
      return std::nullopt;
    }
  }
  return plan;
}

bool write_text_edit(ByteSource& source, std::string_view name, const TextEditPlan& plan, ByteSink& destination,
                     MessageSink& messages) {
  EditWriter writer(plan, destination);
  std::string buffer(kChunk, '\0');
  while (true) {
    const auto got = source.read(buffer);
    if (!got) break;
    if (*got == 0) {
      if (writer.finish() && source.unchanged()) return true;
      break;
    }
    writer.add(std::string_view(buffer.data(), *got));
  }
  messages.add(MessageId::SourceRead, {name});
  return false;
}

std::optional<std::string> edit_text_form(std::string_view text, std::span<const Assignment> assignments,
                                          LineEnds without_line_ends, MessageSink& messages, std::string_view name) {
  MemorySource first(text);
  const auto plan = plan_text_edit(first, name, assignments, without_line_ends, messages);
  if (!plan) return std::nullopt;
  MemorySource second(text);
  StringSink edited;
  if (!write_text_edit(second, name, *plan, edited, messages)) return std::nullopt;
  return edited.take();
}

std::optional<std::string> edit_text_form(std::string_view text, std::span<const Assignment> assignments,
                                          LineEnds without_line_ends) {
  IgnoredMessages ignored;
  return edit_text_form(text, assignments, without_line_ends, ignored);
}

}  // namespace sysconv
