// The facts of a text's bytes, and the rewriting of it: the file's bytes
// copied around the spans of the lines that change, the new values and
// lines encoded as the file's encoding and line ends would have them.
#include "text/rewrite.hpp"

#include <algorithm>
#include <array>

namespace sysconv {
namespace {

constexpr std::size_t kChunk = std::size_t{16} * 1024;

}  // namespace

// A file's length and a hash of its bytes, to know it again in a later
// pass. Eight bytes at a time (little-endian, on any host), since every
// pass of an edit hashes the whole file.
class TextFingerprint {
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

FingerprintTap::FingerprintTap(ByteSource& source) : source_(source), fingerprint_(std::make_unique<TextFingerprint>()) {}
FingerprintTap::~FingerprintTap() = default;

std::optional<std::size_t> FingerprintTap::read(std::span<char> buffer) {
  const auto got = source_.read(buffer);
  if (got) {
    const std::string_view bytes(buffer.data(), *got);
    fingerprint_->add(bytes);
    if (start_.size() < kEncodingSample) start_.append(bytes.substr(0, kEncodingSample - start_.size()));
  }
  return got;
}

bool FingerprintTap::read_to_end() {
  std::string rest(kChunk, '\0');
  while (true) {
    const auto got = read(rest);
    if (!got) return false;
    if (*got == 0) return true;
  }
}

TextFacts FingerprintTap::facts(const TextShape& shape) const {
  return {shape, fingerprint_->size(), fingerprint_->hash(), start_};
}

bool TextRewrite::line_end_before_added() const {
  if (line_end_first) return true;
  if (facts.shape.ends_in_line_end) return false;
  // A last line without a line end that goes leaves the line end before it
  // to end the text.
  return std::none_of(changes.begin(), changes.end(), [&](const LineChange& change) {
    return !change.value && change.span.end == facts.shape.end_of_text && change.span.begin < change.span.end;
  });
}

namespace {

// The bytes the added lines take, where the text ends.
std::string added_bytes(const TextRewrite& rewrite) {
  const TextEncoding encoding = rewrite.facts.shape.encoding.encoding;
  const std::string_view line_end = grammar::line_end_bytes(rewrite.line_ends());
  std::string bytes;
  if (rewrite.line_end_before_added()) append_in_encoding(bytes, line_end, encoding);
  for (const std::string& line : rewrite.added_lines) {
    append_in_encoding(bytes, line, encoding);
    append_in_encoding(bytes, line_end, encoding);
  }
  return bytes;
}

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
  const TextShape& shape = facts.shape;
  if (shape.encoding.mark_size > 0 || shape.end_of_text >= kEncodingSample) return true;
  const std::string_view start = facts.start;
  const auto end_of_text = static_cast<std::size_t>(shape.end_of_text);
  const std::string edited = std::string(start.substr(0, end_of_text)) + added_bytes(rewrite) +
                             std::string(start.substr(end_of_text));
  const std::string_view judged = std::string_view(edited).substr(0, kEncodingSample);
  const std::uint64_t edited_size = facts.size + (edited.size() - start.size());
  const auto found = detect_encoding(judged, judged.size() < edited_size);
  return !found || *found == shape.encoding;
}

}  // namespace

std::optional<MessageId> lines_cannot_be_added(TextRewrite& rewrite) {
  if (rewrite.added_lines.empty()) return std::nullopt;
  const TextShape& shape = rewrite.facts.shape;
  if (shape.half_unit && shape.encoding.mark_size == 0 && !shape.line_ends) return MessageId::CannotAddLine;
  if (judged_alike_with_lines_added(rewrite)) return std::nullopt;
  // A line end of its own keeps a first line of carriage returns alone.
  rewrite.line_end_first = true;
  if (judged_alike_with_lines_added(rewrite)) return std::nullopt;
  return MessageId::CannotEndFirstLine;
}

// Copies the file's bytes but those of the spans that change, which take
// their new bytes in their place.
class RewrittenText::Writer {
 public:
  explicit Writer(const TextRewrite& rewrite) : facts_(rewrite.facts) {
    const TextEncoding encoding = facts_.shape.encoding.encoding;
    for (const LineChange& change : rewrite.changes) {
      Splice splice{change.span, {}};
      if (change.value) append_in_encoding(splice.bytes, *change.value, encoding);
      splices_.push_back(std::move(splice));
    }
    if (!rewrite.added_lines.empty()) {
      // Lines added after half a code unit would be read out of step, so a
      // half unit that stays is written whole, as the character it reads
      // as; one inside a span that changes goes with it.
      if (const auto half = facts_.shape.half_unit) {
        const bool covered = std::any_of(splices_.begin(), splices_.end(), [&](const Splice& splice) {
          return splice.span.begin <= *half && *half < splice.span.end;
        });
        if (!covered) {
          Splice whole{{*half, *half + 1}, {}};
          append_in_encoding(whole.bytes, kReplacementUtf8, encoding);
          splices_.push_back(std::move(whole));
        }
      }
      splices_.push_back({{facts_.shape.end_of_text, facts_.shape.end_of_text}, added_bytes(rewrite)});
    }
    std::stable_sort(splices_.begin(), splices_.end(),
                     [](const Splice& a, const Splice& b) { return a.span.begin < b.span.begin; });
    for (std::size_t i = 0; i < splices_.size(); ++i) {
      const FileSpan& span = splices_[i].span;
      if (span.end < span.begin || span.end > facts_.size || (i > 0 && span.begin < splices_[i - 1].span.end)) {
        fits_ = false;
      }
    }
  }

  void add(std::string_view bytes, std::string& out) {
    fingerprint_.add(bytes);
    if (!fits_) {
      out.append(bytes);  // refused once read, never written
      return;
    }
    while (!bytes.empty()) {
      splice_here(out);
      std::uint64_t take = bytes.size();
      if (offset_ < skip_to_) {
        take = std::min(take, skip_to_ - offset_);
      } else {
        if (next_ < splices_.size()) take = std::min(take, splices_[next_].span.begin - offset_);
        out.append(bytes.substr(0, static_cast<std::size_t>(take)));
      }
      bytes.remove_prefix(static_cast<std::size_t>(take));
      offset_ += take;
    }
  }

  // Whether every change fitted the file.
  bool finish(std::string& out) {
    splice_here(out);
    return fits_ && next_ == splices_.size() && offset_ >= skip_to_;
  }
  // Whether the bytes were those the facts were learned from.
  bool same_bytes() const { return fingerprint_.size() == facts_.size && fingerprint_.hash() == facts_.hash; }

 private:
  struct Splice {
    FileSpan span;
    std::string bytes;  // in the file's encoding
  };

  // The new bytes of each span that begins where the copy stands.
  void splice_here(std::string& out) {
    while (offset_ >= skip_to_ && next_ < splices_.size() && splices_[next_].span.begin == offset_) {
      out.append(splices_[next_].bytes);
      skip_to_ = splices_[next_].span.end;
      ++next_;
    }
  }

  const TextFacts& facts_;
  std::vector<Splice> splices_;  // in the order of the file
  TextFingerprint fingerprint_;
  std::uint64_t offset_ = 0;  // of the next byte of the file
  std::uint64_t skip_to_ = 0;  // the end of the span being replaced
  std::size_t next_ = 0;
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
