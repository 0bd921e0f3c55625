// A value's syntax, fed in pieces: each byte is looked at one at a time
// only while a number or a list's token may still take it; past that a
// piece is searched for the ";" that ends the value and for its last byte
// that is no white space, and otherwise passed over.
#include "settings/value_scan.hpp"

#include <algorithm>
#include <cstring>

#include "syntax/ascii.hpp"

namespace sysconv {
namespace {

constexpr bool is_list_separator(char c) { return codec::List::is_separator(c); }

using grammar::through_last_character;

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

bool ValueScan::feed(const char* at, const char* end, bool holds_no_comment_mark) {
  while (at != end && !end_.ended()) {
    // Where only the value's start is still wanted, no more than that is
    // looked at.
    const bool start_only = !whole_ && !takes_each_byte();
    if (start_only && end_.fed() >= kKeptBytes) return false;
    const char* const limit =
        start_only ? at + std::min<std::size_t>(static_cast<std::size_t>(end - at), kKeptBytes - end_.fed()) : end;
    const std::uint64_t before = end_.fed();
    const std::size_t taken = end_.feed(at, limit, holds_no_comment_mark);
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

}  // namespace sysconv
