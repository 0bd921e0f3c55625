// The facts of a text's raw bytes, and the rewriting of it: both walk the
// text a character at a time, as the reader's source decodes it, each
// character with the bytes it takes in the file.
#include "text/rewrite.hpp"

#include <algorithm>
#include <array>

#include "syntax/grammar.hpp"

namespace sysconv {
namespace {

constexpr std::size_t kChunk = std::size_t{16} * 1024;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Cuts raw bytes into characters as the reader's source decodes them: a
// byte at a time for a text read as bytes, UTF-16 by its one decoder. Up
// to three bytes of a character wait for the next piece.
class CharStream {
 public:
  explicit CharStream(TextEncoding encoding) : encoding_(encoding), utf16_(encoding) {}

  // Calls emit(const TextChar&, const char* raw) for each whole character.
  template <typename Emit>
  void feed(std::string_view bytes, Emit&& emit) {
    if (encoding_ == TextEncoding::Bytes) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        emit(TextChar{static_cast<std::uint8_t>(bytes[i]), 1, std::nullopt}, bytes.data() + i);
      }
      return;
    }
    std::size_t at = 0;
    while (pending_size_ > 0) {
      if (const auto c = utf16_.next(pending_.data(), pending_size_, false)) {
        emit(*c, pending_.data());
        drop_pending(c->raw_size);
      } else if (at == bytes.size()) {
        return;
      } else {
        pending_[pending_size_++] = bytes[at++];
      }
    }
    while (const auto c = utf16_.next(bytes.data() + at, bytes.size() - at, false)) {
      emit(*c, bytes.data() + at);
      at += c->raw_size;
    }
    for (; at < bytes.size(); ++at) pending_[pending_size_++] = bytes[at];
  }

  // The characters still waiting, once no more bytes follow.
  template <typename Emit>
  void finish(Emit&& emit) {
    while (pending_size_ > 0) {
      const auto c = utf16_.next(pending_.data(), pending_size_, true);
      emit(*c, pending_.data());
      drop_pending(c->raw_size);
    }
  }

 private:
  void drop_pending(std::size_t size) {
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(size),
              pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_), pending_.begin());
    pending_size_ -= size;
  }

  TextEncoding encoding_;
  Utf16Decoder utf16_;
  std::array<char, 4> pending_{};
  std::size_t pending_size_ = 0;
};

// The bytes of a character in the text the reader reads: its UTF-8, none
// for a carriage return, which the reader drops.
std::size_t read_size(const TextChar& c, TextEncoding encoding) {
  if (c.code == static_cast<std::uint8_t>(grammar::kDropped)) return 0;
  return encoding == TextEncoding::Bytes ? 1 : utf8_size_of(c.code);
}

// The last byte of UTF-16 cut in half a character, which reads as U+FFFD.
constexpr bool is_half_a_unit(const TextChar& c, TextEncoding encoding) {
  return c.raw_size == 1 && encoding != TextEncoding::Bytes;
}

// A file's length and a hash of its bytes, to know it again in a later
// pass. Eight bytes at a time (little-endian, on any host), since every
// pass of an edit hashes the whole file.
class Fingerprint {
 public:
  void add(std::string_view bytes) {
    size_ += bytes.size();
    while (tail_size_ > 0 && tail_size_ < kWord && !bytes.empty()) {
      tail_[tail_size_++] = bytes.front();
      bytes.remove_prefix(1);
    }
    if (tail_size_ > 0 && tail_size_ < kWord) return;
    if (tail_size_ == kWord) {
      hash_ = mixed(hash_, word(tail_.data(), kWord));
      tail_size_ = 0;
    }
    for (; bytes.size() >= kWord; bytes.remove_prefix(kWord)) hash_ = mixed(hash_, word(bytes.data(), kWord));
    std::copy(bytes.begin(), bytes.end(), tail_.begin());
    tail_size_ = bytes.size();
  }
  std::uint64_t size() const { return size_; }
  std::uint64_t hash() const { return mixed(mixed(hash_, word(tail_.data(), tail_size_)), size_); }

 private:
  static constexpr std::size_t kWord = 8;
  static std::uint64_t word(const char* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(at[i])} << (8U * i);
    return value;
  }
  static std::uint64_t mixed(std::uint64_t hash, std::uint64_t value) {
    hash = (hash ^ value) * 0x9E3779B97F4A7C15U;
    return hash ^ (hash >> 29U);
  }

  std::uint64_t size_ = 0;
  std::uint64_t hash_ = 0xCBF29CE484222325U;
  std::array<char, kWord> tail_{};
  std::size_t tail_size_ = 0;
};

}  // namespace

// The encoding, judged by the same rule on the same first bytes as the
// reader's; the first line end; where the text ends; and its last
// character that the reader does not drop.
class TextFactsTap::Scan {
 public:
  void add(std::string_view bytes) {
    fingerprint_.add(bytes);
    if (facts_.start.size() < kEncodingSample) {
      facts_.start.append(bytes.substr(0, kEncodingSample - facts_.start.size()));
    }
    if (chars_) {
      feed(bytes);
      return;
    }
    sample_.append(bytes);
    detect(false);
  }

  TextFacts finish() {
    if (!chars_) detect(true);
    chars_->finish([&](const TextChar& c, const char*) {
      if (!end_of_text_ && is_half_a_unit(c, facts_.encoding.encoding)) facts_.ends_in_half_a_unit = true;
      take(c);
    });
    facts_.end_of_text = end_of_text_.value_or(offset_);
    facts_.ends_in_line_end = !last_kept_ || *last_kept_ == static_cast<std::uint8_t>(grammar::kLineEnd);
    facts_.first_line_judged_whole = first_line_end_ ? *first_line_end_ < kEncodingSample
                                                     : fingerprint_.size() <= kEncodingSample;
    facts_.size = fingerprint_.size();
    facts_.hash = fingerprint_.hash();
    return std::move(facts_);
  }

 private:
  void detect(bool ended) {
    const std::string_view start = std::string_view(sample_).substr(0, kEncodingSample);
    const auto found = detect_encoding(start, !ended && start.size() < kEncodingSample);
    if (!found) return;
    facts_.encoding = *found;
    chars_.emplace(found->encoding);
    offset_ = std::min<std::uint64_t>(found->mark_size, sample_.size());
    const std::string sample = std::move(sample_);
    sample_.clear();
    feed(std::string_view(sample).substr(static_cast<std::size_t>(offset_)));
  }

  void feed(std::string_view bytes) {
    if (facts_.encoding.encoding == TextEncoding::Bytes) {
      feed_bytes(bytes);
      return;
    }
    chars_->feed(bytes, [&](const TextChar& c, const char*) { take(c); });
  }

  // A text read as bytes, once its first line end is known: only a byte 26
  // and the last byte kept matter, so runs between them go at once.
  void feed_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
      if (end_of_text_) {
        offset_ += bytes.size();
        return;
      }
      if (!facts_.line_ends) {
        take(TextChar{static_cast<std::uint8_t>(bytes.front()), 1, std::nullopt});
        bytes.remove_prefix(1);
        continue;
      }
      const std::size_t run = std::min(bytes.find(grammar::kEndOfText), bytes.size());
      if (run == 0) {
        take(TextChar{static_cast<std::uint8_t>(grammar::kEndOfText), 1, std::nullopt});
        bytes.remove_prefix(1);
        continue;
      }
      const std::string_view part = bytes.substr(0, run);
      if (const std::size_t kept = part.find_last_not_of(grammar::kDropped); kept != std::string_view::npos) {
        last_kept_ = static_cast<std::uint8_t>(part[kept]);
      }
      previous_ = static_cast<std::uint8_t>(part.back());
      offset_ += run;
      bytes.remove_prefix(run);
    }
  }

  void take(const TextChar& c) {
    if (c.code == static_cast<std::uint8_t>(grammar::kEndOfText) && !end_of_text_) end_of_text_ = offset_;
    if (!end_of_text_) {
      if (c.code == static_cast<std::uint8_t>(grammar::kLineEnd) && !facts_.line_ends) {
        facts_.line_ends = previous_ == static_cast<std::uint8_t>(grammar::kDropped) ? LineEnds::CrLf : LineEnds::Lf;
        first_line_end_ = offset_;
      }
      if (c.code != static_cast<std::uint8_t>(grammar::kDropped)) last_kept_ = c.code;
      previous_ = c.code;
    }
    offset_ += c.raw_size;
  }

  TextFacts facts_;
  Fingerprint fingerprint_;
  std::string sample_;  // the first bytes, until they settle the encoding
  std::optional<CharStream> chars_;
  std::uint64_t offset_ = 0;  // of the next character
  std::optional<std::uint64_t> end_of_text_;
  std::optional<std::uint64_t> first_line_end_;
  std::uint32_t previous_ = 0;
  std::optional<std::uint32_t> last_kept_;
};

TextFactsTap::TextFactsTap(ByteSource& source) : source_(source), scan_(std::make_unique<Scan>()) {}
TextFactsTap::~TextFactsTap() = default;

std::optional<std::size_t> TextFactsTap::read(std::span<char> buffer) {
  const auto got = source_.read(buffer);
  if (got) scan_->add(std::string_view(buffer.data(), *got));
  return got;
}

bool TextFactsTap::read_to_end() {
  std::string rest(kChunk, '\0');
  while (true) {
    const auto got = read(rest);
    if (!got) return false;
    if (*got == 0) return true;
  }
}

TextFacts TextFactsTap::finish() { return scan_->finish(); }

namespace {

// Whether the text, with its lines added, still reads in its encoding,
// which its first line tells where it has no mark. A text that ends in its
// first line gets its lines in that line or just after it, and the line
// may then tell another: a file read as bytes whose byte 26 stands in its
// first line, ended there, may have a zero byte in every other position
// and read as UTF-16; UTF-16 whose only line holds no more than carriage
// returns takes the added lines into it, and a character above U+00FF in
// them makes it read as bytes.
bool judged_alike_with_lines_added(const TextRewrite& rewrite) {
  const TextFacts& facts = rewrite.facts;
  if (facts.encoding.mark_size > 0 || facts.end_of_text >= kEncodingSample) return true;
  const std::string_view line_end = grammar::line_end_bytes(rewrite.line_ends());
  const std::string_view start = facts.start;
  std::string edited(start.substr(0, static_cast<std::size_t>(facts.end_of_text)));
  if (!facts.ends_in_line_end) append_in_encoding(edited, line_end, facts.encoding.encoding);
  for (const std::string& line : rewrite.added_lines) {
    append_in_encoding(edited, line, facts.encoding.encoding);
    append_in_encoding(edited, line_end, facts.encoding.encoding);
  }
  edited += start.substr(static_cast<std::size_t>(facts.end_of_text));
  const std::string_view judged = std::string_view(edited).substr(0, kEncodingSample);
  const std::uint64_t edited_size = facts.size + (edited.size() - start.size());
  const auto found = detect_encoding(judged, judged.size() < edited_size);
  return !found || *found == facts.encoding;
}

}  // namespace

std::optional<MessageId> lines_cannot_be_added(TextRewrite& rewrite) {
  if (rewrite.added_lines.empty()) return std::nullopt;
  const TextFacts& facts = rewrite.facts;
  if (facts.ends_in_half_a_unit && facts.encoding.mark_size == 0 && !facts.line_ends) {
    return MessageId::CannotAddLine;
  }
  if (judged_alike_with_lines_added(rewrite)) return std::nullopt;
  // A line end of its own keeps a first line of carriage returns alone.
  rewrite.facts.ends_in_line_end = false;
  if (judged_alike_with_lines_added(rewrite)) return std::nullopt;
  return MessageId::CannotEndFirstLine;
}

// UTF-16 without a mark is told by its first line, whose characters all
// lie in U+0001 to U+00FF (or by its first bytes, where that line is
// longer): a change there must keep it so. A value with another character
// would make the file read as bytes, and so could a shorter value in a
// line longer than those bytes, drawing its later characters in, or the
// line's going.
bool could_hide_the_encoding(const TextFacts& facts, std::uint64_t line, std::optional<std::string_view> value) {
  if (facts.encoding.encoding == TextEncoding::Bytes || facts.encoding.mark_size > 0 || line != 1) return false;
  // The lead byte of every UTF-8 character above U+00FF is 0xC4 or more.
  return !value || !facts.first_line_judged_whole ||
         std::any_of(value->begin(), value->end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0xC4; });
}

// Copies each character's bytes, but the value of a line that changes and
// every byte of a line that goes, and writes the added lines where the
// text ends.
class RewrittenText::Writer {
 public:
  explicit Writer(const TextRewrite& rewrite)
      : rewrite_(rewrite), chars_(rewrite.facts.encoding.encoding), mark_left_(rewrite.facts.encoding.mark_size) {
    start_line();
  }

  void add(std::string_view bytes, std::string& out) {
    fingerprint_.add(bytes);
    while (mark_left_ > 0 && !bytes.empty()) {
      out.push_back(bytes.front());
      bytes.remove_prefix(1);
      --mark_left_;
      ++offset_;
    }
    if (facts().encoding.encoding != TextEncoding::Bytes) {
      chars_.feed(bytes, [&](const TextChar& c, const char* raw) { take(c, raw, out); });
      return;
    }
    while (!bytes.empty()) {
      const std::size_t copied = copy_unchanged(bytes, out);
      bytes.remove_prefix(copied);
      if (copied > 0 || bytes.empty()) continue;
      chars_.feed(bytes.substr(0, 1), [&](const TextChar& c, const char* raw) { take(c, raw, out); });
      bytes.remove_prefix(1);
    }
  }

  // Whether every change found its line.
  bool finish(std::string& out) {
    chars_.finish([&](const TextChar& c, const char* raw) { take(c, raw, out); });
    if (!inserted_) insert(out);
    return fits_ && state_ == State::Copy && next_change_ == rewrite_.changes.size();
  }
  // Whether the bytes were those the facts were learned from.
  bool same_bytes() const { return fingerprint_.size() == rewrite_.facts.size && fingerprint_.hash() == rewrite_.facts.hash; }

 private:
  enum class State : std::uint8_t { Copy, BeforeValue, InValue, Dropping };

  const TextFacts& facts() const { return rewrite_.facts; }
  const LineChange& change() const { return rewrite_.changes[next_change_]; }

  // Of a text read as bytes, what is copied as it stands, at once: the
  // lines up to the next one that changes, or to where lines are added, and
  // all that follows them. Says how many bytes it took; none where the next
  // byte is the character path's.
  std::size_t copy_unchanged(std::string_view bytes, std::string& out) {
    if (inserted_) {
      out.append(bytes);
      offset_ += bytes.size();
      return bytes.size();
    }
    if (state_ != State::Copy) return 0;
    std::size_t limit = bytes.size();
    if (facts().end_of_text >= offset_) limit = static_cast<std::size_t>(std::min<std::uint64_t>(limit, facts().end_of_text - offset_));
    const std::uint64_t next_line = next_change_ < rewrite_.changes.size() ? change().line : 0;
    std::size_t taken = 0;
    while (taken < limit) {
      const std::size_t line_end = bytes.substr(taken, limit - taken).find(grammar::kLineEnd);
      if (line_end == std::string_view::npos) {
        taken = limit;
        break;
      }
      taken += line_end + 1;
      end_line();
      if (line_ == next_line) break;
    }
    out.append(bytes.substr(0, taken));
    offset_ += taken;
    return taken;
  }

  void take(const TextChar& c, const char* raw, std::string& out) {
    if (!inserted_ && offset_ == facts().end_of_text) insert(out);
    offset_ += c.raw_size;
    if (inserted_) {
      out.append(raw, c.raw_size);
      return;
    }
    const bool line_end = c.code == static_cast<std::uint8_t>(grammar::kLineEnd);
    // Lines added after half a code unit would be read out of step, so a
    // half unit that stays is written whole, as the character it reads as;
    // one inside a value that changes goes with that value.
    const bool whole_unit_for_half =
        facts().ends_in_half_a_unit && !rewrite_.added_lines.empty() && is_half_a_unit(c, facts().encoding.encoding);
    const std::size_t size = read_size(c, facts().encoding.encoding);
    switch (state_) {
      case State::Copy: break;
      case State::Dropping:
        if (line_end) end_line();
        return;
      case State::BeforeValue:
        if (read_at_ != change().value_offset) break;
        if (change().value_length == 0) {
          // A line without a value gets one where its "=" ends, before any
          // carriage return there.
          fill_valueless(out);
          break;
        }
        if (size == 0) break;
        write_text(*change().value, out);
        state_ = State::InValue;
        [[fallthrough]];
      case State::InValue:
        // A carriage return inside the value goes with it, one after it
        // stays.
        if (line_end) {
          fits_ = false;
          break;
        }
        read_at_ += size;
        if (read_at_ >= change().value_offset + change().value_length) {
          if (read_at_ > change().value_offset + change().value_length) fits_ = false;
          state_ = State::Copy;
          ++next_change_;
        }
        return;
    }
    if (whole_unit_for_half) {
      write_text(kReplacementUtf8, out);
    } else {
      out.append(raw, c.raw_size);
    }
    read_at_ += size;
    if (line_end) end_line();
  }

  void end_line() {
    if (state_ == State::BeforeValue) fits_ = false;
    if (state_ == State::Dropping) ++next_change_;
    ++line_;
    read_at_ = 0;
    start_line();
  }

  void start_line() {
    state_ = State::Copy;
    if (next_change_ < rewrite_.changes.size() && change().line == line_) {
      state_ = change().value ? State::BeforeValue : State::Dropping;
    }
  }

  void fill_valueless(std::string& out) {
    write_text(*change().value, out);
    state_ = State::Copy;
    ++next_change_;
  }

  void insert(std::string& out) {
    inserted_ = true;
    // A line without a value that ends the text gets its value here.
    if (state_ == State::BeforeValue && change().value_length == 0 && read_at_ == change().value_offset) {
      fill_valueless(out);
    }
    // A line that goes without a line end of its own ends here.
    if (state_ == State::Dropping) {
      ++next_change_;
      state_ = State::Copy;
    }
    if (state_ != State::Copy) fits_ = false;
    if (rewrite_.added_lines.empty()) return;
    const std::string_view line_end = grammar::line_end_bytes(rewrite_.line_ends());
    if (!facts().ends_in_line_end) write_text(line_end, out);
    for (const std::string& line : rewrite_.added_lines) {
      write_text(line, out);
      write_text(line_end, out);
    }
  }

  // UTF-8 text in the file's encoding.
  void write_text(std::string_view text, std::string& out) { append_in_encoding(out, text, facts().encoding.encoding); }

  const TextRewrite& rewrite_;
  CharStream chars_;
  Fingerprint fingerprint_;
  std::size_t mark_left_;
  std::uint64_t offset_ = 0;   // of the next character, in the file
  std::uint64_t line_ = 1;
  std::uint64_t read_at_ = 0;  // in the line, in the bytes the reader reads
  std::size_t next_change_ = 0;
  State state_ = State::Copy;
  bool inserted_ = false;
  bool fits_ = true;
};

RewrittenText::RewrittenText(ByteSource& source, const TextRewrite& rewrite)
    : source_(source), writer_(std::make_unique<Writer>(rewrite)) {}
RewrittenText::~RewrittenText() = default;

std::optional<std::size_t> RewrittenText::read(std::span<char> buffer) {
  std::string chunk;
  while (pending_at_ == pending_.size() && !ended_) {
    pending_.clear();
    pending_at_ = 0;
    chunk.resize(kChunk);
    const auto got = source_.read(chunk);
    if (!got) return std::nullopt;
    if (*got == 0) {
      fits_ = writer_->finish(pending_) && fits_;
      same_bytes_ = writer_->same_bytes();
      ended_ = true;
      break;
    }
    writer_->add(std::string_view(chunk.data(), *got), pending_);
  }
  const std::size_t n = std::min(buffer.size(), pending_.size() - pending_at_);
  std::copy_n(pending_.data() + pending_at_, n, buffer.data());
  pending_at_ += n;
  return n;
}

bool RewrittenText::unchanged() const { return fits_ && same_bytes_ && source_.unchanged(); }

}  // namespace sysconv
