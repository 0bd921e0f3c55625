// What a command line asks for: converting or checking files, with the
// direction and the two names of each conversion; or help, or the version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sysconv {

enum class Direction : std::uint8_t { TextToBinary, BinaryToText };

struct Plan {
  Direction direction;
  std::string source;
  std::string destination;  // in the working directory, unless named by -o
};

inline constexpr std::string_view kDefaultSource = "SYSTEM.INI";
inline constexpr std::string_view kDefaultBinary = "SYSTEM.DAT";
inline constexpr std::string_view kDecompiledText = "SYSTEM.INI.decompiled";

enum class Action : std::uint8_t { Convert, Check, Help, Version };

struct Request {
  Action action = Action::Convert;
  std::vector<std::string> files;     // none: SYSTEM.INI
  std::optional<std::string> output;  // -o: the destination of the one file
};

// A command line that asks for nothing this program does; the one line to
// tell the user, without its line end.
struct Misuse {
  std::string message;
};

// `arguments` excludes the program's name. Options come before, between
// and after the files, until "--".
std::variant<Request, Misuse> parse_command_line(std::span<const std::string> arguments);

// The conversion of `source` by its extension; nullopt for a name without
// a ".". `output` replaces the destination name.
std::optional<Plan> plan_conversion(std::string_view source, const std::optional<std::string>& output = std::nullopt);

// The conversions of a request's files, SYSTEM.INI where it names none.
std::vector<std::string> sources_of(const Request& request);

}  // namespace sysconv
