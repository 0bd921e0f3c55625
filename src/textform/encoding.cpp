// Detects a text form's encoding and turns UTF-16 into UTF-8 as it is read.
#include "textform/encoding.hpp"

#include <algorithm>
#include <array>


namespace sysconv {
namespace {

// Settles the encoding from the first bytes, then either hands bytes on unchanged or converts
// UTF-16 code units one character at a time. The first read() runs detect(), which fills input_
// through read_raw() until detect_encoding() has an answer; later calls go straight to the
// pass-through or to decode(). input_ holds raw bytes and input_at_ marks the first one not yet
// used, so both paths start with what detection has buffered. A failed raw read comes back to the
// caller as nullopt.
constexpr std::size_t kRawChunk = std::size_t{16} * 1024;
constexpr std::uint32_t kReplacement = 0xFFFD;

constexpr bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes one to four bytes and returns how many, so `out` needs room for four. U+00E9 gives 0xC3
// 0xA9. Surrogates are not refused here; decode() replaces unpaired ones beforehand.
std::size_t encode_utf8(std::uint32_t code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | code_point >> 6);
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | code_point >> 12);
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | code_point >> 18);
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

}  // namespace

std::optional<DetectedEncoding> detect_encoding(std::string_view start, bool more_may_follow) {
  struct Mark {
    std::string_view bytes;
    TextEncoding encoding;
  };
  static constexpr std::array<Mark, 3> kMarks{{
      {"\xEF\xBB\xBF", TextEncoding::Bytes},
      {"\xFF\xFE", TextEncoding::Utf16Le},
      {"\xFE\xFF", TextEncoding::Utf16Be},
  }};
  for (const Mark& mark : kMarks) {
    if (start.starts_with(mark.bytes)) return DetectedEncoding{mark.encoding, mark.bytes.size()};
    // A start that is only part of a mark, or empty, cannot be judged yet: a lone 0xFF may still
    // become 0xFF 0xFE.
    if (more_may_follow && mark.bytes.starts_with(start)) return std::nullopt;
  }
  constexpr DetectedEncoding kBytes{TextEncoding::Bytes, 0};
  if (start.size() < 2) return more_may_follow ? std::nullopt : std::optional(kBytes);
  // A character below U+0100 has a zero high byte: the second byte of the
  // text in little-endian order, the first in big-endian order.
  const bool little_endian = start[1] == 0;
  const DetectedEncoding utf16{little_endian ? TextEncoding::Utf16Le : TextEncoding::Utf16Be, 0};
  const std::size_t low = little_endian ? 0 : 1;
  for (std::size_t at = 0; at + 1 < start.size(); at += 2) {
    const char value = start[at + low];
    // Plain text such as "AB" leaves here at the first pair: its second byte is not zero, so
    // big-endian is assumed, and then 'A' stands where a zero must be.
    if (start[at + 1 - low] != 0 || value == 0) return kBytes;
    if (value == '\n') return at > 0 ? utf16 : kBytes;
  }
  if (more_may_follow) return std::nullopt;
  return utf16;
}

std::optional<std::size_t> TextFormSource::read(std::span<char> buffer) {
  if (!encoding_ && !detect()) return std::nullopt;
  if (*encoding_ != TextEncoding::Bytes) return decode(buffer);
  // Bytes buffered during detection must go out before raw_ is read again, or the text would lose
  // its order.
  if (held() > 0) {
    const std::size_t n = std::min(held(), buffer.size());
    std::copy_n(input_.data() + input_at_, n, buffer.data());
    input_at_ += n;
    return n;
  }
  if (raw_ended_) return 0;
  return raw_.read(buffer);
}

bool TextFormSource::detect() {
  // A text of up to kRawChunk bytes is read in one go, whose first bytes
  // tell the encoding, rather than in two reads: a batch reads thousands.
  const std::optional<std::uint64_t> expected = raw_.expected_size();
  if (expected && *expected > kEncodingSample && *expected <= kRawChunk) {
    if (!read_raw(static_cast<std::size_t>(*expected))) return false;
  }
  std::optional<DetectedEncoding> found;
  // Ends because detect_encoding() always answers once more_may_follow is false, which holds at
  // the end of the input or with a full sample. The size asked for is therefore at least 1.
  while (!(found = detect_encoding(std::string_view(input_).substr(0, kEncodingSample),
                                   !raw_ended_ && input_.size() < kEncodingSample))) {
    if (!read_raw(kEncodingSample - input_.size())) return false;
  }
  encoding_ = found->encoding;
  input_at_ = found->mark_size;
  return true;
}

bool TextFormSource::read_raw(std::size_t most) {
  input_.erase(0, input_at_);
  input_at_ = 0;
  const std::size_t size = input_.size();
  input_.resize(size + most);
  const auto got = raw_.read(std::span<char>(input_).subspan(size));
  // Cuts off the part the read did not fill, also after a failure, since held() would count it as
  // input.
  input_.resize(size + got.value_or(0));
  if (!got) return false;
  if (*got == 0) raw_ended_ = true;
  return true;
}

std::uint32_t TextFormSource::unit_at(std::size_t at) const {
  const auto first = static_cast<std::uint8_t>(input_[at]);
  const auto second = static_cast<std::uint8_t>(input_[at + 1]);
  return *encoding_ == TextEncoding::Utf16Le ? std::uint32_t{second} << 8 | first : std::uint32_t{first} << 8 | second;
}

std::optional<std::size_t> TextFormSource::decode(std::span<char> buffer) {
  std::size_t out = 0;
  while (out < buffer.size()) {
    if (encoded_at_ < encoded_size_) {
      buffer[out++] = encoded_[encoded_at_++];
      continue;
    }
    // A high surrogate needs four bytes held before its partner can be judged; any other unit
    // needs two. After the end of the input, whatever is left is taken as it is.
    const bool whole = held() >= 4 || (held() >= 2 && !is_high_surrogate(unit_at(input_at_)));
    if (!whole && !raw_ended_) {
      if (!read_raw(kRawChunk)) return std::nullopt;
      continue;
    }
    if (held() == 0) break;
    std::uint32_t code_point = kReplacement;
    std::size_t used = 2;
    std::optional<MessageId> problem;
    if (held() == 1) {
      used = 1;
      problem = MessageId::OddByte;
    } else if (const std::uint32_t unit = unit_at(input_at_); !is_high_surrogate(unit) && !is_low_surrogate(unit)) {
      code_point = unit;
    } else if (is_high_surrogate(unit) && held() >= 4 && is_low_surrogate(unit_at(input_at_ + 2))) {
      // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code_point = 0x10000 + ((unit - 0xD800) << 10) + (unit_at(input_at_ + 2) - 0xDC00);
      used = 4;
    } else {
      // Only the two bytes of this unit are used up, so an ordinary character after a lone high
      // surrogate is kept.
      problem = MessageId::UnpairedSurrogate;
    }
    if (problem) {
      // The lines before this one go to the reader first, so that their
      // messages come before this one.
      if (out > 0) break;
      // The break above leaves input_at_ in place, so the next call meets the same problem again
      // and it is told once.
      messages_.add(*problem, {line_}, line_);
    }
    input_at_ += used;
    if (code_point == '\n') ++line_;
    encoded_size_ = encode_utf8(code_point, encoded_);
    encoded_at_ = 0;
  }
  return out;
}

}  // namespace sysconv
