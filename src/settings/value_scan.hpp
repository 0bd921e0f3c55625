// A value's syntax as a codec reads it, whatever the length of its line:
// fed in pieces, its text kept as its first kKeptBytes and its length, its
// number read as its digits stream by, and a list's tokens up to a row's
// entries and whether more follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/codec.hpp"
#include "settings/settings.hpp"
#include "syntax/grammar.hpp"
#include "syntax/kept_text.hpp"
#include "syntax/number.hpp"

namespace sysconv {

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
  // zero byte, nor a ";" where `holds_no_comment_mark`. False once a ";"
  // has ended the value: the rest of the line is no part of it.
  bool feed(const char* at, const char* end, bool holds_no_comment_mark = false);
  // Whether it looks at its bytes for nothing but the ";" that ends the
  // value (and its last byte that is no white space): a search that finds
  // the ";" among the line's stops then spares it a search of its own.
  bool seeks_only_its_end() const { return whole_ && !takes_each_byte() && !end_.ended(); }
  // The value as its bytes so far make it; it points into this scan.
  const ValueSeen& seen();
  // Its bytes so far, through the last that is no white space: its
  // length, where the scan is whole.
  std::uint64_t length() const { return end_.length(); }
  // Where the ";" after it stands, from its first byte, once one is fed.
  std::optional<std::uint64_t> comment() const { return end_.ended() ? std::optional(end_.fed()) : std::nullopt; }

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

}  // namespace sysconv
