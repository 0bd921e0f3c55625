// The one edit of a settings document, which --set and the browser editor
// both make: assignments, each a row and the value it is to hold, and a
// document in either form give the document's new bytes and what changed.
//
// - The result holds exactly the values assigned: the edit reads its own
//   result back and compares it, and a difference is a refusal, never a
//   write.
// - Every other stored byte stays. A SYSTEM.DAT changes only the bytes of
//   the rows assigned (and TONE_COUNT with SV_FREQ); its bytes past the
//   record stay, and one too short to hold a row is made whole.
// - In a text form the last line that sets a row gets the row's whole new
//   value, so that no second line appears; where that line alone cannot
//   give the value, or would leave the row's lines disagreeing, every line
//   that sets the row gets it (a flag that lines move one way only, a row
//   given twice), or, failing those, a line is added at the end and the
//   others stay (NO_AGE read before SYSTEM_MODE=1). A row that no line
//   sets gets a line at the text's end. No line moves or goes, so each
//   keeps its comment and its number; blank lines, line ends, the
//   byte-order mark, UTF-16 and the bytes after a byte 26 stay as they are.
// - The check finds nothing new of the edited text: each way planned is
//   checked as it is read back, and one that leaves a line of the rows
//   assigned (or of those they decide, NO_AGE by SYSTEM_MODE) or a line
//   added saying what the check did not find before tries the next way;
//   where none is left, the edit is refused, naming the line.
// - A value that a row already holds changes nothing; a document none of
//   whose rows change is not rewritten.
// - Where no text or record can hold a value, or holding it would change
//   another setting (the completion of a record: NO_AGE outside mode 1,
//   ATTENUATION within its base levels), the edit is refused, naming the
//   setting.
// The assignments, one per row, are judged all at once against the
// document as it was, so their order decides nothing.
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
#include "document/document.hpp"
#include "document/assignment.hpp"
#include "document/differences.hpp"
#include "text/rewrite.hpp"

namespace sysconv {

enum class EditStatus : std::uint8_t {
  Changes,     // write() gives the new bytes
  Unchanged,   // every row holds its value already
  Refused,     // told in the messages
  Unreadable,  // the source could not be read, or changed while it was read
};

class DocumentEdit {
 public:
  // Reads the document in `source` (named `name` in messages) as `form`,
  // plans the assignments and reads the planned result back, from the same
  // source read again. What the reading says of the document goes to
  // `messages`, as a conversion's reading says it, and so does a refusal.
  // `without_line_ends`: for lines added to a text that has none.
  // `read_back`, where given, gets a text form's new bytes as they were read
  // back, so that a document held in memory needs no write().
  static DocumentEdit plan(Form form, ByteSource& source, std::string_view name,
                           std::span<const Assignment> assignments, LineEnds without_line_ends,
                           MessageSink& messages, std::string* read_back = nullptr);

  EditStatus status() const { return status_; }
  // The rows whose values change, with their lines before and after.
  const std::vector<RowDifference>& changes() const { return changes_; }
  // The record the new document holds.
  const Record& result() const { return result_; }

  // Streams the new document into `destination`, from `source` read once
  // more, which must hold the bytes it held when planned. False, with
  // "Could not read source file", where it cannot be read or does not.
  bool write(ByteSource& source, std::string_view name, ByteSink& destination, MessageSink& messages) const;

 private:
  class Planning;
  static DocumentEdit plan_text(Planning& planning, ByteSource& source, LineEnds without_line_ends,
                                std::string* read_back);
  static DocumentEdit plan_binary(Planning& planning, ByteSource& source);

  Form form_ = Form::Text;
  EditStatus status_ = EditStatus::Unreadable;
  std::vector<RowDifference> changes_;
  Record result_;
  TextRewrite text_;       // a text form's
  std::string container_;  // a SYSTEM.DAT's first bytes, as they are to be
  std::uint64_t kept_from_ = 0;  // and the offset from which its bytes are copied as they stand
};

// The edit in memory: the new bytes (the same bytes where nothing
// changes), or nullopt, told in `messages`, where it is refused.
std::optional<std::string> edit_document(Form form, std::string_view bytes, std::span<const Assignment> assignments,
                                         LineEnds without_line_ends, MessageSink& messages,
                                         std::string_view name = kDefaultSource);
// The same, what it says ignored.
std::optional<std::string> edit_document(Form form, std::string_view bytes, std::span<const Assignment> assignments,
                                         LineEnds without_line_ends = LineEnds::Lf);

}  // namespace sysconv
