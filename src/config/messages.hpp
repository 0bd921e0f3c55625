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

inline constexpr std::array kAll{
    kSourceOpen,         kSourceRead,        kDestinationOpen,    kDestinationWrite, kSameFile,
    kOutOfMemory,        kNotContainer,      kUnknownColourName,  kUnknownColourValue, kMissingValue,
    kUnknownKey,         kEmptyThreshold,    kEmptyWeight,        kNoSetting,        kUnpairedSurrogate,
    kOddByte,            kTextReplaced,      kHintTextForm,       kHintRenameFirst,
};

class Arg {
 public:
  // Implicit, so that a call lists its values plainly.
  Arg(std::string_view text) : text_(text) {}
  Arg(const std::string& text) : text_(text) {}
  template <std::integral Number>
  Arg(Number number) : number_(static_cast<long long>(number)), is_number_(true) {}

  void append_to(std::string& out, std::string_view conversion) const;

 private:
  std::string_view text_;
  long long number_ = 0;
  bool is_number_ = false;
};

// Fills the conversions of `format` with `args` in order and writes the line.
void emit(ByteSink& out, std::string_view format, std::initializer_list<Arg> args = {});

}  // namespace sysconv::message
