// A text form rewritten where it stands: the values of some lines
// replaced, some lines removed, lines added where the text ends, and every
// other byte copied as it stands, in the file's own encoding and line
// ends. Where each line's parts stand in the file is the reader's to say
// (LinePlaces, from the one reading of the text); this side copies the
// file's bytes around those spans and encodes only what is new, so that it
// knows no rule of the text form and holds no line whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "config/stream.hpp"
#include "syntax/encoding.hpp"
#include "syntax/file_places.hpp"
#include "syntax/grammar.hpp"

namespace sysconv {

// What a text's file holds besides its lines: its shape, as its reading
// learned it, and its length, a hash of its bytes (to know it again in a
// later pass) and its first bytes.
struct TextFacts {
  TextShape shape;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::string start;  // the first kEncodingSample bytes
};

class TextFingerprint;

// Passes a source's bytes on to whoever reads them and learns their
// length, hash and first bytes as they go.
class FingerprintTap final : public ByteSource {
 public:
  explicit FingerprintTap(ByteSource& source);
  ~FingerprintTap() override;
  std::optional<std::size_t> read(std::span<char> buffer) override;
  std::optional<std::uint64_t> expected_size() const override { return source_.expected_size(); }
  bool unchanged() const override { return source_.unchanged(); }
  // Reads on to the source's end: the reader stops at the text's end.
  // False where that fails.
  bool read_to_end();
  // The facts of the bytes read, with the shape their reading learned.
  TextFacts facts(const TextShape& shape) const;

 private:
  ByteSource& source_;
  std::unique_ptr<TextFingerprint> fingerprint_;
  std::string start_;
};

// A change to one line: the bytes of its value, or of the whole line with
// its line end, replaced.
struct LineChange {
  FileSpan span;
  std::optional<std::string> value;  // the new value, in UTF-8; none: the line goes
};

// The changes to a text, with its facts.
struct TextRewrite {
  TextFacts facts;
  LineEnds without_line_ends = LineEnds::Lf;  // for a text that has none of its own
  std::vector<LineChange> changes;            // in the order of the file, one a line
  std::vector<std::string> added_lines;       // "KEY=VALUE" in UTF-8, without line ends
  bool line_end_first = false;                // the added lines follow a line end of their own in any case

  LineEnds line_ends() const { return facts.shape.line_ends.value_or(without_line_ends); }
  // Whether the added lines follow a line end of their own: where the
  // text's last line has none and stays, or line_end_first says so.
  bool line_end_before_added() const;
};

// Why lines cannot be added to a text without its reading otherwise, if
// they cannot: one line of UTF-16 without a mark ending in half a
// character (CannotAddLine), or a text read as bytes whose byte 26 stands
// in its first line, which would then read as UTF-16 (CannotEndFirstLine).
// May set `rewrite.line_end_first` so that a line end of its own keeps a
// first line of carriage returns alone.
std::optional<MessageId> lines_cannot_be_added(TextRewrite& rewrite);

// The rewritten text, read from `source`, which must hold the bytes the
// facts were learned from. It reads as any source does; unchanged() is
// false where the bytes were not those, or the changes did not fit the
// file, and fitted(), once it is read, says which.
class RewrittenText final : public ByteSource {
 public:
  RewrittenText(ByteSource& source, const TextRewrite& rewrite);
  ~RewrittenText() override;
  std::optional<std::size_t> read(std::span<char> buffer) override;
  bool unchanged() const override;
  bool fitted() const { return fits_; }

 private:
  class Writer;
  ByteSource& source_;
  std::unique_ptr<Writer> writer_;
  std::string pending_;  // written, not read yet
  std::size_t pending_at_ = 0;
  bool ended_ = false;
  bool fits_ = true;
  bool same_bytes_ = true;
};

}  // namespace sysconv
