// What the reader keeps of a line it cannot hold: a line longer than the
// reader's window is fed to a scan piece by piece and passed over, keeping
// only what its reading needs. Its key keeps its first kKeptBytes and its
// length, a row key's number is read as its digits stream by, and its value
// as a codec reads it (settings/value_scan.hpp). Memory stays the same
// whatever the line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/codec.hpp"
#include "settings/value_scan.hpp"
#include "syntax/grammar.hpp"
#include "syntax/kept_text.hpp"
#include "settings/key_index.hpp"
#include "syntax/number.hpp"
#include "settings/settings.hpp"

namespace sysconv {

static_assert(kKeptBytes > key_index::kLongestSpelling, "a key the index may hold is kept whole");

// A whole line, fed in pieces from its first byte on: what the reader keeps
// of a line longer than its window.
class LongLine {
 public:
  // For a check, which judges every value whole; otherwise the scan keeps
  // of a value only what the conversion's apply() takes.
  void begin(bool for_check);
  // The next bytes of the line, none of them a line end, carriage return or
  // zero byte, nor a ";" where `holds_no_comment_mark`.
  void feed(const char* at, const char* end, bool holds_no_comment_mark = false);
  // The line ends here: at its "\n", its first zero byte or the text's end.
  void end();
  // False once the rest of the line changes nothing.
  bool wants_bytes() const { return !passed_; }
  // Whether of its bytes it looks for nothing but a ";" in its value: the
  // search of its stops may find that too (ValueScan::seeks_only_its_end).
  bool seeks_only_a_comment() const { return !passed_ && split_.at_value() && value_.seeks_only_its_end(); }

  // After end().
  grammar::LineKind kind() const { return split_.parts().kind; }
  const grammar::LineParts& parts() const { return split_.parts(); }
  KeptText content() const { return kept(content_length_); }
  KeptText key() const { return kept(split_.parts().key_end - split_.parts().content_begin); }
  LookupResult found() const { return found_; }
  const KeyMatch& match() const { return match_; }
  const ValueSeen& value() { return value_.seen(); }
  // As far as the line is fed: the value's length and the ";" after it,
  // from the value's first byte (a Valued line, scanned for a check).
  std::uint64_t value_length() const { return value_.length(); }
  std::optional<std::uint64_t> value_comment() const { return value_.comment(); }

 private:
  void take_key(const char* at, const char* end);
  void take_row_number(const char* at, const char* end);
  void look_up_key();
  KeptText kept(std::uint64_t length) const {
    return {{content_start_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(length, kKeptBytes))}, length};
  }

  grammar::LineSplitter split_;
  bool passed_ = false;
  bool for_check_ = false;
  // The content runs from the first character that is no white space: the
  // key and, where no "=" follows, the rest of the line.
  std::uint64_t content_length_ = 0;
  std::array<char, kKeptBytes> content_start_;
  // Where the key is longer than is kept, the row key it begins with, if
  // any, and the number the rest of the key reads as.
  const Setting* row_setting_ = nullptr;
  NumberScan row_number_;
  LookupResult found_ = LookupResult::Unknown;
  KeyMatch match_{};
  ValueScan value_;
};

}  // namespace sysconv
