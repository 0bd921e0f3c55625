// Every message the converter prints, one line each on standard output, and
// the small formatter that fills them in ("%s" a text, "%d" a number,
// "%08X" eight hexadecimal digits). A text is shown with its control bytes
// and backslashes escaped, so that no file name or line can split a message
// or drive the terminal.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "config/stream.hpp"

namespace sysconv::message {

inline constexpr std::string_view kSourceOpen = "Could not open source file %s\n";
inline constexpr std::string_view kSourceRead = "Could not read source file %s\n";
inline constexpr std::string_view kDestinationOpen = "Cannot open destination file %s\n";
inline constexpr std::string_view kDestinationWrite = "Cannot write destination file %s\n";
inline constexpr std::string_view kSameFile = "Source and destination are the same file %s\n";
inline constexpr std::string_view kOutOfMemory = "Not enough memory to finish the conversion\n";
inline constexpr std::string_view kNotContainer = "Possibly not SYSTEM.DAT file\n";
inline constexpr std::string_view kUnknownColourName = "Unknown color '%s'\n";
inline constexpr std::string_view kUnknownColourValue = "Unknown color definition 0x%08X\n";
inline constexpr std::string_view kMissingValue = "Missing value for '%s' in line %d\n";
inline constexpr std::string_view kUnknownKey = "Unknown Parameter '%s' in line %d\n";
inline constexpr std::string_view kEmptyThreshold = "Leerer oder fehlender 'Threshold%d=' Eintrag\n";
inline constexpr std::string_view kEmptyWeight = "Leerer oder fehlender %d. Wert (%d Hz) im 'Weight=' Eintrag\n";
inline constexpr std::string_view kNoSetting = "No setting found in %s, so %s holds the built-in defaults\n";
inline constexpr std::string_view kUnpairedSurrogate = "Unpaired UTF-16 surrogate in line %d, read as U+FFFD\n";
inline constexpr std::string_view kOddByte = "UTF-16 text ends in half a character in line %d, read as U+FFFD\n";
inline constexpr std::string_view kTextReplaced = "Control characters or ';' in %s written as '?'\n";
// Hints: a line after a message, saying what to do about it.
inline constexpr std::string_view kHintTextForm = "Hint: %s is a text form; give it a name ending in .INI to compile it\n";
inline constexpr std::string_view kHintRenameFirst = "Hint: to compile %s, first rename it to a name ending in .INI\n";
inline constexpr std::string_view kNoExtension =
    "sysconv: %s has no \".\": give a text form ending in .INI, or a SYSTEM.DAT to decompile\n";
inline constexpr std::string_view kSameDestination = "%s and %s would both write %s: nothing is converted\n";

// What --check finds besides the messages above: "%s" first is the key.
inline constexpr std::string_view kCheckNotANumber = "%s: '%s' is not wholly a number, read as %d\n";
inline constexpr std::string_view kCheckCut = "%s: %s does not fit, stored as %d\n";
inline constexpr std::string_view kCheckPastEntries = "%s: holds %d entries, the numbers after them are ignored\n";
inline constexpr std::string_view kCheckNoEffect = "%s: %s changes nothing, only %d does\n";
inline constexpr std::string_view kCheckOutOfRange = "%s: %s is not from %d to %d, the setting stays as it was\n";
inline constexpr std::string_view kCheckNoAge = "%s: counts only after SYSTEM_MODE=1, the line changes nothing\n";
inline constexpr std::string_view kCheckNotALanguage = "%s: %s is not a language from 1 to 5, language 1 is taken\n";
inline constexpr std::string_view kCheckNotASet = "%s: set %s is not from 1 to 5, stored as %d\n";
inline constexpr std::string_view kCheckNotADirection = "%s: '%s' is neither a number nor VERTICAL, 0 is taken\n";
inline constexpr std::string_view kCheckNotAPrinter = "%s: '%s' is not a printer name, the setting stays as it was\n";
inline constexpr std::string_view kCheckTextCut = "%s: '%s' is cut to %d characters\n";
inline constexpr std::string_view kCheckNoSuchRow = "%s: no such row, the line is dropped\n";
inline constexpr std::string_view kCheckGivenAgain = "%s: given in line %d too, this line's value counts\n";
inline constexpr std::string_view kCheckGivenAgainEntries = "%s: given in line %d too, this line sets %d of its entries again\n";
inline constexpr std::string_view kCheckNoSetting = "No setting found: a conversion writes the built-in defaults\n";
inline constexpr std::string_view kCheckNotShown = "%s holds %s, which its line %s reads back as %s\n";

inline constexpr std::array kAll{
    kSourceOpen,         kSourceRead,        kDestinationOpen,    kDestinationWrite, kSameFile,
    kOutOfMemory,        kNotContainer,      kUnknownColourName,  kUnknownColourValue, kMissingValue,
    kUnknownKey,         kEmptyThreshold,    kEmptyWeight,        kNoSetting,        kUnpairedSurrogate,
    kOddByte,            kTextReplaced,      kHintTextForm,       kHintRenameFirst,    kCheckNotANumber,
    kCheckCut,           kCheckPastEntries,  kCheckNoEffect,      kCheckOutOfRange,  kCheckNoAge,
    kCheckNotALanguage,  kCheckNotASet,      kCheckNotADirection, kCheckNotAPrinter, kCheckTextCut,
    kCheckNoSuchRow,     kCheckGivenAgain,   kCheckGivenAgainEntries, kCheckNoSetting, kCheckNotShown,
    kNoExtension,        kSameDestination,
};

// A text that is escaped already, such as a message inside another one.
struct Escaped {
  std::string_view text;
};

class Arg {
 public:
  // Implicit, so that a call lists its values plainly.
  Arg(std::string_view text) : text_(text) {}
  Arg(Escaped text) : text_(text.text), escaped_(true) {}
  Arg(const std::string& text) : text_(text) {}
  template <std::integral Number>
  Arg(Number number) : number_(static_cast<long long>(number)), is_number_(true) {}

  void append_to(std::string& out, std::string_view conversion) const;

 private:
  std::string_view text_;
  long long number_ = 0;
  bool is_number_ = false;
  bool escaped_ = false;
};

// Fills the conversions of `format` with `args` in order and writes the line.
void emit(ByteSink& out, std::string_view format, std::initializer_list<Arg> args = {});

}  // namespace sysconv::message
