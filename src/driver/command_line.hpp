// What a command line asks for: converting or checking files, with the
// form and the two names of each conversion; or help, or the version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "textform/document.hpp"

namespace sysconv {

struct Plan {
  Form source_form;  // and the destination is of the other form
  std::string source;
  std::string destination;  // in the working directory, unless named by -o
};

enum class Action : std::uint8_t { Convert, Check, Help, Version };

struct Request {
  Action action = Action::Convert;
  std::vector<std::string_view> files;  // into the arguments; none: SYSTEM.INI
  std::optional<std::string> output;  // -o: the destination of the one file
};

// `arguments` excludes the program's name, and outlives the request, which
// refers to its files. Options come before, between and after the files,
// until "--". A command line that asks for nothing
// this program does gives the one message to tell the user.
std::variant<Request, Message> parse_command_line(std::span<const std::string> arguments);

// The conversion of `source` by its extension; nullopt for a name without
// a ".". `output` replaces the destination name.
std::optional<Plan> plan_conversion(std::string_view source, const std::optional<std::string>& output = std::nullopt);

// The files of a request, SYSTEM.INI where it names none.
std::span<const std::string_view> sources_of(const Request& request);

}  // namespace sysconv
