// Detects a text form's encoding and turns UTF-16 into UTF-8 as it is read.
#include "syntax/encoding.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "syntax/byte_classes.hpp"

namespace sysconv {
namespace {

// The most raw bytes decode() asks for in one read, and the largest expected size that detect()
// reads whole.
constexpr std::size_t kRawChunk = std::size_t{16} * 1024;

// A pair's high unit carries the upper ten bits of the code point less 0x10000, its low unit the
// lower ten.
constexpr bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Writes one to four bytes and gives their number, so `out` needs room for four. The range is not
// checked: a code point above 0x10FFFF or a surrogate would be encoded all the same. U+20AC takes
// the third branch and gives E2 82 AC.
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

// `at` must lie inside the text. Nothing is returned for malformed bytes, and the caller decides
// how far to step over them.
std::optional<Utf8Char> next_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return Utf8Char{lead, 1};
  std::size_t size = 0;
  std::uint32_t least = 0;
  std::uint32_t code = 0;
  // 80 to BF only continue a character, C0 and C1 could only begin an overlong form, and F5 and
  // above would pass U+10FFFF.
  if (lead >= 0xF5 || lead < 0xC2) return std::nullopt;
  if (lead >= 0xF0) {
    size = 4;
    least = 0x10000;
    code = lead & 0x07U;
  } else if (lead >= 0xE0) {
    size = 3;
    least = 0x800;
    code = lead & 0x0FU;
  } else {
    size = 2;
    least = 0x80;
    code = lead & 0x1FU;
  }
  // A character cut short by the end of the text counts as malformed.
  if (at + size > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < size; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0U) != 0x80U) return std::nullopt;
    code = code << 6 | (next & 0x3FU);
  }
  // The bit patterns alone let through what UTF-8 forbids: E0 80 80 gives 0, below the least of
  // three bytes; F4 90 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Utf8Char{code, size};
}

// Appends to what `out` holds and writes no byte order mark.
void append_in_encoding(std::string& out, std::string_view text, TextEncoding encoding) {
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
    const auto character = next_utf8(text, i);
    // Text that is no UTF-8 is written byte by byte, as it would be read.
    const std::uint32_t code = character ? character->code : static_cast<std::uint8_t>(text[i]);
    // After a malformed byte the step is a single byte, so that a good character right behind it
    // is still read whole.
    i += character ? character->size : 1;
    if (code >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its lower ten 0x200 give
      // DE00.
      put_unit(0xD800 + ((code - 0x10000) >> 10));
      put_unit(0xDC00 + ((code - 0x10000) & 0x3FFU));
    } else {
      put_unit(code);
    }
  }
}

// Needs two readable bytes. They are made unsigned first, or one of 128 and above would spread its
// sign over the whole unit.
std::uint32_t Utf16Decoder::unit_at(const char* at) const {
  const auto first = static_cast<std::uint8_t>(at[0]);
  const auto second = static_cast<std::uint8_t>(at[1]);
  return little_endian_ ? std::uint32_t{second} << 8 | first : std::uint32_t{first} << 8 | second;
}

// No result means that the bytes held don't decide the character yet; once `ended` is true, that
// happens only with no bytes left.
std::optional<TextChar> Utf16Decoder::next(const char* at, std::size_t size, bool ended) const {
  if (size < 2) {
    if (size == 1 && ended) return TextChar{kReplacementCharacter, 1, MessageId::OddByte};
    return std::nullopt;
  }
  const std::uint32_t unit = unit_at(at);
  // A pair is taken whole further down, so a low surrogate met first has no partner.
  if (is_low_surrogate(unit)) return TextChar{kReplacementCharacter, 2, MessageId::UnpairedSurrogate};
  if (!is_high_surrogate(unit)) return TextChar{unit, 2, std::nullopt};
  if (size >= 4) {
    const std::uint32_t next_unit = unit_at(at + 2);
    if (is_low_surrogate(next_unit)) {
      return TextChar{0x10000 + ((unit - 0xD800) << 10) + (next_unit - 0xDC00), 4, std::nullopt};
    }
    // Only the high unit is used up; the unit after it is read by itself in the next call.
    return TextChar{kReplacementCharacter, 2, MessageId::UnpairedSurrogate};
  }
  // Two or three bytes are left here. A third one becomes the odd byte of the next call.
  if (ended) return TextChar{kReplacementCharacter, 2, MessageId::UnpairedSurrogate};
  return std::nullopt;
}

// Goes by a mark first, then by whether the first line reads as UTF-16 of characters U+0001 to
// U+00FF. It gives no answer only while `more_may_follow`, so a caller that passes false always
// gets one.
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
    // A start such as EF BB may still grow into a mark; an empty start fits every mark and waits
    // too.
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
    // One unit outside that range settles it: in "ab" the second byte isn't zero, so big-endian is
    // tried, and the first byte isn't zero either.
    if (start[at + 1 - low] != 0 || value == 0) return kBytes;
    // A line end is proof only with a character before it: 0A 00 at the very start stays Bytes.
    if (value == '\n') return at > 0 ? utf16 : kBytes;
  }
  if (more_may_follow) return std::nullopt;
  return utf16;
}

// Only UTF-16 without a mark is at stake, since detect_encoding() then has nothing but the first
// line to go by. Where the value is not given, or the first line reaches past the sample, the
// answer is the cautious true.
bool could_hide_the_encoding(const TextShape& shape, std::uint64_t file_size, std::optional<std::string_view> value) {
  if (shape.encoding.encoding == TextEncoding::Bytes || shape.encoding.mark_size > 0) return false;
  const bool first_line_judged_whole =
      shape.first_line_end ? *shape.first_line_end < kEncodingSample : file_size <= kEncodingSample;
  return !value || !first_line_judged_whole || holds_a_character_above_u00ff(*value);
}

// Gives the bytes put in `buffer`, 0 at the end of the text, or nothing where reading fails. As 0
// means the end, the buffer must not be empty.
std::optional<std::size_t> TextFormSource::read(std::span<char> buffer) {
  if (!encoding_ && !detect()) return std::nullopt;
  // Bytes go through unfiltered only where no places are kept, since places need every carriage
  // return found.
  passed_over_ = passing_over_ && places_ == nullptr && *encoding_ == TextEncoding::Bytes;
  if (!text_ended_) {
    const auto got = *encoding_ == TextEncoding::Bytes ? pass_bytes(buffer) : decode(buffer);
    if (!got || *got > 0) return got;
  }
  end_text();
  return 0;
}

// Hands on what detect() left in `input_` first, then reads straight into the caller's buffer.
std::optional<std::size_t> TextFormSource::pass_bytes(std::span<char> buffer) {
  while (true) {
    std::size_t got = 0;
    if (held() > 0) {
      got = std::min(held(), buffer.size());
      std::copy_n(input_.data() + input_at_, got, buffer.data());
      input_at_ += got;
    } else if (!raw_ended_) {
      const auto read = raw_.read(buffer);
      if (!read) return std::nullopt;
      got = *read;
    }
    if (got == 0) return 0;
    // A read of nothing but carriage returns gives the reader nothing, and
    // nothing would say the end.
    const std::size_t kept = keep_text(buffer.data(), got);
    // The second test stops the loop from reading past a byte 26 that had no text before it.
    if (kept > 0 || text_ended_) return kept;
  }
}

// Filters `data` in place and gives the size that is left. `file_at_` moves by the raw size,
// whatever is dropped.
std::size_t TextFormSource::keep_text(char* data, std::size_t size) {
  const std::uint64_t file_at = file_at_;
  file_at_ += size;
  // Passed over, the reader makes text of the bytes itself, where it needs
  // to (before_end_of_text(), text_of()), a slice at a time.
  if (passed_over_) return size;
  // One search for both bytes: most reads hold neither.
  const char* const stop = classes::find_stop(data, data + size, classes::Stops::DroppedOrEndOfText);
  const bool held_neither = stop == data + size;
  if (!held_neither) {
    // The search may have stopped at a carriage return, so byte 26 is still looked for from there
    // on.
    if (const void* end = std::memchr(stop, grammar::kEndOfText, static_cast<std::size_t>(data + size - stop))) {
      size = static_cast<std::size_t>(static_cast<const char*>(end) - data);
      text_ended_ = true;
      shape_.end_of_text = file_at + size;
    }
  }
  if (places_ == nullptr) return held_neither ? size : drop_carriage_returns(data, size);
  if (!shape_.first_line_end) {
    if (const auto* line_end = static_cast<const char*>(std::memchr(data, grammar::kLineEnd, size))) {
      shape_.first_line_end = file_at + static_cast<std::uint64_t>(line_end - data);
      // A line end that begins this read may follow a carriage return that closed the last one,
      // which `previous_dropped_` remembers.
      const bool after_cr = line_end > data ? line_end[-1] == grammar::kDropped : previous_dropped_;
      shape_.line_ends = after_cr ? LineEnds::CrLf : LineEnds::Lf;
    } else if (size > 0) {
      previous_dropped_ = data[size - 1] == grammar::kDropped;
    }
  }
  // Each run between carriage returns is placed where it stands.
  std::size_t kept = 0;
  for (std::size_t at = 0; at < size;) {
    const auto* cr = static_cast<const char*>(std::memchr(data + at, grammar::kDropped, size - at));
    const std::size_t run_end = cr != nullptr ? static_cast<std::size_t>(cr - data) : size;
    if (run_end > at) {
      // One text byte for each raw byte: "ab\r\ncd" at offset 0 adds a run of 2 at 0 and one of 3
      // at 3.
      places_->add(file_at + at, 1, 1, run_end - at);
      std::memmove(data + kept, data + at, run_end - at);
      kept += run_end - at;
    }
    at = run_end + 1;
  }
  // A read that keeps nothing leaves the last kept byte as it was.
  if (kept > 0) {
    kept_any_ = true;
    last_kept_line_end_ = data[kept - 1] == grammar::kLineEnd;
  }
  return kept;
}

std::size_t TextFormSource::drop_carriage_returns(char* data, std::size_t size) {
  char* const cr = static_cast<char*>(std::memchr(data, grammar::kDropped, size));
  return cr == nullptr ? size : static_cast<std::size_t>(std::remove(cr, data + size, grammar::kDropped) - data);
}

// Ends the text for read() as well: its next call gives 0.
std::size_t TextFormSource::before_end_of_text(const char* data, std::size_t size) {
  if (!passed_over_) return size;
  const void* end = std::memchr(data, grammar::kEndOfText, size);
  if (end == nullptr) return size;
  text_ended_ = true;
  return static_cast<std::size_t>(static_cast<const char*>(end) - data);
}

// The cut comes before the dropping, so bytes behind byte 26 are never moved.
std::size_t TextFormSource::text_of(char* data, std::size_t size) {
  if (!passed_over_) return size;
  if (classes::find_stop(data, data + size, classes::Stops::DroppedOrEndOfText) == data + size) return size;
  return drop_carriage_returns(data, before_end_of_text(data, size));
}

// May run again on later reads; `text_ended_` keeps the first offset. The two kept flags are set
// only where places are kept, and a text with nothing kept counts as ending in a line end.
void TextFormSource::end_text() {
  if (!text_ended_) shape_.end_of_text = file_at_;
  text_ended_ = true;
  shape_.ends_in_line_end = !kept_any_ || last_kept_line_end_;
}

bool TextFormSource::detect() {
  // A text of up to kRawChunk bytes is read in one go, whose first bytes
  // tell the encoding, rather than in two reads: a batch reads thousands.
  const std::optional<std::uint64_t> expected = raw_.expected_size();
  if (expected && *expected > kEncodingSample && *expected <= kRawChunk) {
    if (!read_raw(static_cast<std::size_t>(*expected))) return false;
  }
  std::optional<DetectedEncoding> found;
  // Ends at the latest when the sample is full or the file is over, as detect_encoding() must then
  // answer.
  while (!(found = detect_encoding(std::string_view(input_).substr(0, kEncodingSample),
                                   !raw_ended_ && input_.size() < kEncodingSample))) {
    // Reached only with less than the sample held, so the difference is above zero.
    if (!read_raw(kEncodingSample - input_.size())) return false;
  }
  encoding_ = found->encoding;
  if (*encoding_ != TextEncoding::Bytes) utf16_.emplace(*encoding_);
  // The mark is skipped as text but counted in file offsets.
  input_at_ = found->mark_size;
  file_at_ = found->mark_size;
  shape_.encoding = *found;
  if (places_ != nullptr) places_->begin_at(file_at_);
  return true;
}

// Drops the bytes already used, then appends up to `most`, which must not be 0, as an empty read
// is taken for the end of the file.
bool TextFormSource::read_raw(std::size_t most) {
  input_.erase(0, input_at_);
  input_at_ = 0;
  const std::size_t size = input_.size();
  input_.resize(size + most);
  const auto got = raw_.read(std::span<char>(input_).subspan(size));
  input_.resize(size + got.value_or(0));
  if (!got) return false;
  if (*got == 0) raw_ended_ = true;
  return true;
}

std::optional<std::size_t> TextFormSource::decode(std::span<char> buffer) {
  std::size_t out = 0;
  while (out < buffer.size()) {
    // A character that doesn't fit waits in `encoded_`: of three bytes with room for one, two open
    // the next call.
    if (encoded_at_ < encoded_size_) {
      buffer[out++] = encoded_[encoded_at_++];
      continue;
    }
    std::optional<TextChar> next = utf16_->next(input_.data() + input_at_, held(), raw_ended_);
    if (!next) {
      if (raw_ended_) break;  // nothing is held
      if (!read_raw(kRawChunk)) return std::nullopt;
      continue;
    }
    if (next->code == static_cast<std::uint8_t>(grammar::kEndOfText)) {
      shape_.end_of_text = file_at_;
      text_ended_ = true;
      break;
    }
    if (next->problem) {
      // The lines before this one go to the reader first, so that their
      // messages come before this one.
      if (out > 0) break;
      messages_.add(*next->problem, {line_}, line_);
    }
    const std::uint64_t file_at = file_at_;
    input_at_ += next->raw_size;
    file_at_ += next->raw_size;
    const bool dropped = next->code == static_cast<std::uint8_t>(grammar::kDropped);
    if (next->code == static_cast<std::uint8_t>(grammar::kLineEnd)) ++line_;
    if (places_ != nullptr) {
      if (next->code == static_cast<std::uint8_t>(grammar::kLineEnd) && !shape_.first_line_end) {
        shape_.first_line_end = file_at;
        shape_.line_ends = previous_dropped_ ? LineEnds::CrLf : LineEnds::Lf;
      }
      // Set for every character, so that it tells of the unit right before a line end.
      previous_dropped_ = dropped;
    }
    if (dropped) continue;
    encoded_size_ = encode_utf8(next->code, encoded_);
    encoded_at_ = 0;
    if (places_ != nullptr) {
      if (next->problem == MessageId::OddByte) shape_.half_unit = file_at;
      places_->add(file_at, static_cast<std::uint8_t>(encoded_size_), next->raw_size, 1);
      kept_any_ = true;
      last_kept_line_end_ = next->code == static_cast<std::uint8_t>(grammar::kLineEnd);
    }
  }
  return out;
}

}  // namespace sysconv
