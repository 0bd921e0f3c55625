// Reads a text form into the record: one pass over the lines, each applied
// as it comes, then the completion pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "settings/codec.hpp"
#include "settings/settings.hpp"
#include "syntax/encoding.hpp"
#include "syntax/file_places.hpp"
#include "syntax/kept_text.hpp"

namespace sysconv {

// Where a line's parts stand in its file, in the file's own bytes whatever
// its encoding: what an edit copies around.
struct LinePlaces {
  std::uint64_t start = 0;  // its first byte, just after the line end before it
  FileSpan key;
  FileSpan value;  // for a line without a value, empty just after its "="
  std::optional<std::uint64_t> comment;  // the ";" of its comment, where it has one
  // Its "\n" with the carriage returns before it; for a last line without
  // one, what follows its last character up to the text's end.
  FileSpan line_end;

  FileSpan whole() const { return {start, line_end.end}; }
};

// Where the parts of a line an observer is told of stand in the file,
// asked while it is told of the line: placed only for the lines it keeps.
class LinePlacing {
 public:
  virtual LinePlaces places() const = 0;

 protected:
  ~LinePlacing() = default;
};

// NoSetting: read to its end like Complete, but no line had a known key.
enum class ReadOutcome : std::uint8_t { Complete, NoSetting, SourceError };

// A line whose key names a setting, as the reader has just read it.
struct SettingLine {
  const Setting& setting;
  std::optional<std::size_t> row;  // empty where the key names no row: the line is dropped
  KeptText key;
  const LinePlacing* placing;  // for an observer that wants_places(), else null
  // The value, as the reader holds it: whole in its buffer, or as its scan
  // of a line longer than the buffer kept it; the other is empty.
  std::optional<ValueInPlace> in_place;
  const ValueSeen* scanned;
  // Whether the codec read it in place and stored exactly what it says, so
  // that no finding can concern its value.
  bool exact;
  // The first line that set the row, where an earlier line did (changed
  // it, or took its value though the row held it already); else 0.
  std::uint64_t first_line;
  // Whether it stores other bytes than the earlier lines left in the row,
  // whose value is then lost.
  bool overrides;
  std::span<const std::uint8_t> row_before;  // the row's bytes before the line (with a row)
  const Record& record;                      // as the line left it

  // Its value's bytes, as the grammar ends it.
  std::uint64_t value_length() const {
    return in_place ? in_place->text().size() : scanned->text.length;
  }
};

// What a check of a text form, or the plan of an edit, learns from the
// reader as it goes: the line numbers, and each line whose key names a
// setting.
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // Whether it is told of every line. One that is not, as a check, hears
  // only of the lines that may say more than the values they store: a line
  // the reader says something of, a value not stored exactly as it
  // stands, a row set again with other bytes, a key of a row that does not
  // exist; so the ordinary lines of a large text cost it nothing.
  virtual bool told_every_line() const { return true; }
  // Before the reader reports anything about the line.
  virtual void line_begins(std::uint64_t line) = 0;
  // Before the value of a line whose key names the setting is applied: what
  // its reading says (an unknown colour) concerns that setting.
  virtual void setting_named(const Setting&) {}
  // Once its value is applied. Whatever the line's length, its key and its
  // value are as the reader keeps them.
  virtual void setting_line(const SettingLine& line) = 0;
  // A line of a key with nothing after its "=" but white space or a
  // comment; its placing for an observer that wants_places(), else null.
  virtual void valueless_line(const KeptText& /*key*/, const LinePlacing* /*placing*/) {}
  // Whether it is told where each line's parts stand in the file, and, once
  // the last line is read, what the text's reading learned of the file.
  virtual bool wants_places() const { return false; }
  virtual void text_read(const TextShape& /*shape*/) {}
  // Before the completion pass.
  virtual void text_ends() = 0;
};

// How many bytes of the text the reader holds at a time. A line longer
// than that is read on through the window, and only what its reading needs
// is kept of it (text/long_line.hpp), so memory is the same for any
// text; tests give a smaller window to read many lines that way.
inline constexpr std::size_t kReadWindow = std::size_t{64} * 1024;

// Messages about lines, each with its line, and the completion pass's
// warnings go to `messages`.
// On SourceError the record holds whatever the lines before the error made
// of it and the completion pass has not run. The text may be UTF-8, with or
// without its byte-order mark, or UTF-16 (syntax/encoding.hpp).
ReadOutcome read_text_form(ByteSource& source, Record& record, MessageSink& messages,
                           LineObserver* observer = nullptr, std::size_t window = kReadWindow);

// The same over text in memory.
ReadOutcome read_text_form(std::string_view text, Record& record, MessageSink& messages);

// The lines alone, without the completion pass: for a front end that adds
// lines of its own before completing the record (the editor's edits).
ReadOutcome read_text_lines(ByteSource& source, Record& record, MessageSink& messages,
                            LineObserver* observer = nullptr, std::size_t window = kReadWindow);

// The completion pass that ends a reading: attenuations limited by their
// base levels, TONE_COUNT from SV_FREQ, NO_AGE outside mode 1, and the
// warnings about missing test data.
void complete_text_form(Record& record, MessageSink& messages);

}  // namespace sysconv
