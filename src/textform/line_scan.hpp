// What the reader keeps of a line it cannot hold: a line longer than the
// reader's window is fed to a scan piece by piece and passed over, keeping
// only what its reading needs. Its key and value keep their first
// kKeptBytes and their lengths; numbers, a row key's number among them, are
// read as their digits stream by; a list keeps its tokens up to a row's
// entries and whether more follow. Memory stays the same whatever the line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textform/codec.hpp"
#include "textform/grammar.hpp"
#include "textform/kept_text.hpp"
#include "textform/key_index.hpp"
#include "textform/number.hpp"
#include "textform/settings.hpp"

namespace sysconv {

static_assert(kKeptBytes > key_index::kLongestSpelling, "a key the index may hold is kept whole");

// A value, from its first character (no white space) on, fed in pieces of
// its line: what a check sees of a value, whatever the line's length.
class ValueScan {
 public:
  // For a value whose tokens fill `columns` entries of a list; 0 for a
  // value that is no list. Without `whole`, the scan ends once it has the
  // value's start and its number: what a conversion's apply() takes of a
  // value that reads_whole_value() says it needs only the start of. The
  // length it then gives is not the value's.
  void begin(std::size_t columns, bool whole);
  // The next bytes of the line, none of them a line end, carriage return or
  // zero byte. False once a ";" has ended the value: the rest of the line
  // is no part of it.
  bool feed(const char* at, const char* end);
  // The value as its bytes so far make it; it points into this scan.
  const ValueSeen& seen();

 private:
  struct Token {
    std::uint64_t begin = 0;    // in the value
    std::uint64_t length = 0;   // so far
    std::uint64_t trimmed = 0;  // through its last byte that is no white space
    std::array<char, kKeptBytes> start;
    NumberScan number;
  };
  bool takes_each_byte() const { return !number_.done() || tokens_open_; }
  // A byte of the value at `offset` in it.
  void take(char c, std::uint64_t offset);
  void take_for_tokens(char c, std::uint64_t offset);

  grammar::ValueEnd end_;
  std::array<char, kKeptBytes> start_;
  NumberScan number_;
  std::size_t columns_ = 0;
  bool whole_ = true;
  // Those begun, up to one past the columns: of that one, only where it
  // begins counts, to tell whether it is more than trailing white space.
  std::array<Token, kMostListEntries + 1> tokens_;
  std::size_t tokens_begun_ = 0;
  bool tokens_open_ = false;  // whether a token may still begin or grow
  bool in_token_ = false;
  std::array<TokenSeen, kMostListEntries> tokens_seen_;
  ValueSeen seen_;
};

// What `scan` makes of a value given whole (a command line's, an
// editor's), as a check sees it in a line of the setting; it points into
// the scan.
inline const ValueSeen& scan_whole(ValueScan& scan, const Setting& setting, std::string_view value) {
  scan.begin(list_columns(setting), true);
  scan.feed(value.data(), value.data() + value.size());
  return scan.seen();
}

// A whole line, fed in pieces from its first byte on: what the reader keeps
// of a line longer than its window.
class LongLine {
 public:
  // For a check, which judges every value whole; otherwise the scan keeps
  // of a value only what the conversion's apply() takes.
  void begin(bool for_check);
  // The next bytes of the line, none of them a line end, carriage return or
  // zero byte.
  void feed(const char* at, const char* end);
  // The line ends here: at its "\n", its first zero byte or the text's end.
  void end();
  // False once the rest of the line changes nothing.
  bool wants_bytes() const { return !passed_; }

  // After end().
  grammar::LineKind kind() const { return split_.parts().kind; }
  const grammar::LineParts& parts() const { return split_.parts(); }
  KeptText content() const { return kept(content_length_); }
  KeptText key() const { return kept(split_.parts().key_end - split_.parts().content_begin); }
  LookupResult found() const { return found_; }
  const KeyMatch& match() const { return match_; }
  const ValueSeen& value() { return value_.seen(); }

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
