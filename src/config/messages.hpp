// Every message the program says, as a value: which message, the line of
// a text it concerns and its arguments. Front ends format a message where
// it leaves them, and only there (syntax/message_text.hpp): a line on
// standard output or standard error, "FILE:LINE: text" for a check, JSON
// for the browser editor and --json. A long text argument is cut.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sysconv {

// Each message: its name, its kind, the stream it goes to and its text,
// "%s" a text, "%d" a number, "%08X" a number as eight hexadecimal digits.
// The texts carry no line end. Kinds: Told, what a run says of its files
// and texts; Hint, a line after a message, saying what to do; Finding,
// what only a check finds; Misuse, a command line that asks for nothing
// this program does. Streams: Report, the run's report of its files (on
// standard output, or on standard error where standard output carries
// what was asked for); Errors, standard error always.
//
// Then what the manual, README.md and the Windows guide say of it, lists
// that tools/settings_reference writes from these columns: a word for each
// conversion, in order, that a document shows in its place; the list it is
// in (Files, the files and the run; Reading, reading a text form; Findings,
// what a check finds; Usage, a misused command line; Assignments, keys and
// assignments of --get and --set; Refusals, what a file's own settings
// refuse of --set; Outcome, the line on all the files of --set); the status
// a run that says it ends with ("0", "1", "-1", "-2" or "-1 or -2"); and
// what it means, in sentences, `code` in backquotes and *word* one of the
// words for its conversions.
#define SYSCONV_MESSAGES(X)                                                                                            \
  /* Files and the run. */                                                                                             \
  X(SourceOpen, Told, Report, "Could not open source file %s",                                                         \
    "source", Files, "-1",                                                                                             \
    "The source does not exist, cannot be opened, or is not a regular file (a directory, a FIFO, a "                   \
    "device). Nothing is written.")                                                                                    \
  X(SourceRead, Told, Report, "Could not read source file %s",                                                         \
    "source", Files, "-1",                                                                                             \
    "Reading the source failed part of the way through, or the source changed while it was read: the "                 \
    "bytes read do not fit the length it had when it was opened, or its size or modification time is no "              \
    "longer what it was then. Nothing is written. `--set` tells a file that changed in words of its own.")             \
  X(DestinationOpen, Told, Report, "Cannot open destination file %s",                                                  \
    "destination", Files, "-2",                                                                                        \
    "The destination cannot be written: it is a directory, a read-only file (for anyone but root), a "                 \
    "symbolic link that may not or cannot be followed, or the directory does not allow a new file. The "               \
    "check is made before the source is read and changes nothing. A directory whose file system has no "               \
    "free inode left is found only when the new file is created, after the source was read; the message "              \
    "is the same and nothing is written either.")                                                                      \
  X(DestinationWrite, Told, Report, "Cannot write destination file %s",                                                \
    "destination", Files, "-2",                                                                                        \
    "Writing, flushing, syncing, closing or renaming the new content failed: the disk is full, a file "                \
    "size limit was reached, or an input/output error occurred, or the new file's owner, mode, ACL or "                \
    "extended attributes could not be set. The temporary file is removed and the old destination is left "             \
    "as it was.")                                                                                                      \
  X(DestinationNotDurable, Told, Report, "Destination file %s is written, but the system did not confirm that it is on disk", \
    "destination", Files, "-2",                                                                                        \
    "The new file was put in place, but the sync that makes that last (of its directory, after the "                   \
    "rename) failed: the file holds the new content now, but may not survive a power cut, and the old "                \
    "content is gone. Run the same command again once the disk is sound. With `--set` over several files, "            \
    "each such file counts as changed.")                                                                               \
  X(SameFile, Told, Report, "Source and destination are the same file %s",                                             \
    "source", Files, "-2",                                                                                             \
    "The source is the very file the run would write, under whatever name, for example "                               \
    "`sysconv ./SYSTEM.INI.decompiled`. The check compares the files themselves (device and inode; volume "            \
    "and file ID on Windows), not their names. Both files are left untouched.")                                        \
  X(OutOfMemory, Told, Report, "Not enough memory to finish the conversion",                                           \
    "", Files, "-2",                                                                                                   \
    "The run ran out of memory under a limit on the process's memory. Nothing is written for that file "               \
    "and no temporary file is left; with several files, the others are still converted.")                              \
  X(NotContainer, Told, Report, "Possibly not SYSTEM.DAT file",                                                        \
    "", Files, "-1",                                                                                                   \
    "Binary to text only: the file's header does not hold the tags of a `SYSTEM.DAT`, or its lengths do "              \
    "not agree with the file's length, or the file is shorter than the 16 bytes of the header. Nothing is "            \
    "written and an existing `SYSTEM.INI.decompiled` is left as it was.")                                              \
  X(SameDestination, Told, Report, "%s and %s would both write %s: nothing is converted",                              \
    "first second destination", Files, "-2",                                                                           \
    "Two of the files given would write the same destination (with `--set`: one file is named twice); "                \
    "nothing is converted.")                                                                                           \
  X(TemporaryLeft, Told, Report, "Could not remove the temporary file %s beside %s; delete it",                        \
    "temporary destination", Files, "-2",                                                                              \
    "After a message that the destination could not be written, where the new file could not be removed "              \
    "again either: a directory made append-only (`chattr +a`) or read-only during the run, which then "                \
    "takes new files but lets none be renamed or removed (one that is so already is refused before "                   \
    "anything is made). The old destination is as it was; the file named, in the destination's directory, "            \
    "holds the new content and may be deleted.")                                                                       \
  X(DestinationNotPermitted, Told, Report, "Cannot write destination file %s: not permitted",                          \
    "destination", Files, "-2",                                                                                        \
    "The system forbids replacing the destination whatever its permissions: the file or its directory is "             \
    "marked append-only or immutable (`chattr +a`, `chattr +i`; `lsattr` shows them), or the file belongs "            \
    "to another user and lies in a sticky directory that is not the user's either (such as `/tmp`), where "            \
    "only its owner may replace it. Found before anything is created, from the directory's flags first: "              \
    "nothing is written and no file is made. Clear the flag (`chattr -a`, `chattr -i` as root), or ask "               \
    "the file's owner. A rename that the system refuses for another reason is told the same way.")                     \
  X(FileLocked, Told, Report, "%s is locked by another run or program, and is left as it was; try again later",        \
    "file", Files, "-1",                                                                                               \
    "`--set` only: another `sysconv --set` holds the file, or a program holds a lock on it, for reading "              \
    "or for writing (`fcntl`(2), `lockf`(3), `flock`(2)); on Windows, a program has it open for writing "              \
    "or shares it for reading only. The run tries for two seconds in all, for all its files, then names "              \
    "each file it could not lock.")                                                                                    \
  X(ChangedMeanwhile, Told, Report, "%s was changed by another program during the run, and is left as it is; nothing was written", \
    "file", Files, "-1",                                                                                               \
    "`--set` only: between reading the file and putting the new file in its place, the file's size, or "               \
    "the time its content or its status last changed, is no longer what it was when it was read: another "             \
    "program wrote to it. Its change is kept; run the edit again.")                                                    \
  X(ReplacedMeanwhile, Told, Report, "%s was replaced, moved or made a link during the run, and is left as it is; nothing was written", \
    "file", Files, "-1 or -2",                                                                                         \
    "With `--set` (status -1): just before the rename, the file's name no longer leads to the file that "              \
    "was read: an editor saved it by rename, or it was moved away, removed, or put in place of a symbolic "            \
    "link. With `--beside` (status -2): the same of the destination beside the source, which led to a "                \
    "file when the run began. What stands there now is kept; run again.")                                              \
  X(StrictHeldBack, Told, Report, "%s is not written: --strict writes no file about which anything is said",           \
    "destination", Files, "1",                                                                                         \
    "With `--strict`, after the lines said about its source: the file held back.")                                     \
  X(StandardOutputClosed, Told, Errors, "sysconv: standard output is closed, so -o - has nowhere to write",            \
    "", Files, "-2",                                                                                                   \
    "On standard error: `-o -` where standard output was closed when `sysconv` started. Nothing is read "              \
    "or written.")                                                                                                     \
  X(StandardOutputWrite, Told, Errors, "sysconv: could not write to standard output",                                  \
    "", Files, "-2",                                                                                                   \
    "On standard error, at the end of a run in any mode (conversions, `--check`, `--get`, `--diff`, "                  \
    "`--help`, `--version`): something it printed on standard output did not get there (a full disk, a "               \
    "pipe whose reader has gone, standard output closed when the run started). The files are converted "               \
    "all the same; only the printed lines are lost. With `-o -`, a failure to write the converted bytes "              \
    "is told as `Cannot write destination file -`.")                                                                   \
  /* Reading and writing a text form. */                                                                               \
  X(UnknownColourName, Told, Report, "Unknown color '%s'",                                                             \
    "name", Reading, "0",                                                                                              \
    "A colour key names no known colour (black, blue, red, magenta, green, cyan, yellow or white, in any "             \
    "letter case). The colour is set to black.")                                                                       \
  X(UnknownColourValue, Told, Report, "Unknown color definition 0x%08X",                                               \
    "GGRRBB00", Reading, "0",                                                                                          \
    "Binary to text only: a colour in the file is none of the eight named colours (green, red and blue "               \
    "each fully on or off, in that order of hexadecimal digit pairs, and the last pair 00). It is written "            \
    "as `black`.")                                                                                                     \
  X(MissingValue, Told, Report, "Missing value for '%s' in line %d",                                                   \
    "key n", Reading, "0",                                                                                             \
    "Line *n* holds no \"=\", or nothing but white space or a comment after it. The line is skipped and "              \
    "the setting keeps its value. For a line without \"=\" the whole line is quoted from its first "                   \
    "character other than white space, without its line end.")                                                         \
  X(UnknownKey, Told, Report, "Unknown Parameter '%s' in line %d",                                                     \
    "key n", Reading, "0",                                                                                             \
    "Line *n* holds a key that the text form does not know. The line is skipped.")                                     \
  X(EmptyThreshold, Told, Report, "Leerer oder fehlender 'Threshold%d=' Eintrag",                                      \
    "n", Reading, "0",                                                                                                 \
    "\"Empty or missing 'Threshold*n*=' entry\". With `SYSTEM_MODE=1`, the threshold row of test tone *n* "            \
    "is all zeros.")                                                                                                   \
  X(EmptyWeight, Told, Report, "Leerer oder fehlender %d. Wert (%d Hz) im 'Weight=' Eintrag",                          \
    "n frequency", Reading, "0",                                                                                       \
    "\"Empty or missing value number *n* (*frequency* Hz) in the 'Weight=' entry\". Entry *n* of `WEIGHT` "            \
    "is 0 for one of the test tones; *frequency* is entry *n* of `TRACK_HZ`.")                                         \
  X(NoSetting, Told, Report, "No setting found in %s, so %s holds the built-in defaults",                              \
    "source destination", Reading, "0",                                                                                \
    "No line of the text form had a known key: the file is empty, holds only comments, or is not a text "              \
    "form. The destination is written all the same, with every setting at its built-in default.")                      \
  X(UnpairedSurrogate, Told, Report, "Unpaired UTF-16 surrogate in line %d, read as U+FFFD",                           \
    "n", Reading, "0",                                                                                                 \
    "A UTF-16 text form holds half of a character outside the Basic Multilingual Plane in line *n*. It is "            \
    "read as the replacement character U+FFFD, so a key or value that holds it is not what was meant.")                \
  X(OddByte, Told, Report, "UTF-16 text ends in half a character in line %d, read as U+FFFD",                          \
    "n", Reading, "0",                                                                                                 \
    "A UTF-16 text form has an odd number of bytes: it was cut short, perhaps in the middle of line *n*. "             \
    "Its last byte is read as U+FFFD.")                                                                                \
  X(TextReplaced, Told, Report, "Control characters or ';' in %s written as '?'",                                      \
    "key", Reading, "0",                                                                                               \
    "Binary to text only: the name in `TERM_NAME` or one of the `FONT9_ID` texts holds a byte below 32, "              \
    "the byte 127 or a \";\", which a line of the text form cannot carry. Each such byte is written as "               \
    "\"?\", so that the rest of the text reads as it should.")                                                         \
  X(CannotAddLine, Told, Report, "Cannot add a line to %s: it is one line of UTF-16 without a mark, ending in half a character", \
    "source", Files, "-1",                                                                                             \
    "`--set` only: a setting that no line of the text form sets would need a line of its own, but the "                \
    "file is a single line of UTF-16 without a byte-order mark, cut short in the middle of a character. "              \
    "That line is what tells the file's encoding, so neither a new line after the broken character nor "               \
    "the character mended could be written without the file reading otherwise. The file is left as it "                \
    "was. Saving it again in an editor mends it.")                                                                     \
  X(CannotEndFirstLine, Told, Report, "Cannot add a line to %s: its text ends in its first line, which would then read in another encoding", \
    "source", Files, "-1",                                                                                             \
    "`--set` only: a setting that no line sets would need a line of its own, but the file's text ends (at "            \
    "a byte 26) within its first line, and that line, ended where the new line would begin, would have a "             \
    "zero byte in every other position: the file would then read as UTF-16. The file is left as it was.")              \
  X(BinaryFormNotEdited, Told, Report, "%s is a SYSTEM.DAT, not a text form, and is left as it was; give it a name not ending in .INI", \
    "source", Files, "-1",                                                                                             \
    "`--set` only: the file has a text form's name but holds a `SYSTEM.DAT` (its header's tags and "                   \
    "lengths fit its length), which a line added to it would spoil. Renamed, it is changed as a "                      \
    "`SYSTEM.DAT`.")                                                                                                   \
  /* Hints: a line after a message, saying what to do about it. */                                                     \
  X(HintTextForm, Hint, Report, "Hint: %s is a text form; give it a name ending in .INI to compile it",                \
    "source", Files, "-1",                                                                                             \
    "After `Possibly not SYSTEM.DAT file`, when the file's first 912 bytes hold a setting of a text form: "            \
    "the file is a text form saved under a name that has it decompiled, such as `SYSTEM.INI.txt` (Windows "            \
    "hides the extension Notepad adds) or `SYSTEM.INI.BAK`.")                                                          \
  X(HintRenameFirst, Hint, Report, "Hint: to compile %s, first rename it to a name ending in .INI",                    \
    "source", Files, "-2",                                                                                             \
    "After `Source and destination are the same file`, when the run would decompile a text form over "                 \
    "itself (the usual case: `sysconv SYSTEM.INI.decompiled`).")                                                       \
  X(HintBinaryForm, Hint, Report, "Hint: %s is a SYSTEM.DAT; give it a name not ending in .INI to decompile it",       \
    "source", Reading, "0",                                                                                            \
    "After `No setting found in`, when the file is in fact a `SYSTEM.DAT` (its header's tags and lengths "             \
    "fit the file's length): a `SYSTEM.DAT` saved or renamed under a name that has it compiled, such as "              \
    "`SITE.INI`.")                                                                                                     \
  /* What a check finds besides the messages above; "%s" first is the key. */                                          \
  X(CheckNotANumber, Finding, Report, "%s: '%s' is not wholly a number, read as %d",                                   \
    "key value n", Findings, "1",                                                                                      \
    "The value, or one number of a list, holds more than a number (`BAUDRATE=1152OO`, a list's `250Hz`); "             \
    "the leading digits make *n*.")                                                                                    \
  X(CheckCut, Finding, Report, "%s: %s does not fit, stored as %d",                                                    \
    "key value n", Findings, "1",                                                                                      \
    "The number does not fit its entry and keeps its low bits (`TRACKLENGTH=-1`), or it is read as "                   \
    "another number (`BRIGHTNESS=300` is stored as 44, `DIRECTION=7` as 1).")                                          \
  X(CheckPastEntries, Finding, Report, "%s: holds %d entries, the numbers after them are ignored",                     \
    "key n", Findings, "1",                                                                                            \
    "A list line has more numbers than the field has entries, such as `VOLUME=1,2,3,4`.")                              \
  X(CheckNoEffect, Finding, Report, "%s: %s changes nothing, only %d does",                                            \
    "key value n", Findings, "1",                                                                                      \
    "A flag that a line can move one way only (`BAD_PAPER`, `LARGE_FONT`, `WITH_LEGEND`, `WITH_LOGO`, "                \
    "`WITH_ADDRESS`, `LOOP`): only the value *n* changes it. A line that says what the field already "                 \
    "shows is not reported.")                                                                                          \
  X(CheckOutOfRange, Finding, Report, "%s: %s is not from %d to %d, the setting stays as it was",                      \
    "key value low high", Findings, "1",                                                                               \
    "A number the setting does not take: `RESULT_LEVELS` takes 2 to 4, `TEXT_SIZE` 0 to 3.")                           \
  X(CheckNoAge, Finding, Report, "%s: counts only after SYSTEM_MODE=1, the line changes nothing",                      \
    "key", Findings, "1",                                                                                              \
    "A `NO_AGE` line while `SYSTEM_MODE` is not 1.")                                                                   \
  X(CheckNotALanguage, Finding, Report, "%s: %s is not a language from 1 to 5, language 1 is taken",                   \
    "key value", Findings, "1",                                                                                        \
    "A `LANGUAGE` other than 1 to 5, such as `LANGUAGE=7`.")                                                           \
  X(CheckNotASet, Finding, Report, "%s: set %s is not from %d to %d, stored as %d",                                    \
    "key value least most n", Findings, "1",                                                                           \
    "A `PROT_SET` outside 1 to 5; 0 is stored as 255.")                                                                \
  X(CheckNotADirection, Finding, Report, "%s: '%s' is neither a number nor VERTICAL, 0 is taken",                      \
    "key value", Findings, "1",                                                                                        \
    "`DIRECTION` takes a number or the word VERTICAL; HORIZONTAL gives 0, although 1 is the horizontal "               \
    "direction.")                                                                                                      \
  X(CheckNotAPrinter, Finding, Report, "%s: '%s' is not a printer name, the setting stays as it was",                  \
    "key value", Findings, "1",                                                                                        \
    "A value that names no printer, such as `PRINTER=GEBE2`, which the canonical comment lists.")                      \
  X(CheckTextCut, Finding, Report, "%s: '%s' is cut to %d bytes of UTF-8",                                             \
    "key value n", Findings, "1",                                                                                      \
    "A name or font ID longer than its field, such as a `TERM_NAME` of 50 letters, or of 21 umlauts (42 "              \
    "bytes).")                                                                                                         \
  X(CheckNoSuchRow, Finding, Report, "%s: no such row, the line is dropped",                                           \
    "key", Findings, "1",                                                                                              \
    "A row key whose row does not exist (`THRESHOLD11`).")                                                             \
  X(CheckGivenAgain, Finding, Report, "%s: given in line %d too, this line's value counts",                            \
    "key n", Findings, "1",                                                                                            \
    "A setting given a second time with another value, which the earlier line loses. A line that only "                \
    "says again what the setting holds is not reported.")                                                              \
  X(CheckGivenAgainEntries, Finding, Report, "%s: given in line %d too, this line sets %d of its entries again",       \
    "key n m", Findings, "1",                                                                                          \
    "A list given a second time, where the line changes what an earlier line set: a list line changes "                \
    "only as many entries as it has numbers (a list that ends at its first 0 is set whole).")                          \
  X(CheckNoSetting, Finding, Report, "No setting found: a conversion writes the built-in defaults",                    \
    "", Findings, "1",                                                                                                 \
    "No line of the text form has a known key: the file is empty or holds only comments.")                             \
  X(CheckNotShown, Finding, Report, "%s holds %s, which its line %s reads back as %s",                                 \
    "field stored line value", Findings, "1",                                                                          \
    "For a `SYSTEM.DAT`: a stored value that the text form cannot show exactly, so that the decompiled "               \
    "text would not compile back to the same bytes (a printer code of 6 or more, a colour without a name, "            \
    "a language that is not a multiple of 100, a flag the text cannot set back, entries after the end of "             \
    "a list). Besides it, a check of a `SYSTEM.DAT` says what the check of its decompiled text finds, worded "         \
    "alike but of the file as a whole, so that both forms of the same settings pass or fail alike.")                  \
  /* A command line that asks for nothing this program does (standard error). */                                       \
  X(NoExtension, Misuse, Errors, "sysconv: %s has no \".\": give a text form ending in .INI, or a SYSTEM.DAT to decompile", \
    "name", Usage, "-2",                                                                                               \
    "An argument without a \".\".")                                                                                    \
  X(UnknownOption, Misuse, Errors, "sysconv: unknown option %s; see sysconv --help",                                   \
    "option", Usage, "-2",                                                                                             \
    "An argument that begins with `-` and is no option.")                                                              \
  X(OptionNeedsName, Misuse, Errors, "sysconv: %s needs the name of the file to write; see sysconv --help",            \
    "option", Usage, "-2",                                                                                             \
    "`-o` or `--output` at the end of the command line, or with an empty name.")                                       \
  X(OptionGivenTwice, Misuse, Errors, "sysconv: only one %s may be given; see sysconv --help",                         \
    "option", Usage, "-2",                                                                                             \
    "`-o` given twice.")                                                                                               \
  X(OutputOfSeveral, Misuse, Errors, "sysconv: -o names the output of one file, but %d files are given; see sysconv --help", \
    "n", Usage, "-2",                                                                                                  \
    "`-o` with several files.")                                                                                        \
  X(CheckTakesNoOutput, Misuse, Errors, "sysconv: --check writes nothing, so it takes no -o; see sysconv --help",      \
    "", Usage, "-2",                                                                                                   \
    "`-o` with `--check`.")                                                                                            \
  X(OptionsConflict, Misuse, Errors, "sysconv: %s and %s cannot be given together; see sysconv --help",                \
    "option option", Usage, "-2",                                                                                      \
    "Two options that contradict each other, such as `-o` with `--beside`, `--check` with `--strict`, or "             \
    "two of `--check`, `--get`, `--set` and `--diff`.")                                                                \
  X(OptionNeedsValue, Misuse, Errors, "sysconv: %s needs a value after it; see sysconv --help",                        \
    "option", Usage, "-2",                                                                                             \
    "`--get`, `--set` or `--ignore` at the end of the command line.")                                                  \
  X(OptionOnlyWith, Misuse, Errors, "sysconv: %s goes only with %s; see sysconv --help",                               \
    "option options", Usage, "-2",                                                                                     \
    "An option that shapes another that is not given: `--values` without `--get`, `-n` without `--set`, "              \
    "`--ignore` without `--diff` or a dry run, `--json` without `--check`, `--get`, `--diff` or `--set`.")             \
  /* Keys and assignments of --get and --set that name or set no setting (standard error). */                          \
  X(NoSuchKey, Misuse, Errors, "sysconv: no setting is named '%s'; settings.md lists every key",                       \
    "key", Assignments, "-2",                                                                                          \
    "A key of `--get` or `--set` that no line of a text form could set.")                                              \
  X(NoSuchKeyRow, Misuse, Errors, "sysconv: '%s' names no row: %s has rows 1 to %d",                                   \
    "key setting n", Assignments, "-2",                                                                                \
    "A row key whose row does not exist, such as `Threshold11`.")                                                      \
  X(SetNeedsRow, Misuse, Errors, "sysconv: --set takes one row of %s: %s1 to %s%d",                                    \
    "setting setting setting n", Assignments, "-2",                                                                    \
    "A key with rows given to `--set` without its row, such as `Threshold=1,2`.")                                      \
  X(SetWithoutValue, Misuse, Errors, "sysconv: --set %s gives no value: write KEY=VALUE",                              \
    "assignment", Assignments, "-2",                                                                                   \
    "An assignment without \"=\" or with nothing after it.")                                                           \
  X(SetValueNotText, Misuse, Errors, "sysconv: --set %s: a value cannot hold control characters, line separators, bidirectional controls, ';' or bytes that are not UTF-8", \
    "assignment", Assignments, "-2",                                                                                   \
    "A value that a line of a text form would cut, end or split, that a UTF-16 text form could not hold, "             \
    "or that would steer a terminal that shows it (a C1 control such as U+009B, U+2028, U+2029, U+202A to "            \
    "U+202E, U+2066 to U+2069).")                                                                                      \
  X(SetGivenTwice, Misuse, Errors, "sysconv: --set gives %s twice",                                                    \
    "key", Assignments, "-2",                                                                                          \
    "One row set twice, however its key is spelt.")                                                                    \
  X(SetIgnoresAssigned, Misuse, Errors, "sysconv: --ignore %s would leave out what --set %s changes; see sysconv --help", \
    "key assignment", Assignments, "-2",                                                                               \
    "A dry run told to leave out a setting that it changes, which would hide what the real run does.")                 \
  /* Values of --set that no file can hold (standard error); "%s=%s" is the assignment as given. */                    \
  X(SetNotANumber, Misuse, Errors, "sysconv: %s=%s is not a number; no file changed",                                  \
    "key value", Assignments, "-2",                                                                                    \
    "A value that is not wholly a number, such as `BAUDRATE=fast`.")                                                   \
  X(SetNotHeld, Misuse, Errors, "sysconv: %s=%s is not from %d to %d; no file changed",                                \
    "key value least most", Assignments, "-2",                                                                         \
    "A number the setting does not hold, such as `BRIGHTNESS=300` (0 to 255), `RESULT_LEVELS=5` (2 to 4) "             \
    "or `LOOP=2` (0 to 1).")                                                                                           \
  X(SetEntryNotHeld, Misuse, Errors, "sysconv: %s=%s holds a number not from %d to %d; no file changed",               \
    "key value least most", Assignments, "-2",                                                                         \
    "A number of a list that its entries do not hold.")                                                                \
  X(SetTooManyEntries, Misuse, Errors, "sysconv: %s=%s holds more than %d numbers; no file changed",                   \
    "key value n", Assignments, "-2",                                                                                  \
    "A list given more numbers than it has entries.")                                                                  \
  X(SetNotOneOf, Misuse, Errors, "sysconv: %s=%s is not one of %s; no file changed",                                   \
    "key value names", Assignments, "-2",                                                                              \
    "A printer or colour name the setting does not know, or a direction other than 0, 1 or VERTICAL.")                 \
  X(SetTooLong, Misuse, Errors, "sysconv: %s=%s is longer than %d bytes of UTF-8; no file changed",                    \
    "key value n", Assignments, "-2",                                                                                  \
    "A name longer than its field holds (a letter outside ASCII takes two bytes or more).")                            \
  X(SetListEndsEarly, Misuse, Errors, "sysconv: %s=%s: the list ends at its first 0, so the numbers after it are lost; no file changed", \
    "key value", Assignments, "-2",                                                                                    \
    "A list that ends at its first 0 (such as `SV_FREQ`) given numbers after a 0.")                                    \
  /* Values of --set that a file cannot hold; "%s:" first is the file. */                                              \
  X(SetReadsBackOtherwise, Told, Errors, "sysconv: %s: %s=%s would read back as %s, so the file is left as it was",    \
    "source key value other", Refusals, "-1",                                                                          \
    "The file cannot hold the value: `NO_AGE=0` in a file not in `SYSTEM_MODE=1`, an `ATTENUATION` larger "            \
    "than its base levels allow.")                                                                                     \
  X(SetChangesAnother, Told, Errors, "sysconv: %s: %s would also change %s to %s, so the file is left as it was",      \
    "source assignments key value", Refusals, "-1",                                                                    \
    "The value would change another setting as the file is read: `SYSTEM_MODE=0` where `NO_AGE` is 0 "                 \
    "(give `NO_AGE=1` too), a `BASELEVEL` row that lowers the `ATTENUATION` it limits.")                               \
  X(SetFindsMore, Told, Errors, "sysconv: %s: %s=%s would make --check report line %d, so the file is left as it was", \
    "source key value line", Refusals, "-1",                                                                           \
    "Every way to give the text the value would leave `--check` reporting something it does not report now, "         \
    "at that line: a row given more than 256 times alike, or a first line of UTF-16 without a mark that the value "   \
    "would give a character past U+00FF. The file is left as it was; mend it by hand.")                               \
  X(EditNotReadBack, Told, Errors, "sysconv: %s: the edited file would not read back as it should, so it is left as it was", \
    "source", Refusals, "-1",                                                                                          \
    "An edit that did not read back as planned, which no file should give: please report it.")                         \
  /* --set changes all its files or none. */                                                                           \
  X(SetTooManyFiles, Misuse, Errors, "sysconv: --set holds each file it changes until all are written, at most %d files here, but %d are given; no file changed", \
    "n m", Usage, "-2",                                                                                                \
    "More files than the process may hold open at once; give them in several runs.")                                   \
  X(SetNothingChanged, Told, Errors, "sysconv: %d of the %d files cannot be changed as asked, so no file is changed",  \
    "n m", Outcome, "-1 or -2",                                                                                        \
    "No file was changed (-2 where a destination could not be written).")                                              \
  X(SetPartlyChanged, Told, Errors, "sysconv: %d of the %d files are changed and the others are as they were; run the same --set again to finish", \
    "n m", Outcome, "-2",                                                                                              \
    "A rename, or the sync after it, failed while the files were put in place: the files named before it "             \
    "are as they were, and a second run changes them.")                                                                \
  X(SetChangedUntold, Told, Errors, "sysconv: %d of the %d files are changed as asked, but what was said of them could not be written to standard output", \
    "n m", Outcome, "-2",                                                                                              \
    "After `sysconv: could not write to standard output`: every file was changed, and then standard "                  \
    "output failed.")

// The enumerators count from 0 in the order of the list, and that number is the index into the
// four tables below: DestinationOpen is the third row, so its value is 2 and kMessageTexts[2] is
// "Cannot open destination file %s". A row put in the middle renumbers those after it, so a number
// kept outside the program would change its meaning; the name is the steadier key. One byte has
// room for 256 messages, and a row beyond that does not compile.
enum class MessageId : std::uint8_t {
// Takes the first column and lets `...` swallow the ones written for the documents, so a further
// column at the end of the rows needs no change here. The rows have no separator between them;
// each macro passed to the list brings its own comma. Commas inside a quoted text do not split a
// column, and the string pieces of a long meaning, with no comma between them, count as one.
#define SYSCONV_MESSAGE_ID(name, kind, stream, text, ...) name,
  SYSCONV_MESSAGES(SYSCONV_MESSAGE_ID)
#undef SYSCONV_MESSAGE_ID
};

// The enumerators have to be spelt as in the kind column, because kMessageKinds puts that column
// behind `MessageKind::`. A new kind is added here first and then used in a row. The kind does not
// settle the stream: Told rows are found with Report (SourceOpen) as well as with Errors
// (StandardOutputClosed), so ask stream_of() for that.
enum class MessageKind : std::uint8_t { Told, Hint, Finding, Misuse };
// Spelt as in the stream column, which kMessageStreams puts behind `MessageStream::`. Report names
// a role rather than a file descriptor, since the report can move to standard error; whoever
// prints a message has to map it for the run at hand.
enum class MessageStream : std::uint8_t { Report, Errors };

// The conversions take the arguments strictly in order and have no way to name one twice, so a
// text that shows an argument three times is given it three times: SetNeedsRow with "Threshold",
// "Threshold", "Threshold" and 10 reads "--set takes one row of Threshold: Threshold1 to
// Threshold10". These are not formats for printf: a number is held as std::int64_t, which its %d
// does not read, and a text may hold zero bytes. Changing the order of conversions in a row means
// changing the arguments wherever that message is added.
inline constexpr std::string_view kMessageTexts[] = {
#define SYSCONV_MESSAGE_TEXT(name, kind, stream, text, ...) text,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_TEXT)
#undef SYSCONV_MESSAGE_TEXT
};
// `#name` turns the enumerator's own spelling into the string, so the two can't differ. Renaming a
// message therefore changes the string too, and whatever compares names as strings has to follow,
// which the compiler does not point out.
inline constexpr std::string_view kMessageNames[] = {
#define SYSCONV_MESSAGE_NAME(name, kind, stream, text, ...) #name,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_NAME)
#undef SYSCONV_MESSAGE_NAME
};
// Qualifying the column with `MessageKind::` lets the rows say plainly Told or Hint, and makes a
// misspelt kind a compile error instead of a wrong entry. Kinds and streams stand in neighbouring
// columns, and since the enums share no enumerator, two columns swapped by mistake do not compile
// either.
inline constexpr MessageKind kMessageKinds[] = {
#define SYSCONV_MESSAGE_KIND(name, kind, stream, text, ...) MessageKind::kind,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_KIND)
#undef SYSCONV_MESSAGE_KIND
};
// Built from the same rows as the other tables, so entry i belongs to the message whose value is
// i. For StandardOutputWrite the entry is Errors, although its kind is Told like that of the file
// messages sent to Report.
inline constexpr MessageStream kMessageStreams[] = {
#define SYSCONV_MESSAGE_STREAM(name, kind, stream, text, ...) MessageStream::stream,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_STREAM)
#undef SYSCONV_MESSAGE_STREAM
};
// Holds for the names, kinds and streams as well, since one list makes them all, and the valid ids
// are 0 to kMessageCount - 1. Use it to walk over the messages, or to test a number before it is
// cast to MessageId.
inline constexpr std::size_t kMessageCount = std::size(kMessageTexts);

// `id` has to be one of the enumerators: the index is not checked, and a MessageId cast from a
// number of kMessageCount or more would read past the table. The cast is needed because a scoped
// enum does not turn into an index by itself. As these functions are constexpr, a wrong index in a
// constant expression is refused by the compiler; at run time it is not.
constexpr MessageKind kind_of(MessageId id) { return kMessageKinds[static_cast<std::size_t>(id)]; }
// Same precondition as kind_of(). The answer belongs to the message alone and does not depend on
// the run: stream_of(MessageId::NotContainer) is Report whether or not standard output is taken by
// converted bytes.
constexpr MessageStream stream_of(MessageId id) { return kMessageStreams[static_cast<std::size_t>(id)]; }

// Whether the message is one that only a check finds, as opposed to one a
// conversion says itself.
constexpr bool is_check_finding(MessageId id) { return kind_of(id) == MessageKind::Finding; }

// The message's text with its conversions still in it.
constexpr std::string_view text_of(MessageId id) { return kMessageTexts[static_cast<std::size_t>(id)]; }
// The message's name in the code ("SourceOpen"), for the editor and tests.
constexpr std::string_view name_of(MessageId id) { return kMessageNames[static_cast<std::size_t>(id)]; }

// The most bytes of a text a message shows. A longer text is cut there, at
// the start of a character, and shown with its length, so that no line or
// value of any size makes a long message or is kept whole to be shown.
inline constexpr std::size_t kEchoedBytes = 200;

// One argument: a text as given (escaped only when formatted) or a number.
// A text keeps at most kEchoedBytes of itself and its length in all.
class MessageArg {
 public:
  // Implicit, so that a message lists its arguments plainly.
  MessageArg(std::string_view text) : MessageArg(text, text.size()) {}
  // Needed for string literals: going from a literal to std::string_view and on to MessageArg
  // would be two conversions by constructor, and C++ makes only one of them implicitly. `text`
  // must not be null and has to end in a zero byte, which also ends what is taken; for a text with
  // zero bytes inside, pass a std::string_view or a std::string.
  MessageArg(const char* text) : MessageArg(std::string_view(text)) {}
  // Here for the same reason as the overload for literals: std::string becomes a std::string_view
  // by a conversion of its own, which would leave none for MessageArg. The shown bytes are copied,
  // so the string may be a temporary or may change afterwards. Its size() counts, so zero bytes
  // inside it are kept.
  MessageArg(const std::string& text) : MessageArg(std::string_view(text)) {}
  // A text of `length` bytes that begins with `start`: all of it, or at
  // least its first kEchoedBytes + 1 bytes (one more than are shown, to
  // find where a character begins).
  MessageArg(std::string_view start, std::uint64_t length);
  // A template, so that a number of whatever integer type matches exactly. With a plain
  // std::int64_t parameter the literal 0 would be ambiguous, as it could equally become a null
  // `const char*`; here it is taken as an int and so as a number. A bool is stored as 0 or 1 and a
  // char as its code, not as a letter. An unsigned 64-bit value above the largest std::int64_t
  // comes out negative. Enums declared with `enum class` have to be cast first.
  template <std::integral Number>
  MessageArg(Number number) : value_(static_cast<std::int64_t>(number)) {}

  // The variant has just two alternatives, so false means a text. The accessors below rest on
  // that: they ask here before std::get, which would throw std::bad_variant_access for the
  // alternative not held. A third alternative would need each of them looked at again, since they
  // take "not a number" for Text.
  bool is_number() const { return std::holds_alternative<std::int64_t>(value_); }
  // A text gives 0 rather than throwing, even a text made of digits: nothing is parsed, so
  // MessageArg("12").number() is 0. As 0 is also a number in its own right, a caller that has to
  // tell the two apart asks is_number() first.
  std::int64_t number() const { return is_number() ? std::get<std::int64_t>(value_) : 0; }
  // The text as far as it is shown; cut() says whether that is less than
  // all of it, and length() how long it is.
  const std::string& text() const;
  // The length in bytes, not characters, and that of the whole text rather than of the part kept:
  // for a text of 1000 bytes it is 1000 while text() holds at most 200. A number gives 0, the same
  // as an empty text does.
  std::uint64_t length() const { return is_number() ? 0 : std::get<Text>(value_).length; }
  // 200 ASCII bytes are kept whole and give false; 201 keep 200 and give true. The part kept may
  // be a little shorter than the limit: with a character of four bytes at offsets 197 to 200 the
  // cut steps back from 200 to 197, and 197 is still below the length. Compare with the size of
  // text(), therefore, and not with kEchoedBytes. For a number both sides are 0, which gives
  // false.
  bool cut() const { return length() > text().size(); }

  // Compares which alternative is held before the values, so the number 5 and the text "5" differ.
  // Of a long text only what was kept takes part: two texts of 1000 bytes that are alike in the
  // bytes shown compare equal even if they differ further on. For a test this means that equal
  // arguments are shown alike, not that they came from the same text.
  friend bool operator==(const MessageArg&, const MessageArg&) = default;

 private:
  // What is kept of a text. The constructor in messages.cpp first sets `length` alone and then
  // fills `shown`, and keeps to two rules that cut() relies on: `shown` is a beginning of the
  // text, and is no longer than kEchoedBytes or `length`, whichever is less.
  struct Text {
    // A copy of its own, so that a message can outlast the buffer it was made from; a view here
    // would dangle once a message is kept in a MessageList. The bytes are as they came, control
    // characters, quotes and invalid UTF-8 included, so whoever prints them has to escape them for
    // the form being written.
    std::string shown;
    // 64 bits wide even where std::size_t has 32, because the caller may give the length of a text
    // that it does not hold in memory as a whole. It also tells apart two long texts whose shown
    // parts are the same.
    std::uint64_t length = 0;
    // std::variant compares its alternatives with their own ==, so without this line the
    // comparison of MessageArg, and with it that of Message, would not compile. Both fields count:
    // the same shown bytes with another length are another text.
    friend bool operator==(const Text&, const Text&) = default;
  };
  // Set by the constructors and changed by no member function afterwards, though assigning a whole
  // MessageArg replaces it. The text constructor starts it as Text before it calls std::get<Text>,
  // so that call can't throw. The constructor for numbers casts to exactly std::int64_t, which
  // selects that alternative whatever type came in.
  std::variant<Text, std::int64_t> value_;
};

// An aggregate filled by position: MessageSink::add writes `Message{id, line, args}`, so fields
// moved or put in between change what such a list means. It carries the parts of a message and no
// finished text, which lets the same value be shown as a line or as JSON, and lets tests compare
// it without regard to wording.
struct Message {
  // The one field without a default. `Message m;` leaves it indeterminate, and reading it then is
  // undefined, so name the id when the message is made. It also decides how many arguments are due
  // and of which sort; neither this struct nor add() checks that `args` agrees with it.
  MessageId id;
  // The line of the text it concerns, from 1; 0 for a file or run as a whole.
  std::uint64_t line = 0;
  // One for each conversion in the message's text, in the same order: CheckTextCut wants two texts
  // and a number. A line number that the text itself shows goes in here even if it is the same as
  // `line`, because the text has only its arguments to draw on. The two may also differ: in
  // CheckGivenAgain the argument is the earlier line, while the text speaks of the later one as
  // "this line". NotContainer has no conversion, and its list stays empty.
  std::vector<MessageArg> args = {};

  // Compares id, line and arguments in turn, so the same complaint about two lines makes two
  // different messages. The wording takes no part: a text changed in the list leaves comparisons
  // of messages as they were. Arguments compare by what they kept, with the limit that MessageArg
  // has for long texts.
  friend bool operator==(const Message&, const Message&) = default;
};

// Where messages go as they are said, one at a time.
class MessageSink {
 public:
  // Virtual, so that a sink owned through a pointer to this base is destroyed as what it is;
  // without it, deleting a MessageList that way would be undefined behaviour and could leak the
  // messages it holds.
  virtual ~MessageSink() = default;
  // The one function a sink has to supply; the overload below ends here too. The message comes by
  // value and belongs to the sink, which may move it into its own storage. A caller says a message
  // where it finds the fault and then goes on or returns, as read_container does before its
  // verdict, so adding must not be taken as a way to stop the work.
  virtual void add(Message message) = 0;
  void add(MessageId id, std::initializer_list<MessageArg> args = {}, std::uint64_t line = 0) {
    // Mind the order: the parameters are id, args, line, but the fields of Message are id, line,
    // args. The arguments are copied into a vector because the array behind an initializer list
    // lasts only as long as the call, whereas a sink may keep the message. Being given a Message,
    // this add() resolves to the virtual one and does not call itself.
    add(Message{id, line, std::vector<MessageArg>(args)});
  }
};

// Keeps the messages, for tests and for front ends that show them later.
class MessageList final : public MessageSink {
 public:
  using MessageSink::add;
  // Takes over the message that was passed by value, so its strings and arguments are moved rather
  // than copied a second time. Messages stay in the order in which they were said, and equal ones
  // are kept as often as they come. That order matters to a reader, since a hint refers to the
  // message before it.
  void add(Message message) override { messages_.push_back(std::move(message)); }
  // A view into the list, not a copy: it lasts as long as the list does, and it shows messages
  // added later. A reference or iterator to a single message is another matter, as the next add()
  // may move the storage and leave it dangling. Finish adding before walking over it, or copy what
  // has to stay.
  const std::vector<Message>& messages() const { return messages_; }
  // True only if no message of whatever kind was added. That is not the same as a failed or a
  // clear outcome: an UnknownColourName, after which a conversion goes on, makes it false just as
  // NotContainer does. To know whether a check found something of its own, go through messages()
  // with is_check_finding().
  bool empty() const { return messages_.empty(); }

 private:
  // Grows with each add() and has no limit on the number of messages; what is limited is the text
  // each argument keeps, so a huge value costs no more than a long one. There is no way to clear
  // it, so use a new list for each reading whose messages are to be told apart.
  std::vector<Message> messages_;
};

// Forgets them: for a reading whose messages nobody is told.
class IgnoredMessages final : public MessageSink {
 public:
  using MessageSink::add;
  // The message is built before it arrives here, with its arguments copied, and then dropped; a
  // reading with this sink saves the keeping and the showing, not the making. What the reading
  // returns is unaffected: read_container still answers Rejected, so a caller can try whether a
  // file is a SYSTEM.DAT without a word being said. The parameter has no name because it is not
  // used.
  void add(Message) override {}
};

}  // namespace sysconv
