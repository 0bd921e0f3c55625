// The scans of a line fed in pieces: each byte is looked at one at a time
// only while a number or a list's token may still take it; past that a
// piece is searched for the ";" or "=" that ends its part of the line and
// for its last byte that is no white space, and otherwise passed over.
#include "text/long_line.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "syntax/ascii.hpp"

namespace sysconv {
namespace {

using grammar::through_last_character;

}  // namespace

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

void LongLine::feed(const char* at, const char* end, bool holds_no_comment_mark) {
  if (passed_) return;
  if (split_.at_value()) {
    if (!value_.feed(at, end, holds_no_comment_mark)) passed_ = true;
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
