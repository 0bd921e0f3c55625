// The encodings editors save a text form in, and the source that hands the
// reader any of them as the UTF-8 (or plain bytes) it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/messages.hpp"
#include "config/stream.hpp"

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

// A text form's source as the reader takes it. Bytes without a mark pass
// unchanged (after the first kEncodingSample, straight from `raw`); a UTF-8
// mark is dropped; UTF-16 becomes UTF-8. An unpaired surrogate and a last
// byte without its pair each become U+FFFD with a message naming the line,
// printed after the messages about the lines before it.
class TextFormSource final : public ByteSource {
 public:
  TextFormSource(ByteSource& raw, MessageSink& messages) : raw_(raw), messages_(messages) {}
  std::optional<std::size_t> read(std::span<char> buffer) override;
  // The raw bytes left: UTF-16 shrinks or grows as it becomes UTF-8.
  std::optional<std::uint64_t> expected_size() const override {
    const auto raw = raw_.expected_size();
    return raw ? std::optional(*raw + held()) : std::nullopt;
  }

 private:
  bool detect();
  bool read_raw(std::size_t most);
  std::optional<std::size_t> decode(std::span<char> buffer);
  std::size_t held() const { return input_.size() - input_at_; }
  std::uint32_t unit_at(std::size_t at) const;

  ByteSource& raw_;
  MessageSink& messages_;
  std::optional<TextEncoding> encoding_;
  bool raw_ended_ = false;
  std::string input_;  // raw bytes not yet handed on, from input_at_ on
  std::size_t input_at_ = 0;
  char encoded_[4] = {};  // a character's UTF-8 bytes that did not fit
  std::size_t encoded_at_ = 0;
  std::size_t encoded_size_ = 0;
  std::uint64_t line_ = 1;  // the line the next character stands in
};

}  // namespace sysconv
