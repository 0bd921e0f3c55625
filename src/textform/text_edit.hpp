// Changing settings in a text form where they stand, as --set does: the
// last line that sets a row gets the new value, with its blanks and comment
// kept; a row that no line sets gets a line KEY=VALUE at the end of the
// text; every other byte stays, in the file's own encoding and line ends.
// Two passes over the file, so that memory does not grow with it: the first
// reads it as a conversion does and plans the edit, the second streams the
// edited bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "textform/document.hpp"
#include "textform/encoding.hpp"
#include "textform/fleet.hpp"

namespace sysconv {

// What the first pass learned: which lines change, what is added where,
// how the file writes text, and how to know the file again.
struct TextEditPlan {
  struct LineEdit {
    std::uint64_t line;      // from 1, as the reader counts lines
    std::size_t value_size;  // the bytes of the value it holds, as the reader reads them
    std::string value;       // the new value, in UTF-8
  };

  DetectedEncoding encoding{TextEncoding::Bytes, 0};
  LineEnds line_ends = LineEnds::Lf;
  std::vector<LineEdit> edits;           // in the order of their lines
  std::vector<std::string> added_lines;  // "KEY=VALUE" in UTF-8, without line ends
  std::uint64_t insert_at = 0;           // the byte where added lines go: the end of the text
  bool line_end_first = false;           // the text before insert_at does not end in a line end
  bool whole_last_unit = false;          // UTF-16 cut in half a character: its last byte becomes U+FFFD
  std::uint64_t size = 0;                // the file's bytes, and a hash of them
  std::uint64_t hash = 0;
  Record result;  // what the edited text holds, compiled
};

// The first pass: reads the text form in `source` (messages about its lines
// go to `messages`, with the completion's warnings about the edited text)
// and plans the assignments, which check_assignments() has accepted.
//
// A line counts as setting a row exactly when the reader applies it to that
// row: a comment, a line after a byte 26, a line with no value or a row
// that does not exist do not. The last such line is edited, unless the
// edited text would then compile to other settings than the text with the
// line KEY=VALUE appended: a list line that sets fewer entries than the
// line it replaces, a NO_AGE line read before SYSTEM_MODE=1, or a
// SYSTEM_MODE line that NO_AGE lines after it depend on. Such an
// assignment is appended instead, so the edited text always compiles to
// what appending the assignments in order gives (`result`). So is one
// whose line is the first of UTF-16 without a mark, which tells the
// encoding, where the value holds a character above U+00FF.
//
// Added lines use the key as the canonical text spells it, the file's line
// end (that of its first line; `without_line_ends` for a file that has
// none) and its encoding (UTF-8 with or without its mark, UTF-16 LE or BE
// with or without its mark). They go before the byte 26 that ends a text;
// a text whose last line has no line end gets one first. UTF-16 cut in half
// a character has that last byte written as the U+FFFD it reads as, so
// that the lines after it read as they should.
//
// nullopt, told in `messages`, where the source cannot be read or changed
// while it was read ("Could not read source file", naming it `name`), and
// where a line is to be added to a text that is one line of UTF-16 without
// a mark ending in half a character (CannotAddLine): that line tells the
// encoding, so neither U+FFFD nor a line after half a character can be
// written without the file reading otherwise; and where a line is to be
// added to a text read as bytes whose text ends in its first line, which,
// ended there, would read as UTF-16 (CannotEndFirstLine).
std::optional<TextEditPlan> plan_text_edit(ByteSource& source, std::string_view name,
                                           std::span<const Assignment> assignments, LineEnds without_line_ends,
                                           MessageSink& messages);

// The second pass: streams the edited text to `destination` from `source`,
// which must hold the same bytes as in the first pass. False, with "Could
// not read source file" in `messages`, where it cannot be read or does not
// hold those bytes; what was written is then of no use.
bool write_text_edit(ByteSource& source, std::string_view name, const TextEditPlan& plan, ByteSink& destination,
                     MessageSink& messages);

// Both passes over a text in memory, named `name` in `messages`.
std::optional<std::string> edit_text_form(std::string_view text, std::span<const Assignment> assignments,
                                          LineEnds without_line_ends, MessageSink& messages,
                                          std::string_view name = kDefaultSource);
// The same, its messages ignored.
std::optional<std::string> edit_text_form(std::string_view text, std::span<const Assignment> assignments,
                                          LineEnds without_line_ends = LineEnds::Lf);

}  // namespace sysconv
