// A settings document: a SYSTEM.DAT or a text form, told apart by the rule
// that decides a conversion's direction, read into its record with its
// messages and, for a check, its findings; and a record written in either
// form. The conversion, --check, the fleet commands and the browser editor
// all go through it, so they agree on which file is which and what it says.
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
#include "document/check.hpp"
#include "settings/settings.hpp"
#include "syntax/encoding.hpp"
#include "syntax/grammar.hpp"

namespace sysconv {

enum class Form : std::uint8_t { Text, Binary };

inline constexpr std::string_view kDefaultSource = "SYSTEM.INI";
inline constexpr std::string_view kDefaultBinary = "SYSTEM.DAT";
inline constexpr std::string_view kDecompiledText = "SYSTEM.INI.decompiled";

// A name whose extension (from its last ".", wherever that stands, even in
// a directory part) is ".INI" in any letter case names a text form; any
// other with a "." a SYSTEM.DAT; nullopt for a name without a ".".
std::optional<Form> form_of(std::string_view name);

// The name a conversion of `source` writes, without a directory: a text
// form's file name with ".DAT" for its extension; SYSTEM.INI.decompiled for
// a SYSTEM.DAT, whatever it is called.
std::string converted_name(std::string_view source, Form form);

// The directory part of a path with its last separator ("sites/A/" of
// "sites/A/SYSTEM.INI"); empty for a bare name.
std::string_view directory_part(std::string_view path);

// The other form.
constexpr Form other_form(Form form) { return form == Form::Text ? Form::Binary : Form::Text; }

enum class ReadStatus : std::uint8_t {
  Read,        // the record holds the file's settings
  NoSetting,   // a text form without a known key: the record holds the defaults
  Unreadable,  // reading failed, or the file changed while it was read
  Rejected,    // not a SYSTEM.DAT
};

// What a reading tells besides the record.
enum class Findings : std::uint8_t {
  None,     // a conversion's messages only
  All,      // a check's: the text form's messages and the check's findings
  Unsaid,   // the messages as a conversion says them, and the findings a
            // conversion does not say: what the check finds beyond them
};

// Reads `source`, named `name` in messages, as `form` into `record`, which
// holds the built-in defaults. What a conversion says about the file goes
// to `messages`: "Could not read source file", "Possibly not SYSTEM.DAT
// file" and its hint, and a text form's messages about its lines. With
// findings All, the text form's messages and the check's findings about its
// lines or the record go to `findings` instead, each with its line and
// setting; with Unsaid, the text's messages go to `messages` and only what
// the check finds beyond what a conversion says goes to `findings` (the
// messages of writing a SYSTEM.DAT's text are the writing's to say).
ReadStatus read_document(Form form, ByteSource& source, std::string_view name, Record& record,
                         MessageSink& messages, FindingSink* findings = nullptr, Findings which = Findings::All);

// Whether a file's first bytes hold settings of a text form: a file meant to
// be compiled under a name that has it decompiled, such as SYSTEM.INI.txt
// (Windows hides the extension Notepad adds) or SYSTEM.INI.BAK.
bool holds_a_text_form(std::string_view start);

// The first bytes of a file, as many as a SYSTEM.DAT's container reads;
// nullopt where reading fails.
std::optional<std::string> read_file_start(ByteSource& source);

// Whether a file with these first bytes (as read_file_start gives them) and
// this length is a SYSTEM.DAT, as reading it as one judges: its header's
// tags and lengths fit. For the hint when a SYSTEM.DAT is given under a
// name that has it compiled (HintBinaryForm), the opposite of
// holds_a_text_form().
bool holds_a_system_dat(std::string_view start, std::uint64_t length);

// Passes a source's bytes on and keeps the first of them, as many as
// read_file_start() reads, so that a file read as a text form can be
// judged by holds_a_system_dat() afterwards without reading it again.
class StartKeepingSource final : public ByteSource {
 public:
  explicit StartKeepingSource(ByteSource& source);
  std::optional<std::size_t> read(std::span<char> buffer) override;
  std::optional<std::uint64_t> expected_size() const override { return source_.expected_size(); }
  bool unchanged() const override { return source_.unchanged(); }

  // The bytes read so far, up to the size of a SYSTEM.DAT.
  std::string_view start() const { return start_; }
  // The file's length where the source knew it when this was made.
  std::optional<std::uint64_t> length() const { return length_; }

 private:
  ByteSource& source_;
  std::string start_;
  std::optional<std::uint64_t> length_;
};

// How a text form's bytes are laid out, as reading it finds them: its
// encoding, with the bytes of its byte-order mark, and the line ends of
// its first line (none for a text without a line end), counted in its
// characters, so that UTF-16 tells them as well as UTF-8 does.
struct TextLayout {
  DetectedEncoding encoding;
  std::optional<LineEnds> line_ends;
};
TextLayout text_layout(std::string_view text);

// The bytes of `record` as a file of `form`: a SYSTEM.DAT, or the canonical
// text with `line_ends`. Writing the text tells of a colour without a name
// or a text written with "?" in `messages`.
std::string document_bytes(Form form, const Record& record, MessageSink& messages, LineEnds line_ends);

}  // namespace sysconv
