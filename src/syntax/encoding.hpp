// The encodings editors save a text form in, and the source that hands the
// reader any of them as the text its lines are cut from: UTF-8 (or plain
// bytes), without carriage returns, ending at its byte 26.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/messages.hpp"
#include "config/stream.hpp"
#include "syntax/file_places.hpp"
#include "syntax/grammar.hpp"

namespace sysconv {

enum class TextEncoding : std::uint8_t { Bytes, Utf16Le, Utf16Be };

struct DetectedEncoding {
  TextEncoding encoding;
  std::size_t mark_size;  // the byte-order mark's bytes, which are not text
  friend bool operator==(const DetectedEncoding&, const DetectedEncoding&) = default;
};

// The most bytes detect_encoding is given; a first line longer than this is
// judged by its start.
inline constexpr std::size_t kEncodingSample = 4096;

// What a text's first bytes say about its encoding: a UTF-8, UTF-16 LE or
// UTF-16 BE byte-order mark, or UTF-16 without a mark when every character
// of the first line lies in U+0001 to U+00FF (a zero byte in every other
// position, and in no other) and the line holds one at least. Anything else
// is bytes, read as they stand. nullopt while `start` does not settle it and
// `more_may_follow`.
std::optional<DetectedEncoding> detect_encoding(std::string_view start, bool more_may_follow);

// One character of a text as the reader takes it: its code point (a byte,
// for a text read as bytes) and the bytes it takes in the file; `problem`
// names what was wrong with them where the character stands for them as
// U+FFFD.
struct TextChar {
  std::uint32_t code;
  std::uint8_t raw_size;
  std::optional<MessageId> problem;  // UnpairedSurrogate, OddByte
};

inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// How many bytes of UTF-8 a code point takes.
constexpr std::size_t utf8_size_of(std::uint32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}
// Writes the code point's UTF-8 bytes to `out`, which has room for four;
// how many it wrote.
std::size_t encode_utf8(std::uint32_t code, char* out);
// The code point that begins `text` at `at` if it is well-formed UTF-8
// (the shortest form, no surrogate, at most U+10FFFF), and the bytes it
// takes; nullopt where it is not.
struct Utf8Char {
  std::uint32_t code;
  std::size_t size;
};
std::optional<Utf8Char> next_utf8(std::string_view text, std::size_t at);
// Appends UTF-8 `text` in `encoding`: unchanged for a text read as bytes,
// as UTF-16 code units otherwise.
void append_in_encoding(std::string& out, std::string_view text, TextEncoding encoding);

// UTF-16 cut into characters, the one decoding of it: a surrogate pair is
// one character; an unpaired surrogate, and a last byte without its pair,
// each stand for U+FFFD.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(TextEncoding encoding) : little_endian_(encoding == TextEncoding::Utf16Le) {}
  // The character at the front of the `size` bytes at `at`; nullopt where
  // they do not tell it yet and more bytes may follow (`ended` false).
  std::optional<TextChar> next(const char* at, std::size_t size, bool ended) const;

 private:
  std::uint32_t unit_at(const char* at) const;
  bool little_endian_;
};

// Whether UTF-8 text holds a character above U+00FF, which the first line
// of UTF-16 without a mark cannot hold: the lead byte of each such
// character is 0xC4 or more.
constexpr bool holds_a_character_above_u00ff(std::string_view utf8) {
  for (const char c : utf8) {
    if (static_cast<std::uint8_t>(c) >= 0xC4) return true;
  }
  return false;
}

// What the reading of a text learned of its file besides its lines, where
// its source places the text (TextFormSource with FilePlaces).
struct TextShape {
  DetectedEncoding encoding{TextEncoding::Bytes, 0};
  std::optional<LineEnds> line_ends;            // of its first line, where it has one
  std::optional<std::uint64_t> first_line_end;  // the byte of the file where that line's "\n" stands
  std::uint64_t end_of_text = 0;                // the byte of the file where the text ends: its byte 26, or the file's end
  bool ends_in_line_end = true;                 // the text ends in a "\n", or holds nothing but carriage returns
  std::optional<std::uint64_t> half_unit;       // UTF-16 whose last byte, this one of the file, has no pair
};

// Whether a change to the first line of a text, to `value` or (nullopt)
// removing it, could change how its encoding is judged: UTF-16 without a
// mark is told by its first line, whose characters all lie in U+0001 to
// U+00FF (or by its first bytes, where that line is longer), and must keep
// it so. A value with another character would make the file read as
// bytes, and so could a shorter value in a line longer than those bytes,
// drawing its later characters in, or the line's going.
bool could_hide_the_encoding(const TextShape& shape, std::uint64_t file_size, std::optional<std::string_view> value);

// A text form's source as the reader takes it: the text its lines are cut
// from. Bytes without a mark pass unchanged (after the first
// kEncodingSample, straight from `raw`); a UTF-8 mark is dropped; UTF-16
// becomes UTF-8. Carriage returns are dropped and the text ends before its
// byte 26. An unpaired surrogate and a last byte without its pair each
// become U+FFFD with a message naming the line, printed after the messages
// about the lines before it. Given `places`, it says there where each byte
// of the text stands in the file, and learns the text's shape.
class TextFormSource final : public ByteSource {
 public:
  TextFormSource(ByteSource& raw, MessageSink& messages, FilePlaces* places = nullptr)
      : raw_(raw), messages_(messages), places_(places) {}
  std::optional<std::size_t> read(std::span<char> buffer) override;
  // The raw bytes left: UTF-16 shrinks or grows as it becomes UTF-8.
  std::optional<std::uint64_t> expected_size() const override {
    const auto raw = raw_.expected_size();
    return raw ? std::optional(*raw + held()) : std::nullopt;
  }
  // Once read() has given 0, with `places`.
  const TextShape& shape() const { return shape_; }

  // Whether the reader reads on through a line up to its end, searching
  // the bytes itself for what it needs of them (the line's end, and where
  // it still takes them, the carriage returns it drops). The bytes are
  // then handed on as they stand, and the reader makes text of them where
  // it needs to, a slice at a time while the slice is in the processor's
  // first cache: of the slice before the line end, before_end_of_text()
  // says how many bytes are text; of the bytes after it, text_of() makes
  // text at their front and says how many. Without places, and of bytes
  // only: otherwise the bytes are handed on as text as ever, and both give
  // the size given.
  void pass_over(bool passing) { passing_over_ = passing; }
  std::size_t before_end_of_text(const char* data, std::size_t size);
  std::size_t text_of(char* data, std::size_t size);

 private:
  bool detect();
  bool read_raw(std::size_t most);
  std::optional<std::size_t> pass_bytes(std::span<char> buffer);
  std::optional<std::size_t> decode(std::span<char> buffer);
  // Of `size` raw bytes read as bytes into `data`, those of the text, at
  // its front: how many.
  std::size_t keep_text(char* data, std::size_t size);
  void end_text();
  static std::size_t drop_carriage_returns(char* data, std::size_t size);
  std::size_t held() const { return input_.size() - input_at_; }

  ByteSource& raw_;
  MessageSink& messages_;
  FilePlaces* places_;
  std::optional<TextEncoding> encoding_;
  std::optional<Utf16Decoder> utf16_;
  bool raw_ended_ = false;
  bool text_ended_ = false;
  bool passing_over_ = false;
  bool passed_over_ = false;  // the last read was handed on as it stood
  std::string input_;  // raw bytes not yet handed on, from input_at_ on
  std::size_t input_at_ = 0;
  char encoded_[4] = {};  // a character's UTF-8 bytes that did not fit
  std::size_t encoded_at_ = 0;
  std::size_t encoded_size_ = 0;
  std::uint64_t line_ = 1;   // the line the next character stands in
  std::uint64_t file_at_ = 0;  // the byte of the file where the next byte read or character decoded stands
  // With places: what the shape needs of the bytes before.
  bool previous_dropped_ = false;
  bool kept_any_ = false;
  bool last_kept_line_end_ = false;
  TextShape shape_;
};

}  // namespace sysconv
