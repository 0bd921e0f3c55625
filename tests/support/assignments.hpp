// Assignments for the tests of --set: parsed from KEY=VALUE texts, and a
// few random ones that --set accepts, for the property tests.
#pragma once

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "syntax/message_text.hpp"
#include "support/text_generator.hpp"
#include "document/assignment.hpp"
#include "settings/settings.hpp"

namespace sysconv::testing {

// The assignments of texts that are known to be accepted.
inline std::vector<Assignment> assignments_of(const std::vector<std::string>& arguments) {
  auto read = read_assignments(arguments);
  if (const auto* refused = std::get_if<std::vector<Message>>(&read)) {
    throw std::runtime_error("refused: " + format(refused->front()));
  }
  return std::get<std::vector<Assignment>>(std::move(read));
}

// One to four assignments of any setting, keys and values in the forms a
// text may give them, kept where --set accepts them all; sometimes led by
// SYSTEM_MODE=1, which lets NO_AGE through.
inline std::vector<std::string> accepted_arguments(TextFormGenerator& generator) {
  std::vector<std::string> arguments;
  if (generator.chance(20)) arguments.emplace_back("SYSTEM_MODE=1");
  const std::size_t wanted = arguments.size() + static_cast<std::size_t>(generator.pick(1, 4));
  for (int tries = 0; tries < 30 && arguments.size() < wanted; ++tries) {
    const Setting& setting = kSettings[static_cast<std::size_t>(generator.pick(0, kSettings.size() - 1))];
    arguments.push_back(generator.key_text(setting) + "=" + generator.value_for(setting));
    if (!std::holds_alternative<std::vector<Assignment>>(read_assignments(arguments))) arguments.pop_back();
  }
  return arguments;
}

// The lines KEY=VALUE, each with "\n", as a text would give them.
inline std::string lines_of(const std::vector<Assignment>& assignments) {
  std::string lines;
  for (const Assignment& assignment : assignments) lines += assignment.key + "=" + assignment.value + "\n";
  return lines;
}

}  // namespace sysconv::testing
