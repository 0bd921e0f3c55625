// The command line: its options, and the direction and names a file gets.
#include "driver/command_line.hpp"

#include "textform/ascii.hpp"

namespace sysconv {
namespace {

#ifdef _WIN32
constexpr std::string_view kDirectoryEnd = "/\\:";
#else
constexpr std::string_view kDirectoryEnd = "/";
#endif

std::string_view file_name_of(std::string_view path) {
  const std::size_t end = path.find_last_of(kDirectoryEnd);
  return end == std::string_view::npos ? path : path.substr(end + 1);
}

Misuse misuse(std::string_view what) { return Misuse{"sysconv: " + std::string(what) + "; see sysconv --help"}; }

}  // namespace

std::variant<Request, Misuse> parse_command_line(std::span<const std::string> arguments) {
  Request request;
  bool options_ended = false;
  std::optional<Action> only;  // --help or --version, which take no files
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || (argument[0] != '-' && argument != "/?")) {
      request.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h" || argument == "/?") {
      only = Action::Help;
    } else if (argument == "--version") {
      if (!only) only = Action::Version;
    } else if (argument == "--check") {
      request.action = Action::Check;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 == arguments.size()) return misuse(argument + " needs the name of the file to write");
      if (request.output) return misuse("only one " + argument + " may be given");
      request.output = arguments[++i];
    } else if (argument.starts_with("--output=")) {
      if (request.output) return misuse("only one --output may be given");
      request.output = argument.substr(9);
    } else {
      return misuse("unknown option " + argument);
    }
  }
  if (only) {
    request.action = *only;
    return request;
  }
  if (request.output) {
    if (request.action == Action::Check) return misuse("--check writes nothing, so it takes no -o");
    if (request.files.size() > 1) return misuse("-o names the output of one file, but " +
                                                std::to_string(request.files.size()) + " files are given");
    if (request.output->empty()) return misuse("-o needs the name of the file to write");
  }
  return request;
}

std::optional<Plan> plan_conversion(std::string_view source, const std::optional<std::string>& output) {
  // The last "." anywhere counts, even one in a directory part.
  const std::size_t dot = source.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  Plan plan{Direction::TextToBinary, std::string(source), {}};
  if (!equals_folded(source.substr(dot), ".INI")) {
    plan.direction = Direction::BinaryToText;
    plan.destination = kDecompiledText;
  } else {
    // The extension's "." lies in the file name itself, so dropping it
    // leaves the name's stem.
    plan.destination = std::string(file_name_of(source.substr(0, dot))) + ".DAT";
  }
  if (output) plan.destination = *output;
  return plan;
}

std::vector<std::string> sources_of(const Request& request) {
  if (request.files.empty()) return {std::string(kDefaultSource)};
  return request.files;
}

}  // namespace sysconv
