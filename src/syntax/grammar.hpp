// The grammar of a line of the text form, stated once: the reader, its scan
// of lines longer than its window, the check and the edit of a text all
// split a line with it. A line is blank or a comment when nothing but white
// space stands before its end or a ";". Otherwise its key runs from its
// first character that is no white space to its first "=", without the
// white space before that "="; its value from the first character after the
// "=" that is no white space to the first ";" or the line's end, without
// trailing white space; a ";" there starts its comment. A line without "="
// has no key, one with nothing but white space or a comment after its "="
// no value. Lines end at "\n"; carriage returns are dropped wherever they
// stand, a line ends at its first zero byte, and byte 26 ends the text.
// These bytes are named here and nowhere else.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "syntax/ascii.hpp"

namespace sysconv::grammar {

inline constexpr char kLineEnd = '\n';
inline constexpr char kDropped = '\r';  // wherever it stands
inline constexpr char kLineCut = '\0';  // the line ends before it
inline constexpr char kEndOfText = 26;  // the text ends before it
inline constexpr char kEquals = '=';
inline constexpr char kCommentMark = ';';

// Whether a byte ends or cuts a line, or is dropped from it: no key or
// value a line holds can hold it.
constexpr bool breaks_a_line(char c) { return c == kLineEnd || c == kDropped || c == kLineCut || c == kEndOfText; }
constexpr bool holds_a_line_break(std::string_view text) { return std::any_of(text.begin(), text.end(), breaks_a_line); }

// The classes of a line's bytes, one table lookup per byte where a loop
// would otherwise test a byte against several values. A blank is white
// space other than the line end, so that a skip over blanks stops at a
// line's close by itself; a stop is what such a skip finds at an empty
// line or value: the line's end, a comment, or the zero byte the line was
// cut before.
enum ByteClass : std::uint8_t { kSpace = 1, kBlank = 2, kStop = 4, kComment = 8 };
inline constexpr auto kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const char c = static_cast<char>(i);
    classes[i] = static_cast<std::uint8_t>((is_space(c) ? kSpace : 0) | (is_space(c) && c != kLineEnd ? kBlank : 0) |
                                           (c == kLineEnd || c == kCommentMark || c == kLineCut ? kStop : 0) |
                                           (c == kCommentMark ? kComment : 0));
  }
  return classes;
}();
constexpr bool in_class(char c, std::uint8_t classes) {
  return (kByteClasses[static_cast<std::uint8_t>(c)] & classes) != 0;
}

// How many bytes of [at, end) run through the last one that is no white
// space; 0 where all are.
inline std::size_t through_last_character(const char* at, const char* end) {
  const char* last = end;
  while (last != at && in_class(last[-1], kSpace)) --last;
  return static_cast<std::size_t>(last - at);
}

// How a piece of a line is searched, for pieces of any memory: byte by
// byte, and with memchr, which reads nothing past the piece. The reader
// searches the lines of its buffer by their byte classes instead
// (padded_buffer.hpp's Line::Piece), with the same three searches.
struct AnyPiece {
  // The first "=" of [at, end), or `end`.
  const char* find_equals(const char* at, const char* end) const {
    const void* found = std::memchr(at, kEquals, static_cast<std::size_t>(end - at));
    return found != nullptr ? static_cast<const char*>(found) : end;
  }
  // The first byte of [at, end) that is no white space, or `end`.
  const char* skip_blanks(const char* at, const char* end) const {
    while (at != end && in_class(*at, kSpace)) ++at;
    return at;
  }
  std::size_t through_last_character(const char* at, const char* end) const {
    return grammar::through_last_character(at, end);
  }
};

enum class LineKind : std::uint8_t {
  Empty,     // white space, or a comment
  NoEquals,  // content without an "="
  NoValue,   // a key with nothing after its "=" but white space or a comment
  Valued,    // a key and a value
};

// Where a line's parts lie, as offsets from its first byte, whatever its
// length.
struct LineParts {
  LineKind kind = LineKind::Empty;
  std::uint64_t content_begin = 0;  // its first byte that is no white space
  std::uint64_t equals = 0;         // its first "=", where it has one
  std::uint64_t key_end = 0;        // through the key's last byte that is no white space
  std::uint64_t value_begin = 0;    // the value's first byte (Valued)
  std::uint64_t comment = 0;        // its ";" after its "=", where one comes before any value; else 0
};

// Splits a line, fed in pieces from its first byte on (a line held whole is
// one piece), as far as its value's first character; what the value holds
// is its codec's to read, and where it ends ValueEnd's to find. No piece
// holds a line end, a carriage return or a zero byte.
class LineSplitter {
 public:
  // Takes the next piece and says how many of its bytes were taken: all of
  // them, or those before the value's first character, where it stops.
  // `piece` says how the piece may be searched (AnyPiece, or the reader's
  // search of its buffer by the bytes' classes).
  template <class Piece = AnyPiece>
  std::size_t feed(const char* at, const char* end, const Piece& piece = Piece()) {
    const char* const first = at;
    switch (phase_) {
      case Phase::Lead:
        at = piece.skip_blanks(at, end);
        if (at == end) return took(first, end);
        parts_.content_begin = offset(first, at);
        parts_.key_end = parts_.content_begin;
        if (*at == kCommentMark) return passed(first, end);
        parts_.kind = LineKind::NoEquals;
        phase_ = Phase::Key;
        [[fallthrough]];
      case Phase::Key: {
        const char* const equals = piece.find_equals(at, end);
        if (const std::size_t through = piece.through_last_character(at, equals); through > 0) {
          parts_.key_end = offset(first, at) + through;
        }
        if (equals == end) return took(first, end);
        parts_.equals = offset(first, equals);
        parts_.kind = LineKind::NoValue;
        phase_ = Phase::ValueLead;
        at = equals + 1;
        [[fallthrough]];
      }
      case Phase::ValueLead:
        at = piece.skip_blanks(at, end);
        if (at == end) return took(first, end);
        if (*at == kCommentMark) {
          parts_.comment = offset(first, at);
          return passed(first, end);
        }
        parts_.value_begin = offset(first, at);
        parts_.kind = LineKind::Valued;
        phase_ = Phase::Value;
        return took(first, at);
      case Phase::Value:
      case Phase::Passed: break;
    }
    return 0;
  }

  const LineParts& parts() const { return parts_; }
  // Whether it stopped at the value's first character.
  bool at_value() const { return phase_ == Phase::Value; }
  // Whether nothing more of the line matters: a comment has begun before
  // any value, or the value has been reached.
  bool done() const { return phase_ == Phase::Value || phase_ == Phase::Passed; }
  // The bytes taken so far.
  std::uint64_t fed() const { return fed_; }

 private:
  enum class Phase : std::uint8_t { Lead, Key, ValueLead, Value, Passed };

  std::uint64_t offset(const char* first, const char* at) const {
    return fed_ + static_cast<std::uint64_t>(at - first);
  }
  std::size_t took(const char* first, const char* at) {
    fed_ += static_cast<std::uint64_t>(at - first);
    return static_cast<std::size_t>(at - first);
  }
  std::size_t passed(const char* first, const char* end) {
    phase_ = Phase::Passed;
    return took(first, end);
  }

  Phase phase_ = Phase::Lead;
  LineParts parts_;
  std::uint64_t fed_ = 0;  // the bytes taken
};

// The end of a value, fed in pieces from its first character on: the first
// ";" or the line's end, without the white space before it.
class ValueEnd {
 public:
  // Takes the next piece; how many of its bytes belong to the value (all,
  // or those before its ";"). After the ";" nothing more is taken. A piece
  // in which the caller's own search found no ";" is not searched again.
  std::size_t feed(const char* at, const char* end, bool holds_no_comment_mark = false) {
    if (ended_) return 0;
    const auto* comment = holds_no_comment_mark ? nullptr
                                                : static_cast<const char*>(std::memchr(
                                                      at, kCommentMark, static_cast<std::size_t>(end - at)));
    const char* const stop = comment != nullptr ? comment : end;
    if (const std::size_t through = through_last_character(at, stop); through > 0) trimmed_ = fed_ + through;
    fed_ += static_cast<std::uint64_t>(stop - at);
    ended_ = comment != nullptr;
    return static_cast<std::size_t>(stop - at);
  }
  bool ended() const { return ended_; }
  // The value's bytes, through its last that is no white space.
  std::uint64_t length() const { return trimmed_; }
  // The bytes fed before the ";" or so far, trailing white space included.
  std::uint64_t fed() const { return fed_; }

 private:
  std::uint64_t fed_ = 0;
  std::uint64_t trimmed_ = 0;
  bool ended_ = false;
};

// The value of a line held whole, from its first character to the line's
// end (excluded), as ValueEnd finds it.
inline std::string_view value_text(const char* begin, const char* line_end) {
  ValueEnd value;
  value.feed(begin, line_end);
  return {begin, static_cast<std::size_t>(value.length())};
}

// Whether nothing of a value held whole follows `at`: white space up to the
// line's close, its ";" or the zero byte it was cut before. The line must
// be closed by "\n" or a zero byte, as the reader's lines are.
inline bool value_ends_at(const char* at) {
  while (in_class(*at, kBlank)) ++at;
  return in_class(*at, kStop);
}

// A line of a text as the reader takes it, once decoded, from `at` on: its
// bytes before its line end, without that and a carriage return just
// before it, and where the next line begins (the text's size after the
// last). For showing a text line by line with the numbers the reader
// gives its lines.
struct TextLine {
  std::string_view text;
  std::size_t next;
};
inline TextLine line_at(std::string_view text, std::size_t at) {
  const std::size_t found = text.find(kLineEnd, at);
  const std::size_t end = found == std::string_view::npos ? text.size() : found;
  std::size_t shown = end;
  if (shown > at && text[shown - 1] == kDropped) --shown;
  return {text.substr(at, shown - at), found == std::string_view::npos ? end : end + 1};
}

}  // namespace sysconv::grammar

namespace sysconv {

// How a text's lines end in its file: "\n", or "\r\n" as Windows' editors
// write them. The reader takes either.
enum class LineEnds : std::uint8_t { Lf, CrLf };

namespace grammar {

inline constexpr char kCrLf[] = {kDropped, kLineEnd, '\0'};

constexpr std::string_view line_end_bytes(LineEnds ends) {
  return ends == LineEnds::CrLf ? std::string_view(kCrLf, 2) : std::string_view(&kLineEnd, 1);
}

// A text whose lines end in "\n", with each of its line ends as `ends`
// writes them.
inline std::string with_line_ends(std::string_view text, LineEnds ends) {
  if (ends == LineEnds::Lf) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == kLineEnd) out.push_back(kDropped);
    out.push_back(c);
  }
  return out;
}

}  // namespace grammar
}  // namespace sysconv
