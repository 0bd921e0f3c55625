// The command line: its options, and the form and names a file gets.
#include "driver/command_line.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sysconv {
namespace {

// Turns the arguments into a Request or the one message that refuses them, and a source's name
// into the names its conversion uses. parse_command_line() collects options and files in one pass,
// then settles help and version, two contradicting actions, the fit of the options by misfit(),
// and last the name given with -o. As the fit is judged after the pass, options may stand in any
// order. An option that takes the next argument has to be both listed here and handled in the
// loop.
constexpr std::string_view kOptionsWithValue[] = {"-o", "--output", "--get", "--set", "--ignore"};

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
  // No message shows this empty name: the options that do not go with converting have an only_with
  // text, and a second action is noted only after a first.
  return {};
}

// What a request does, as the options below go with it: an action, or the
// dry run of --set.
enum Does : std::uint8_t {
  // One bit each, so that a table row can join several; does() gives exactly one of them.
  kConverts = 1U << 0U,
  kChecks = 1U << 1U,
  kGets = 1U << 2U,
  kSets = 1U << 3U,
  kDiffs = 1U << 4U,
  kDryRuns = 1U << 5U,
};

Does does(const Request& request) {
  switch (request.action) {
    case Action::Check: return kChecks;
    case Action::Get: return kGets;
    // A dry run is a kind of its own because --ignore goes with it but not with a --set that
    // writes.
    case Action::Set: return request.dry_run ? kDryRuns : kSets;
    case Action::Diff: return kDiffs;
    case Action::Convert:
    case Action::Help:
    case Action::Version: break;
  }
  return kConverts;
}

// The one table of which option goes with what. An option that only
// shapes an action names it (--values goes only with --get); one that
// another action contradicts is told with that action.
struct OptionFit {
  std::string_view option;
  bool (*given)(const Request&);
  std::uint8_t goes_with;
  std::string_view only_with;  // empty: told as a conflict with the action
};

// The order decides which misfit is told where there are several: --check with -o and --values is
// told about -o.
constexpr OptionFit kOptionFits[] = {
    {"-o", [](const Request& r) { return r.output.has_value(); }, kConverts, {}},
    {"--beside", [](const Request& r) { return r.conversion.beside; }, kConverts, {}},
    {"--strict", [](const Request& r) { return r.conversion.strict; }, kConverts, {}},
    {"--dry-run", [](const Request& r) { return r.dry_run; }, kSets | kDryRuns, "--set"},
    {"--values", [](const Request& r) { return r.values; }, kGets, "--get"},
    {"--json", [](const Request& r) { return r.json; }, kChecks | kGets | kDiffs | kSets | kDryRuns,
     "--check, --get, --diff or --set"},
    {"--ignore", [](const Request& r) { return !r.ignored.empty(); }, kDiffs | kDryRuns, "--diff or --set --dry-run"},
};

// Two options that each fit the request but not each other.
constexpr std::pair<std::string_view, std::string_view> kExclusive[] = {{"-o", "--beside"}, {"--values", "--json"}};

// Gives the first rule broken, or nullopt: the options against the action, then the pairs that
// exclude each other. --get with --values and --json passes the first loop, since both go with
// kGets, and is refused by the second.
std::optional<Message> misfit(const Request& request) {
  const Does done = does(request);
  // Finds an option by its name in kOptionFits, so kExclusive must spell names as that table does;
  // a name not found counts as not given.
  const auto given = [&](std::string_view option) {
    for (const OptionFit& fit : kOptionFits) {
      if (fit.option == option) return fit.given(request);
    }
    return false;
  };
  for (const OptionFit& fit : kOptionFits) {
    // --ignore goes with 16 | 32 = 48; a plain --set is 8, which shares no bit and is a misfit,
    // while a dry run is 32 and fits.
    if (!fit.given(request) || (fit.goes_with & done) != 0) continue;
    if (!fit.only_with.empty()) return Message{MessageId::OptionOnlyWith, 0, {fit.option, fit.only_with}};
    if (fit.option == "-o" && done == kChecks) return Message{MessageId::CheckTakesNoOutput};
    return Message{MessageId::OptionsConflict, 0, {option_of(request.action), fit.option}};
  }
  for (const auto& [first, second] : kExclusive) {
    if (given(first) && given(second)) return Message{MessageId::OptionsConflict, 0, {first, second}};
  }
  return std::nullopt;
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
  // Convert doubles as "nothing asked yet", as no option asks for it. The same action asked again
  // changes nothing, so --get and --set can be repeated.
  const auto ask = [&](Action action) {
    if (request.action == Action::Convert) {
      request.action = action;
    } else if (request.action != action && !also) {
      also = action;
    }
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An argument of fewer than two characters, such as "-" or an empty one, counts as a file.
    // "/?" is the one option without a dash.
    if (options_ended || argument.size() < 2 || (argument[0] != '-' && argument != "/?")) {
      request.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h" || argument == "/?") {
      only = Action::Help;
    } else if (argument == "--version") {
      // Help wins over version, whichever comes first.
      if (!only) only = Action::Version;
    } else if (argument == "--check") {
      ask(Action::Check);
    } else if (argument == "--diff") {
      ask(Action::Diff);
    } else if (argument == "--get" || argument == "--set" || argument == "--ignore") {
      if (i + 1 == arguments.size()) return Message{MessageId::OptionNeedsValue, 0, {argument}};
      // Taken as the value even if it starts with a dash; moving i past it keeps it from being
      // read as an option or file.
      const std::string& value = arguments[++i];
      if (argument == "--get") {
        ask(Action::Get);
        request.keys.push_back(value);
      } else if (argument == "--set") {
        ask(Action::Set);
        request.assignments.push_back(value);
      } else {
        request.ignored.push_back(value);
      }
    } else if (argument == "--dry-run" || argument == "-n") {
      request.dry_run = true;
    } else if (argument == "--json") {
      request.json = true;
    } else if (argument == "--values") {
      request.values = true;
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
      // 9 is the length of "--output=". With nothing after it the name is empty, which is refused
      // after the loop.
      request.output = argument.substr(9);
    } else {
      return Message{MessageId::UnknownOption, 0, {argument}};
    }
  }
  // Comes before the checks below, so --help with both --check and --diff still gives help; an
  // unknown option or a missing value has already returned its message.
  if (only) {
    request.action = *only;
    return request;
  }
  if (also) return Message{MessageId::OptionsConflict, 0, {option_of(request.action), option_of(*also)}};
  if (auto refused = misfit(request)) return *refused;
  if (request.output) {
    // No files at all passes, since sources_of() then gives the one default source.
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
    // The bare name is kept before the directory goes in front of it; no separator is added
    // between the two here.
    beside_source = destination;
    destination.insert(0, directory_part(source));
  }
  return Plan{*form, std::string(source), std::move(destination), std::move(beside_source)};
}

std::span<const std::string_view> sources_of(const Request& request) {
  // Static, so that the returned span stays valid after the call; the other span refers to
  // request.files and lasts only as long as that vector is unchanged.
  static constexpr std::string_view kDefaultSources[] = {kDefaultSource};
  if (request.files.empty()) return kDefaultSources;
  return request.files;
}

}  // namespace sysconv
