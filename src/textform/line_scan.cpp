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

// How many bytes of [at, end) run through the last one that is no white
// space; 0 where all are.
std::size_t through_last_character(const char* at, const char* end) {
  const char* last = end;
  while (last != at && is_space(last[-1])) --last;
  return static_cast<std::size_t>(last - at);
}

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
  length_ = 0;
  trimmed_ = 0;
  number_ = NumberScan();
  columns_ = columns;
  tokens_begun_ = 0;
  tokens_open_ = columns > 0;
  in_token_ = false;
  ended_ = false;
}

bool ValueScan::feed(const char* at, const char* end) {
  if (ended_) return false;
  for (; at != end && takes_each_byte(); ++at) {
    if (*at == ';') {
      ended_ = true;
      return false;
    }
    take(*at);
  }
  if (at == end) return true;
  // Only the value's length and its start are left to take, or only the
  // start.
  if (!whole_ && length_ >= kKeptBytes) {
    ended_ = true;
    return false;
  }
  const auto left = static_cast<std::size_t>(end - at);
  const std::size_t most = whole_ ? left : std::min(left, kKeptBytes - static_cast<std::size_t>(length_));
  const auto* semicolon = static_cast<const char*>(std::memchr(at, ';', most));
  const char* const stop = semicolon != nullptr ? semicolon : at + most;
  keep(start_, length_, at, stop);
  const std::size_t through = through_last_character(at, stop);
  if (through > 0) trimmed_ = length_ + through;
  length_ += static_cast<std::uint64_t>(stop - at);
  ended_ = semicolon != nullptr || (!whole_ && length_ >= kKeptBytes);
  return !ended_;
}

void ValueScan::take(char c) {
  if (length_ < kKeptBytes) start_[static_cast<std::size_t>(length_)] = c;
  ++length_;
  if (!is_space(c)) trimmed_ = length_;
  if (!number_.done()) number_.feed(c);
  if (tokens_open_) take_for_tokens(c);
}

void ValueScan::take_for_tokens(char c) {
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
  token.begin = length_ - 1;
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
  seen_.text = kept(start_, trimmed_);
  seen_.number = number_.seen(trimmed_);
  std::size_t count = 0;
  for (; count < std::min(tokens_begun_, columns_) && tokens_[count].begin < trimmed_; ++count) {
    const Token& token = tokens_[count];
    const std::uint64_t length = std::min(token.length, trimmed_ - token.begin);
    tokens_seen_[count] = {kept(token.start, length), token.number.seen(token.trimmed)};
  }
  seen_.tokens = std::span(tokens_seen_).first(count);
  seen_.more_tokens = tokens_begun_ > columns_ && tokens_[columns_].begin < trimmed_;
  return seen_;
}

ValueSeen value_seen_in_place(std::string_view text, std::size_t columns,
                              std::array<TokenSeen, kMostListEntries>& tokens) {
  const auto number_of = [](std::string_view digits, std::uint64_t trimmed) {
    NumberScan number;
    for (std::size_t i = 0; i < digits.size() && !number.done(); ++i) number.feed(digits[i]);
    return number.seen(trimmed);
  };
  const auto kept = [](std::string_view part, std::size_t length) {
    return KeptText(part.substr(0, std::min(length, kKeptBytes)), length);
  };
  const std::size_t trimmed = through_last_character(text.data(), text.data() + text.size());
  ValueSeen seen;
  seen.text = kept(text, trimmed);
  seen.number = number_of(text, trimmed);
  std::size_t count = 0;
  // A token is a run up to the next separator; one that begins after the
  // value's last character is none.
  for (std::size_t at = 0; columns > 0;) {
    while (at < trimmed && is_list_separator(text[at])) ++at;
    if (at >= trimmed) break;
    if (count == columns) {
      seen.more_tokens = true;
      break;
    }
    const std::size_t begin = at;
    // Most tokens are a few digits, maybe after a sign, up to a separator:
    // read in one pass, since a conversion's check reads every list so.
    std::size_t digits = at + (text[at] == '-' || text[at] == '+' ? 1 : 0);
    std::uint32_t wrapped = 0;
    std::int64_t magnitude = 0;
    const std::size_t most_digits = std::min(text.size(), digits + 18);  // cannot overflow
    const std::size_t first_digit = digits;
    for (; digits < most_digits && is_digit(text[digits]); ++digits) {
      const auto digit = static_cast<std::uint32_t>(text[digits] - '0');
      wrapped = wrapped * 10U + digit;
      magnitude = magnitude * 10 + digit;
    }
    if (digits > first_digit && (digits == text.size() || is_list_separator(text[digits]))) {
      const bool negative = text[at] == '-';
      NumberSeen number;
      number.wrapped = negative ? 0U - wrapped : wrapped;
      number.exact = {true, negative ? -magnitude : magnitude};
      at = digits;
      tokens[count++] = {kept(text.substr(begin, at - begin), at - begin), number};
      continue;
    }
    while (at < text.size() && !is_list_separator(text[at])) ++at;
    const std::string_view token = text.substr(begin, at - begin);
    tokens[count++] = {kept(token, std::min(token.size(), trimmed - begin)),
                       number_of(token, through_last_character(token.data(), token.data() + token.size()))};
  }
  seen.tokens = std::span<const TokenSeen>(tokens).first(count);
  return seen;
}

void LongLine::begin(bool for_check) {
  for_check_ = for_check;
  phase_ = Phase::Lead;
  kind_ = Kind::Empty;
  content_length_ = 0;
  key_length_ = 0;
  row_setting_ = nullptr;
  row_number_ = NumberScan();
  found_ = LookupResult::Unknown;
  match_ = {};
}

void LongLine::feed(const char* at, const char* end) {
  while (at != end) {
    switch (phase_) {
      case Phase::Lead:
        while (at != end && is_space(*at)) ++at;
        if (at == end) return;
        if (*at == ';') {
          phase_ = Phase::Passed;
          return;
        }
        phase_ = Phase::Key;
        kind_ = Kind::NoEquals;
        break;
      case Phase::Key: {
        const auto* equals = static_cast<const char*>(std::memchr(at, '=', static_cast<std::size_t>(end - at)));
        take_key(at, equals != nullptr ? equals : end);
        if (equals == nullptr) return;
        at = equals + 1;
        phase_ = Phase::ValueLead;
        kind_ = Kind::NoValue;
        break;
      }
      case Phase::ValueLead:
        while (at != end && is_space(*at)) ++at;
        if (at == end) return;
        if (*at == ';') {
          phase_ = Phase::Passed;
          return;
        }
        kind_ = Kind::Valued;
        look_up_key();
        break;
      case Phase::Value:
        if (!value_.feed(at, end)) phase_ = Phase::Passed;
        return;
      case Phase::Passed: return;
    }
  }
}

void LongLine::end() { phase_ = Phase::Passed; }

void LongLine::take_key(const char* at, const char* end) {
  const std::uint64_t before = content_length_;
  keep(content_start_, before, at, end);
  const auto size = static_cast<std::uint64_t>(end - at);
  content_length_ += size;
  const std::size_t through = through_last_character(at, end);
  if (through > 0) key_length_ = before + through;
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
    phase_ = Phase::Passed;
    return;
  }
  const Setting& setting = *match_.setting;
  value_.begin(std::holds_alternative<codec::List>(setting.codec) ? info(setting.field).columns : 0,
               for_check_ || reads_whole_value(setting));
  phase_ = Phase::Value;
}

}  // namespace sysconv
