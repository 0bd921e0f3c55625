// The assignments --set and the editor make, KEY=VALUE: the row each sets
// and its value as given, and the checks of them that need no file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/messages.hpp"
#include "document/key_names.hpp"
#include "settings/settings.hpp"

namespace sysconv {

// One KEY=VALUE of --set: the row it sets, and the key and value as given,
// without the white space around them.
struct Assignment {
  SettingRow target;
  std::string key;
  std::string value;

  friend bool operator==(const Assignment&, const Assignment&) = default;
};

// Why `value` cannot be given to any setting, if it cannot: it is empty
// (SetWithoutValue), or it is not text a line of a text form carries as it
// is, and that no terminal showing it takes for a command: UTF-8 without
// control characters (C1 too), line separators, bidirectional controls or
// ";" (SetValueNotText), since the same value is written into text forms.
// The message quotes `given`, the assignment as it was given.
std::optional<Message> refuse_value(std::string_view given, std::string_view value);

// Parses one KEY=VALUE, split at its first "=". The key must name exactly
// one row (NoSuchKey, NoSuchKeyRow, SetNeedsRow for a bare key with rows);
// the value must pass refuse_value().
std::variant<Assignment, Message> parse_assignment(std::string_view argument);

// Checks the assignments before any file is touched: a value refuse_value()
// refuses, a row given twice (SetGivenTwice), or a value that no record can
// hold, as the setting's codec judges it (not a number, out of range, not
// one of the names it takes, too long ...). One message for each assignment
// with a problem, in the order given; none when all are accepted. Whether a
// file can hold a value it depends on (NO_AGE outside mode 1) is the edit's
// to judge. The edit (document/edit.hpp) applies it to whatever
// assignments it is given, so no front end can take a value --set refuses.
std::vector<Message> check_assignments(std::span<const Assignment> assignments);

// What --set and the editor take as a value of `setting`, for people: the
// rule in words, made from the codec's range, choices and field, and a
// few values it takes and refuses, for examples that check_assignments()
// judges as they say. What a file's other settings let a value do (NO_AGE
// outside mode 1, ATTENUATION beyond its base levels) is the edit's to
// judge and is not in it.
struct ValueHelp {
  std::string rule;
  std::vector<std::string> taken;
  std::vector<std::string> refused;
};
ValueHelp value_help(const Setting& setting);

// parse_assignment() for each argument, then check_assignments(): the
// assignments, or one message for each argument with a problem, so that
// a user mends them all at once.
std::variant<std::vector<Assignment>, std::vector<Message>> read_assignments(std::span<const std::string> arguments);

}  // namespace sysconv
