// The command line: its options, and the form and names a file gets.
#include "driver/command_line.hpp"

#include <algorithm>
#include <iterator>

namespace sysconv {
namespace {

constexpr std::string_view kOptionsWithValue[] = {"-o", "--output", "--get", "--set"};

// The option that asks for each action, for a message that names two.
std::string_view option_of(Action action) {
  switch (action) {
    case Action::Check: return "--check";
    case Action::Get: return "--get";
    case Action::Set: return "--set";
    case Action::Diff: return "--diff";
    case Action::Convert:
    case Action::Help:
    case Action::Version: break;
  }
  return {};
}

}  // namespace

bool takes_a_value(std::string_view option) {
  return std::find(std::begin(kOptionsWithValue), std::end(kOptionsWithValue), option) != std::end(kOptionsWithValue);
}

std::variant<Request, Message> parse_command_line(std::span<const std::string> arguments) {
  Request request;
  bool options_ended = false;
  std::optional<Action> only;  // --help or --version, which take no files
  // The second action asked for, if any: one run does one thing.
  std::optional<Action> also;
  const auto ask = [&](Action action) {
    if (request.action == Action::Convert) {
      request.action = action;
    } else if (request.action != action && !also) {
      also = action;
    }
  };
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
      ask(Action::Check);
    } else if (argument == "--diff") {
      ask(Action::Diff);
    } else if (argument == "--get" || argument == "--set") {
      if (i + 1 == arguments.size()) return Message{MessageId::OptionNeedsValue, 0, {argument}};
      if (argument == "--get") {
        if (!request.keys.empty()) return Message{MessageId::OptionGivenTwice, 0, {argument}};
        ask(Action::Get);
        request.keys = arguments[++i];
      } else {
        ask(Action::Set);
        request.assignments.push_back(arguments[++i]);
      }
    } else if (argument == "--beside") {
      request.conversion.beside = true;
    } else if (argument == "--strict") {
      request.conversion.strict = true;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 == arguments.size()) return Message{MessageId::OptionNeedsName, 0, {argument}};
      if (request.output) return Message{MessageId::OptionGivenTwice, 0, {argument}};
      request.output = arguments[++i];
    } else if (argument.starts_with("--output=")) {
      if (request.output) return Message{MessageId::OptionGivenTwice, 0, {"--output"}};
      request.output = argument.substr(9);
    } else {
      return Message{MessageId::UnknownOption, 0, {argument}};
    }
  }
  if (only) {
    request.action = *only;
    return request;
  }
  if (also) return Message{MessageId::OptionsConflict, 0, {option_of(request.action), option_of(*also)}};
  if (request.action == Action::Get || request.action == Action::Set || request.action == Action::Diff) {
    const std::string_view option = option_of(request.action);
    if (request.output) return Message{MessageId::OptionsConflict, 0, {option, "-o"}};
    if (request.conversion.beside) return Message{MessageId::OptionsConflict, 0, {option, "--beside"}};
    if (request.conversion.strict) return Message{MessageId::OptionsConflict, 0, {option, "--strict"}};
    if (request.action == Action::Diff && request.files.size() > 2) {
      return Message{MessageId::DiffOfMore, 0, {request.files.size()}};
    }
  }
  if (request.action == Action::Check) {
    if (request.conversion.beside) return Message{MessageId::OptionsConflict, 0, {"--check", "--beside"}};
    if (request.conversion.strict) return Message{MessageId::OptionsConflict, 0, {"--check", "--strict"}};
  }
  if (request.output && request.conversion.beside) return Message{MessageId::OptionsConflict, 0, {"-o", "--beside"}};
  if (request.output) {
    if (request.action == Action::Check) return Message{MessageId::CheckTakesNoOutput};
    if (request.files.size() > 1) return Message{MessageId::OutputOfSeveral, 0, {request.files.size()}};
    if (request.output->empty()) return Message{MessageId::OptionNeedsName, 0, {"-o"}};
  }
  return request;
}

std::optional<Plan> plan_conversion(std::string_view source, const std::optional<std::string>& output, bool beside) {
  const std::optional<Form> form = form_of(source);
  if (!form) return std::nullopt;
  std::string destination = output ? *output : converted_name(source, *form);
  std::string beside_source;
  if (beside) {
    beside_source = destination;
    destination.insert(0, directory_part(source));
  }
  return Plan{*form, std::string(source), std::move(destination), std::move(beside_source)};
}

std::span<const std::string_view> sources_of(const Request& request) {
  static constexpr std::string_view kDefaultSources[] = {kDefaultSource};
  if (request.files.empty()) return kDefaultSources;
  return request.files;
}

}  // namespace sysconv
