// What a command line asks for: converting, checking, reading, changing or
// comparing files, with the form and the two names of each conversion; or
// help, or the version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "document/document.hpp"

namespace sysconv {

// The name that stands for standard output after -o.
inline constexpr std::string_view kStandardOutput = "-";

struct Plan {
  Form source_form;  // and the destination is of the other form
  std::string source;
  // In the working directory, unless named by -o or beside the source;
  // kStandardOutput for standard output.
  std::string destination;
  // The destination's name in the source's directory, where it is written
  // beside the source (--beside); empty otherwise.
  std::string beside_source;
  bool in_place = false;  // the destination is the source itself (--set)
  bool to_standard_output() const { return destination == kStandardOutput; }
};

// How a conversion treats what it finds.
struct Conversion {
  bool beside = false;  // destinations in their sources' directories
  bool strict = false;  // a file with any message or finding is not written
};

enum class Action : std::uint8_t { Convert, Check, Get, Set, Diff, Help, Version };

struct Request {
  Action action = Action::Convert;
  std::vector<std::string_view> files;  // into the arguments; none: SYSTEM.INI
  std::optional<std::string> output;  // -o: the destination of the one file
  Conversion conversion;
  std::vector<std::string_view> keys;     // each --get KEY[,KEY...], in their order
  std::vector<std::string> assignments;   // --set KEY=VALUE, in their order
  std::vector<std::string_view> ignored;  // each --ignore KEY[,KEY...]
  bool dry_run = false;  // --set: tell what would change, change nothing
  bool json = false;     // one JSON object per file and line
  bool values = false;   // --get: the bare values
};

// Whether an option takes the next argument as its value (-o NAME,
// --get KEYS, --set KEY=VALUE, --ignore KEYS): that argument is no file.
bool takes_a_value(std::string_view option);

// `arguments` excludes the program's name, and outlives the request, which
// refers to its files. Options come before, between and after the files,
// until "--". A command line that asks for nothing
// this program does gives the one message to tell the user.
std::variant<Request, Message> parse_command_line(std::span<const std::string> arguments);

// The conversion of `source` by its extension; nullopt for a name without
// a ".". `output` replaces the destination name; `beside` puts the
// destination in the source's directory.
std::optional<Plan> plan_conversion(std::string_view source, const std::optional<std::string>& output = std::nullopt,
                                    bool beside = false);

// The files of a request, SYSTEM.INI where it names none.
std::span<const std::string_view> sources_of(const Request& request);

}  // namespace sysconv
