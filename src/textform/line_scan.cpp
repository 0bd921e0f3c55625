// The scans of a line fed in pieces: each byte is looked at one at a time
// only while a number or a list's token may still take it; past that a
// piece is searched for the ";" or "=" that ends its part of the line and
// for its last byte that is no white space, and otherwise passed over.
#include "textform/line_scan.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "textform/ascii.hpp"

namespace sysconv {
namespace {

constexpr bool is_list_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

using grammar::through_last_character;

// Appends [at, end) to a kept start of `length` bytes so far, as far as it
// has room.
void keep(std::array<char, kKeptBytes>& start, std::uint64_t length, const char* at, const char* end) {
  if (length >= kKeptBytes) return;
  const std::size_t room = kKeptBytes - static_cast<std::size_t>(length);
  std::memcpy(start.data() + length, at, std::min(room, static_cast<std::size_t>(end - at)));
}

}  // namespace

void ValueScan::begin(std::size_t columns, bool whole) {
  whole_ = whole;
  end_ = grammar::ValueEnd();
  number_ = NumberScan();
  columns_ = columns;
  tokens_begun_ = 0;
  tokens_open_ = columns > 0;
  in_token_ = false;
}

bool ValueScan::feed(const char* at, const char* end) {
  while (at != end && !end_.ended()) {
    // Where only the value's start is still wanted, no more than that is
    // looked at.
    const bool start_only = !whole_ && !takes_each_byte();
    if (start_only && end_.fed() >= kKeptBytes) return false;
    const char* const limit =
        start_only ? at + std::min<std::size_t>(static_cast<std::size_t>(end - at), kKeptBytes - end_.fed()) : end;
    const std::uint64_t before = end_.fed();
    const std::size_t taken = end_.feed(at, limit);
    keep(start_, before, at, at + taken);
    for (const char* c = at; c != at + taken && takes_each_byte(); ++c) take(*c, before + static_cast<std::uint64_t>(c - at));
    if (taken < static_cast<std::size_t>(limit - at)) return false;  // a ";" ended it
    at = limit;
  }
  return !end_.ended();
}

void ValueScan::take(char c, std::uint64_t offset) {
  if (!number_.done()) number_.feed(c);
  if (tokens_open_) take_for_tokens(c, offset);
}

void ValueScan::take_for_tokens(char c, std::uint64_t offset) {
  if (in_token_) {
    if (is_list_separator(c)) {
      in_token_ = false;
      return;
    }
    Token& token = tokens_[tokens_begun_ - 1];
    if (token.length < kKeptBytes) token.start[static_cast<std::size_t>(token.length)] = c;
    ++token.length;
    if (!is_space(c)) token.trimmed = token.length;
    if (!token.number.done()) token.number.feed(c);
    return;
  }
  if (is_list_separator(c)) return;
  Token& token = tokens_[tokens_begun_++];
  token.begin = offset;
  if (tokens_begun_ > columns_) {
    tokens_open_ = false;
    return;
  }
  in_token_ = true;
  token.start[0] = c;
  token.length = 1;
  token.trimmed = is_space(c) ? 0 : 1;
  token.number = NumberScan();
  token.number.feed(c);
}

// The value's text ends at its last byte that is no white space, and so
// does its last token: a token that begins after it is no token.
const ValueSeen& ValueScan::seen() {
  const auto kept = [](const std::array<char, kKeptBytes>& start, std::uint64_t length) {
    return KeptText({start.data(), static_cast<std::size_t>(std::min<std::uint64_t>(length, kKeptBytes))}, length);
  };
  const std::uint64_t trimmed = end_.length();
  seen_.text = kept(start_, trimmed);
  seen_.number = number_.seen(trimmed);
  std::size_t count = 0;
  for (; count < std::min(tokens_begun_, columns_) && tokens_[count].begin < trimmed; ++count) {
    const Token& token = tokens_[count];
    const std::uint64_t length = std::min(token.length, trimmed - token.begin);
    tokens_seen_[count] = {kept(token.start, length), token.number.seen(token.trimmed)};
  }
  seen_.tokens = std::span(tokens_seen_).first(count);
  seen_.more_tokens = tokens_begun_ > columns_ && tokens_[columns_].begin < trimmed;
  return seen_;
}

void LongLine::begin(bool for_check) {
  for_check_ = for_check;
  passed_ = false;
  split_ = grammar::LineSplitter();
  content_length_ = 0;
  row_setting_ = nullptr;
  row_number_ = NumberScan();
  found_ = LookupResult::Unknown;
  match_ = {};
}

void LongLine::feed(const char* at, const char* end) {
  if (passed_) return;
  if (split_.at_value()) {
    if (!value_.feed(at, end)) passed_ = true;
    return;
  }
  // The key's bytes among those the grammar takes are kept, as far as
  // there is room, for its lookup and its messages.
  const std::uint64_t first = split_.fed();
  const std::size_t taken = split_.feed(at, end);
  const grammar::LineParts& parts = split_.parts();
  if (parts.kind != grammar::LineKind::Empty) {
    const std::uint64_t from = std::max(first, parts.content_begin);
    const std::uint64_t to = parts.kind == grammar::LineKind::NoEquals ? first + taken : std::max(from, parts.equals);
    if (from < to) take_key(at + (from - first), at + (to - first));
  }
  if (split_.at_value()) {
    look_up_key();
    if (!passed_) feed(at + taken, end);
  } else if (split_.done()) {
    passed_ = true;
  }
}

void LongLine::end() { passed_ = true; }

void LongLine::take_key(const char* at, const char* end) {
  const std::uint64_t before = content_length_;
  keep(content_start_, before, at, end);
  const auto size = static_cast<std::uint64_t>(end - at);
  content_length_ += size;
  if (before >= kKeptBytes) {
    take_row_number(at, end);
  } else if (content_length_ >= kKeptBytes) {
    // The key is longer than is kept: only a row key can take it, so the
    // rest of it is read as that row key's number.
    row_setting_ = row_setting_of({content_start_.data(), kKeptBytes});
    if (row_setting_ != nullptr) {
      take_row_number(content_start_.data() + row_setting_->key.size(), content_start_.data() + kKeptBytes);
      take_row_number(at + (kKeptBytes - before), end);
    }
  }
}

void LongLine::take_row_number(const char* at, const char* end) {
  if (row_setting_ == nullptr || row_setting_->row_key != RowKey::Number) return;
  for (; at != end && !row_number_.done(); ++at) row_number_.feed(*at);
}

void LongLine::look_up_key() {
  const KeptText key = this->key();
  if (key.whole()) {
    found_ = find_key(key.start, match_);
  } else if (row_setting_ != nullptr) {
    found_ = find_long_row_key(*row_setting_, key.start, static_cast<std::int32_t>(row_number_.seen(0).wrapped),
                               match_);
  } else {
    found_ = LookupResult::Unknown;
  }
  // A line of no row is dropped, and only a check looks at its value.
  if (found_ == LookupResult::Unknown || (found_ == LookupResult::NoSuchRow && !for_check_)) {
    passed_ = true;
    return;
  }
  const Setting& setting = *match_.setting;
  value_.begin(list_columns(setting), for_check_ || reads_whole_value(setting));
}

}  // namespace sysconv
