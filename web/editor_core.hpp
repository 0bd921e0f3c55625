// The browser editor's calls into the converter's core, as its worker makes
// them and the native tests drive them. Every answer is JSON, alive until
// the next call; a file's bytes are sysconv_bytes() after the call that
// made them. Settings are numbered as the rows of settings/settings.hpp,
// rows and entries from 0; kWholeRow as a column sets the row's value.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Every setting with what the page shows of it: key, group, control, row
// keys, entries, the values its description names, its help (what --set
// takes, with examples) and its defaults.
const char* sysconv_settings();

// The document now: each row's value as the text form shows it, whether
// it is edited and not the default, its findings and those of each row
// and entry; the document's findings, its edit lines, undo and redo, and
// the rows unlike the compared file.
const char* sysconv_state();

// An open in steps, which changes the document only at the last: the
// file's `size` bytes go into the buffer the first returns, the check
// reads them (its answer: whether the file opens, what its reading says,
// how many findings it has), and the page opens the file or drops it.
char* sysconv_open_buffer(const char* name, std::size_t size);
const char* sysconv_open_check();
const char* sysconv_open_commit();
void sysconv_open_drop();

// Back to the built-in defaults, as if the SYSTEM.DAT that holds them were
// opened.
void sysconv_reset();

// Sets a row of setting `index` to `value`, as --set would set it in the
// file opened; for a list, `column` below its entries sets that entry alone
// in the row as shown. The answer says whether it was taken, and why not;
// for a zero-ended list whose cell ended it, where it now ends.
const char* sysconv_set(std::size_t index, std::size_t row, std::size_t column, const char* value);
// Whether that could be set, by what needs no file, while it is typed.
const char* sysconv_check(std::size_t index, std::size_t row, std::size_t column, const char* value);
// Drops every edit of setting `index`.
const char* sysconv_revert(std::size_t index);
// Sets a row, or every row that differs, to its value in the compared file.
const char* sysconv_take(std::size_t index, std::size_t row);
const char* sysconv_take_all();
// The edits as before the last change, or after it again: 1 where there
// was one.
int sysconv_undo();
int sysconv_redo();

// A second file to compare the document with, read as a conversion reads
// it; the answer holds what the reading said.
const char* sysconv_compare(const char* name, const std::uint8_t* bytes, std::size_t size);
void sysconv_compare_close();

// The line ends of new text: the text of a SYSTEM.DAT, the canonical
// text, and lines added to a text form without line ends of its own.
void sysconv_use_line_ends(int crlf);

// The files saved: the SYSTEM.DAT, the text as it will be saved (a text
// form's own bytes as the edits leave them, or the text of a SYSTEM.DAT),
// and the canonical text. The answer is the size and what writing said.
const char* sysconv_container();
const char* sysconv_saved_text();
const char* sysconv_text_form();
const char* sysconv_bytes();
// Frees the bytes of the last file.
void sysconv_bytes_done();

// The text as it will be saved, as the reader reads it, line by line with
// the numbers the findings give: sysconv_saved_lines() reads it and
// answers how many lines it has; sysconv_lines() gives `count` of them
// from line `first` (from 1), each cut to a few thousand bytes with the
// number of those left out; sysconv_saved_lines_done() frees them.
const char* sysconv_saved_lines();
const char* sysconv_lines(std::size_t first, std::size_t count);
void sysconv_saved_lines_done();

}  // extern "C"

namespace sysconv::web {
inline constexpr std::size_t kWholeRow = static_cast<std::size_t>(-1);
}  // namespace sysconv::web
