// A text form rewritten where it stands: values of some lines replaced,
// some lines removed, lines added where the text ends, and every other
// byte kept, in the file's own encoding and line ends. Which bytes are a
// line's value is the reader's to say (its grammar, through a line's value
// offset and length); this side only counts characters, each with the
// bytes it takes in the file, so that no line is held whole and no rule of
// the text form is stated twice.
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
#include "syntax/grammar.hpp"

namespace sysconv {

// What the raw bytes of a text tell, besides what its lines say: read as
// the reader pulls them (TextFacts::Tap), so that no byte is read twice.
struct TextFacts {
  DetectedEncoding encoding{TextEncoding::Bytes, 0};
  std::optional<LineEnds> line_ends;  // those of its first line, where it has one
  std::uint64_t end_of_text = 0;      // the byte where the text ends: its byte 26, or the file's end
  bool ends_in_line_end = true;       // the text before end_of_text ends in a line end (or is empty)
  bool ends_in_half_a_unit = false;   // UTF-16 whose last byte has no pair
  bool first_line_judged_whole = true;  // the encoding was judged by all of the first line
  std::uint64_t size = 0;             // the file's bytes, and a hash of them
  std::uint64_t hash = 0;
  std::string start;  // the first kEncodingSample bytes
};

// Passes a source's bytes on to whoever reads them and learns the facts of
// them as they go; finish() once the source has been read to its end.
class TextFactsTap final : public ByteSource {
 public:
  explicit TextFactsTap(ByteSource& source);
  ~TextFactsTap() override;
  std::optional<std::size_t> read(std::span<char> buffer) override;
  std::optional<std::uint64_t> expected_size() const override { return source_.expected_size(); }
  bool unchanged() const override { return source_.unchanged(); }
  // Reads on to the source's end: the reader stops at byte 26. False where
  // that fails.
  bool read_to_end();
  TextFacts finish();

 private:
  class Scan;
  ByteSource& source_;
  std::unique_ptr<Scan> scan_;
};

// A change to one line, found by the line's number as the reader counts
// lines and its value's place as the reader finds it.
struct LineChange {
  std::uint64_t line;          // from 1
  std::uint64_t value_offset;  // from the line's first byte, in the bytes the reader reads
  std::uint64_t value_length;
  std::optional<std::string> value;  // the new value, in UTF-8; none: the line goes
};

// The changes to a text, with its facts.
struct TextRewrite {
  TextFacts facts;
  LineEnds without_line_ends = LineEnds::Lf;  // for a text that has none of its own
  std::vector<LineChange> changes;            // in the order of their lines, one a line
  std::vector<std::string> added_lines;       // "KEY=VALUE" in UTF-8, without line ends

  LineEnds line_ends() const { return facts.line_ends.value_or(without_line_ends); }
};

// Why lines cannot be added to a text without its reading otherwise, if
// they cannot: one line of UTF-16 without a mark ending in half a
// character (CannotAddLine), or a text read as bytes whose byte 26 stands
// in its first line, which would then read as UTF-16 (CannotEndFirstLine).
// May set `rewrite.facts.ends_in_line_end` false so that a line end of its
// own keeps a first line of carriage returns alone.
std::optional<MessageId> lines_cannot_be_added(TextRewrite& rewrite);

// Whether a new value in line `line` could change how the text's encoding
// is judged: UTF-16 without a mark is told by its first line.
bool could_hide_the_encoding(const TextFacts& facts, std::uint64_t line, std::optional<std::string_view> value);

// The rewritten text, read from `source`, which must hold the bytes the
// facts were learned from. It reads as any source does; unchanged() is
// false where the bytes were not those, or a change did not find its line,
// and fitted(), once it is read, says which.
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
