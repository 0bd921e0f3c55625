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
#define SYSCONV_MESSAGES(X)                                                                                            \
  /* Files and the run. */                                                                                             \
  X(SourceOpen, Told, Report, "Could not open source file %s")                                                         \
  X(SourceRead, Told, Report, "Could not read source file %s")                                                         \
  X(DestinationOpen, Told, Report, "Cannot open destination file %s")                                                  \
  X(DestinationWrite, Told, Report, "Cannot write destination file %s")                                                \
  X(DestinationNotDurable, Told, Report, "Destination file %s is written, but the system did not confirm that it is on disk") \
  X(SameFile, Told, Report, "Source and destination are the same file %s")                                             \
  X(OutOfMemory, Told, Report, "Not enough memory to finish the conversion")                                           \
  X(NotContainer, Told, Report, "Possibly not SYSTEM.DAT file")                                                        \
  X(SameDestination, Told, Report, "%s and %s would both write %s: nothing is converted")                              \
  X(TemporaryLeft, Told, Report, "Could not remove the temporary file %s beside %s; delete it")                        \
  X(DestinationNotPermitted, Told, Report, "Cannot write destination file %s: not permitted")                          \
  X(FileLocked, Told, Report, "%s is locked by another run or program, and is left as it was; try again later")        \
  X(ChangedMeanwhile, Told, Report, "%s was changed by another program during the run, and is left as it is; nothing was written") \
  X(ReplacedMeanwhile, Told, Report, "%s was replaced, moved or made a link during the run, and is left as it is; nothing was written") \
  X(StrictHeldBack, Told, Report, "%s is not written: --strict writes no file about which anything is said")         \
  X(StandardOutputClosed, Told, Errors, "sysconv: standard output is closed, so -o - has nowhere to write")            \
  X(StandardOutputWrite, Told, Errors, "sysconv: could not write to standard output")                                  \
  /* Reading and writing a text form. */                                                                               \
  X(UnknownColourName, Told, Report, "Unknown color '%s'")                                                             \
  X(UnknownColourValue, Told, Report, "Unknown color definition 0x%08X")                                               \
  X(MissingValue, Told, Report, "Missing value for '%s' in line %d")                                                   \
  X(UnknownKey, Told, Report, "Unknown Parameter '%s' in line %d")                                                     \
  X(EmptyThreshold, Told, Report, "Leerer oder fehlender 'Threshold%d=' Eintrag")                                      \
  X(EmptyWeight, Told, Report, "Leerer oder fehlender %d. Wert (%d Hz) im 'Weight=' Eintrag")                          \
  X(NoSetting, Told, Report, "No setting found in %s, so %s holds the built-in defaults")                              \
  X(UnpairedSurrogate, Told, Report, "Unpaired UTF-16 surrogate in line %d, read as U+FFFD")                           \
  X(OddByte, Told, Report, "UTF-16 text ends in half a character in line %d, read as U+FFFD")                          \
  X(TextReplaced, Told, Report, "Control characters or ';' in %s written as '?'")                                      \
  X(CannotAddLine, Told, Report, "Cannot add a line to %s: it is one line of UTF-16 without a mark, ending in half a character") \
  X(CannotEndFirstLine, Told, Report, "Cannot add a line to %s: its text ends in its first line, which would then read in another encoding") \
  X(BinaryFormNotEdited, Told, Report, "%s is a SYSTEM.DAT, not a text form, and is left as it was; give it a name not ending in .INI") \
  /* Hints: a line after a message, saying what to do about it. */                                                     \
  X(HintTextForm, Hint, Report, "Hint: %s is a text form; give it a name ending in .INI to compile it")                \
  X(HintRenameFirst, Hint, Report, "Hint: to compile %s, first rename it to a name ending in .INI")                    \
  X(HintBinaryForm, Hint, Report, "Hint: %s is a SYSTEM.DAT; give it a name not ending in .INI to decompile it")       \
  /* What a check finds besides the messages above; "%s" first is the key. */                                          \
  X(CheckNotANumber, Finding, Report, "%s: '%s' is not wholly a number, read as %d")                                   \
  X(CheckCut, Finding, Report, "%s: %s does not fit, stored as %d")                                                    \
  X(CheckPastEntries, Finding, Report, "%s: holds %d entries, the numbers after them are ignored")                     \
  X(CheckNoEffect, Finding, Report, "%s: %s changes nothing, only %d does")                                            \
  X(CheckOutOfRange, Finding, Report, "%s: %s is not from %d to %d, the setting stays as it was")                      \
  X(CheckNoAge, Finding, Report, "%s: counts only after SYSTEM_MODE=1, the line changes nothing")                      \
  X(CheckNotALanguage, Finding, Report, "%s: %s is not a language from 1 to 5, language 1 is taken")                   \
  X(CheckNotASet, Finding, Report, "%s: set %s is not from %d to %d, stored as %d")                                    \
  X(CheckNotADirection, Finding, Report, "%s: '%s' is neither a number nor VERTICAL, 0 is taken")                      \
  X(CheckNotAPrinter, Finding, Report, "%s: '%s' is not a printer name, the setting stays as it was")                  \
  X(CheckTextCut, Finding, Report, "%s: '%s' is cut to %d bytes of UTF-8")                                               \
  X(CheckNoSuchRow, Finding, Report, "%s: no such row, the line is dropped")                                           \
  X(CheckGivenAgain, Finding, Report, "%s: given in line %d too, this line's value counts")                            \
  X(CheckGivenAgainEntries, Finding, Report, "%s: given in line %d too, this line sets %d of its entries again")       \
  X(CheckNoSetting, Finding, Report, "No setting found: a conversion writes the built-in defaults")                    \
  X(CheckNotShown, Finding, Report, "%s holds %s, which its line %s reads back as %s")                                 \
  /* A command line that asks for nothing this program does (standard error). */                                       \
  X(NoExtension, Misuse, Errors, "sysconv: %s has no \".\": give a text form ending in .INI, or a SYSTEM.DAT to decompile") \
  X(UnknownOption, Misuse, Errors, "sysconv: unknown option %s; see sysconv --help")                                   \
  X(OptionNeedsName, Misuse, Errors, "sysconv: %s needs the name of the file to write; see sysconv --help")            \
  X(OptionGivenTwice, Misuse, Errors, "sysconv: only one %s may be given; see sysconv --help")                         \
  X(OutputOfSeveral, Misuse, Errors, "sysconv: -o names the output of one file, but %d files are given; see sysconv --help") \
  X(CheckTakesNoOutput, Misuse, Errors, "sysconv: --check writes nothing, so it takes no -o; see sysconv --help")      \
  X(OptionsConflict, Misuse, Errors, "sysconv: %s and %s cannot be given together; see sysconv --help")                \
  X(OptionNeedsValue, Misuse, Errors, "sysconv: %s needs a value after it; see sysconv --help")                        \
  X(OptionOnlyWith, Misuse, Errors, "sysconv: %s goes only with %s; see sysconv --help")                              \
  /* Keys and assignments of --get and --set that name or set no setting (standard error). */                          \
  X(NoSuchKey, Misuse, Errors, "sysconv: no setting is named '%s'; settings.md lists every key")                       \
  X(NoSuchKeyRow, Misuse, Errors, "sysconv: '%s' names no row: %s has rows 1 to %d")                                   \
  X(SetNeedsRow, Misuse, Errors, "sysconv: --set takes one row of %s: %s1 to %s%d")                                    \
  X(SetWithoutValue, Misuse, Errors, "sysconv: --set %s gives no value: write KEY=VALUE")                              \
  X(SetValueNotText, Misuse, Errors, "sysconv: --set %s: a value cannot hold control characters, line separators, bidirectional controls, ';' or bytes that are not UTF-8") \
  X(SetGivenTwice, Misuse, Errors, "sysconv: --set gives %s twice")                                                    \
  X(SetIgnoresAssigned, Misuse, Errors, "sysconv: --ignore %s would leave out what --set %s changes; see sysconv --help") \
  /* Values of --set that no file can hold (standard error); "%s=%s" is the assignment as given. */                    \
  X(SetNotANumber, Misuse, Errors, "sysconv: %s=%s is not a number; no file changed")                                  \
  X(SetNotHeld, Misuse, Errors, "sysconv: %s=%s is not from %d to %d; no file changed")                                \
  X(SetEntryNotHeld, Misuse, Errors, "sysconv: %s=%s holds a number not from %d to %d; no file changed")               \
  X(SetTooManyEntries, Misuse, Errors, "sysconv: %s=%s holds more than %d numbers; no file changed")                   \
  X(SetNotOneOf, Misuse, Errors, "sysconv: %s=%s is not one of %s; no file changed")                                   \
  X(SetTooLong, Misuse, Errors, "sysconv: %s=%s is longer than %d bytes of UTF-8; no file changed")                  \
  X(SetListEndsEarly, Misuse, Errors, "sysconv: %s=%s: the list ends at its first 0, so the numbers after it are lost; no file changed") \
  /* Values of --set that a file cannot hold; "%s:" first is the file. */                                              \
  X(SetReadsBackOtherwise, Told, Errors, "sysconv: %s: %s=%s would read back as %s, so the file is left as it was")    \
  X(SetChangesAnother, Told, Errors, "sysconv: %s: %s would also change %s to %s, so the file is left as it was")      \
  X(SetFindsMore, Told, Errors, "sysconv: %s: %s=%s would make --check report line %d, so the file is left as it was") \
  X(EditNotReadBack, Told, Errors, "sysconv: %s: the edited file would not read back as it should, so it is left as it was") \
  /* --set changes all its files or none. */                                                                           \
  X(SetTooManyFiles, Misuse, Errors, "sysconv: --set holds each file it changes until all are written, at most %d files here, but %d are given; no file changed") \
  X(SetNothingChanged, Told, Errors, "sysconv: %d of the %d files cannot be changed as asked, so no file is changed")   \
  X(SetPartlyChanged, Told, Errors, "sysconv: %d of the %d files are changed and the others are as they were; run the same --set again to finish") \
  X(SetChangedUntold, Told, Errors, "sysconv: %d of the %d files are changed as asked, but what was said of them could not be written to standard output")

enum class MessageId : std::uint8_t {
#define SYSCONV_MESSAGE_ID(name, kind, stream, text) name,
  SYSCONV_MESSAGES(SYSCONV_MESSAGE_ID)
#undef SYSCONV_MESSAGE_ID
};

enum class MessageKind : std::uint8_t { Told, Hint, Finding, Misuse };
enum class MessageStream : std::uint8_t { Report, Errors };

inline constexpr std::string_view kMessageTexts[] = {
#define SYSCONV_MESSAGE_TEXT(name, kind, stream, text) text,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_TEXT)
#undef SYSCONV_MESSAGE_TEXT
};
inline constexpr std::string_view kMessageNames[] = {
#define SYSCONV_MESSAGE_NAME(name, kind, stream, text) #name,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_NAME)
#undef SYSCONV_MESSAGE_NAME
};
inline constexpr MessageKind kMessageKinds[] = {
#define SYSCONV_MESSAGE_KIND(name, kind, stream, text) MessageKind::kind,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_KIND)
#undef SYSCONV_MESSAGE_KIND
};
inline constexpr MessageStream kMessageStreams[] = {
#define SYSCONV_MESSAGE_STREAM(name, kind, stream, text) MessageStream::stream,
    SYSCONV_MESSAGES(SYSCONV_MESSAGE_STREAM)
#undef SYSCONV_MESSAGE_STREAM
};
inline constexpr std::size_t kMessageCount = std::size(kMessageTexts);

constexpr MessageKind kind_of(MessageId id) { return kMessageKinds[static_cast<std::size_t>(id)]; }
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
  MessageArg(const char* text) : MessageArg(std::string_view(text)) {}
  MessageArg(const std::string& text) : MessageArg(std::string_view(text)) {}
  // A text of `length` bytes that begins with `start`: all of it, or at
  // least its first kEchoedBytes + 1 bytes (one more than are shown, to
  // find where a character begins).
  MessageArg(std::string_view start, std::uint64_t length);
  template <std::integral Number>
  MessageArg(Number number) : value_(static_cast<std::int64_t>(number)) {}

  bool is_number() const { return std::holds_alternative<std::int64_t>(value_); }
  std::int64_t number() const { return is_number() ? std::get<std::int64_t>(value_) : 0; }
  // The text as far as it is shown; cut() says whether that is less than
  // all of it, and length() how long it is.
  const std::string& text() const;
  std::uint64_t length() const { return is_number() ? 0 : std::get<Text>(value_).length; }
  bool cut() const { return length() > text().size(); }

  friend bool operator==(const MessageArg&, const MessageArg&) = default;

 private:
  struct Text {
    std::string shown;
    std::uint64_t length = 0;
    friend bool operator==(const Text&, const Text&) = default;
  };
  std::variant<Text, std::int64_t> value_;
};

struct Message {
  MessageId id;
  // The line of the text it concerns, from 1; 0 for a file or run as a whole.
  std::uint64_t line = 0;
  std::vector<MessageArg> args = {};

  friend bool operator==(const Message&, const Message&) = default;
};

// Where messages go as they are said, one at a time.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void add(Message message) = 0;
  void add(MessageId id, std::initializer_list<MessageArg> args = {}, std::uint64_t line = 0) {
    add(Message{id, line, std::vector<MessageArg>(args)});
  }
};

// Keeps the messages, for tests and for front ends that show them later.
class MessageList final : public MessageSink {
 public:
  using MessageSink::add;
  void add(Message message) override { messages_.push_back(std::move(message)); }
  const std::vector<Message>& messages() const { return messages_; }
  bool empty() const { return messages_.empty(); }

 private:
  std::vector<Message> messages_;
};

// Forgets them: for a reading whose messages nobody is told.
class IgnoredMessages final : public MessageSink {
 public:
  using MessageSink::add;
  void add(Message) override {}
};

}  // namespace sysconv
