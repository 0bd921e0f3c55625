// The assignments of --set: parsed, and checked as the settings' codecs
// judge a value, before any file is read.
#include "document/assignment.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "settings/codec.hpp"
#include "settings/value_scan.hpp"
#include "syntax/ascii.hpp"
#include "syntax/encoding.hpp"
#include "syntax/message_text.hpp"
#include "syntax/writable_text.hpp"
#include "text/writer.hpp"

namespace sysconv {
namespace {

// A value a line carries as it is: UTF-8, nothing the text form writes as
// "?", and nothing that would steer a terminal that shows it.
bool is_writable_value(std::string_view value) {
  // Only the return value counts here; the text written to `scratch` is thrown away.
  std::string scratch;
  if (append_writable_text(scratch, value)) return false;
  for (std::size_t i = 0; i < value.size();) {
    // The test for a missing character must come before its code and size are used. Stepping by
    // the size takes a character of several bytes as one.
    const auto character = next_utf8(value, i);
    if (!character || steers_a_terminal(character->code)) return false;
    i += character->size;
  }
  return true;
}

}  // namespace

// Judges `value` alone; `given` is only what the message quotes. Emptiness is asked first, so that
// a missing value gets its own message.
std::optional<Message> refuse_value(std::string_view given, std::string_view value) {
  if (value.empty()) return Message{MessageId::SetWithoutValue, 0, {given}};
  if (!is_writable_value(value)) return Message{MessageId::SetValueNotText, 0, {given}};
  return std::nullopt;
}

// Settles the key and the form of the value, but not whether the setting takes it; problems_of()
// does that. The key comes first, so an unknown key is reported even where the value is missing
// too.
std::variant<Assignment, Message> parse_assignment(std::string_view argument) {
  // The first "=" splits, so a value may hold others: "X=A=B" gives the key X and the value "A=B".
  // Without any, the whole argument is the key.
  const std::size_t equals = argument.find('=');
  const std::string_view key = trimmed(argument.substr(0, equals));
  const NamedKey lookup = name_key(key);
  switch (lookup.kind) {
    case NamedKey::Row:
      break;
    case NamedKey::Whole: {
      const Setting& setting = *lookup.found.setting;
      return Message{MessageId::SetNeedsRow, 0, {setting.key, setting.key, setting.key, info(setting.field).rows}};
    }
    case NamedKey::NoSuchRow:
    case NamedKey::Unknown:
      return key_problem(lookup, key);
  }
  // The case without "=" is asked separately because npos + 1 wraps to 0, and substr(0) would pass
  // the whole argument off as its value. The empty value is then refused below.
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : trimmed(argument.substr(equals + 1));
  if (auto refused = refuse_value(argument, value)) return std::move(*refused);
  // Key and value are views into the argument; the copies let the assignment outlive it.
  return Assignment{lookup.found, std::string(key), std::string(value)};
}

namespace {

// The problem of each assignment, if it has one: a value no setting takes,
// a row given twice, or a value no record can hold.
std::vector<std::optional<Message>> problems_of(std::span<const Assignment> assignments) {
  // One slot for each assignment, in the same order: read_assignments() relies on this to find the
  // argument behind a problem.
  std::vector<std::optional<Message>> problems(assignments.size());
  for (std::size_t i = 0; i < assignments.size(); ++i) {
    problems[i] = refuse_value(assignments[i].key + "=" + assignments[i].value, assignments[i].value);
    // Looks back only, so the later of two assignments to a row is the one reported. Targets are
    // compared, not the keys as typed, and an earlier assignment counts even if it was itself
    // refused.
    for (std::size_t k = 0; k < i && !problems[i]; ++k) {
      if (assignments[k].target == assignments[i].target) {
        problems[i] =
            Message{MessageId::SetGivenTwice, 0, {key_of(*assignments[i].target.setting, assignments[i].target.row)}};
      }
    }
    if (problems[i]) continue;
    // A new record of defaults for each assignment keeps one from influencing the check of the
    // next. What assign() writes into it is dropped; only its refusal matters.
    Record scratch;
    ValueScan scan;
    const Setting& setting = *assignments[i].target.setting;
    if (auto refused = assign(setting, assignments[i].target.row, scan_whole(scan, setting, assignments[i].value),
                              scratch)) {
      // Keeps the codec's message id, but puts key and value in front of its arguments, so the
      // texts of these messages must count on that order.
      Message message{refused->id, 0, {assignments[i].key, assignments[i].value}};
      for (MessageArg& arg : refused->args) message.args.push_back(std::move(arg));
      problems[i] = std::move(message);
    }
  }
  return problems;
}

}  // namespace

// An empty result means that no assignment was refused.
std::vector<Message> check_assignments(std::span<const Assignment> assignments) {
  std::vector<Message> refused;
  for (std::optional<Message>& problem : problems_of(assignments)) {
    if (problem) refused.push_back(std::move(*problem));
  }
  return refused;
}

namespace {

// The values from `least` to `most`, in words.
std::string from_to(const EntryRange& range) {
  // Two neighbouring values read better as a choice: 0 and 1 give "0 or 1", while 0 and 3 give
  // "from 0 to 3".
  if (range.most == range.least + 1) return decimal(range.least) + " or " + decimal(range.most);
  return "from " + decimal(range.least) + " to " + decimal(range.most);
}

std::string joined(std::span<const std::string> texts) {
  std::string text;
  for (const std::string& each : texts) text.append(text.empty() ? "" : ", ").append(each);
  return text;
}

// `count` copies of `entry`, apart by commas.
std::string entries_of(std::size_t count, std::string_view entry) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.append(i == 0 ? "" : ",").append(entry);
  return text;
}

}  // namespace

// Rule and examples are built from the setting's own range, field and choices, so they follow a
// change to those. Examples written out here, such as "1,5" or "SITE A", do not.
ValueHelp value_help(const Setting& setting) {
  const FieldInfo& field = info(setting.field);
  const EntryRange range = entry_range(setting);
  ValueHelp help;
  switch (control_of(setting)) {
    case Control::Number:
    case Control::Flag:
      help.rule = (control_of(setting) == Control::Flag ? "" : "A whole number ") + from_to(range) + ".";
      help.taken = {decimal(range.least), decimal(range.most)};
      // One number just past the range, and one text that is not a single whole number.
      help.refused = {decimal(range.most + 1), "1,5"};
      // The rules are compared by address, so the extra sentence goes only to a setting whose
      // codec points to this very object.
      if (const auto* own = std::get_if<codec::Own>(&setting.codec); own != nullptr && own->rules == &codec::own::kNoAge) {
        // Outside mode 1 the record holds 1 whatever a value says.
        help.rule += " It counts only in mode 1 (SYSTEM_MODE=1); in any other mode it stays 1.";
        help.taken = {"1"};
      }
      break;
    case Control::List:
      help.rule = "Up to " + decimal(field.columns) + " whole numbers apart by commas or blanks, each " +
                  from_to(range) + "; " +
                  (field.list_end == ListEnd::AtZero
                       ? "the list ends at its first 0, which no other number may follow, and the entries after "
                         "its last number become 0."
                       : "a value sets as many entries as it has numbers, and the others keep theirs.");
      // "1,2" serves as an example only where both numbers lie in the range; a range from 10 to 20
      // shows just "10".
      help.taken = range.least <= 1 && range.most >= 2 ? std::vector<std::string>{"1", "1,2"}
                                                       : std::vector<std::string>{decimal(range.least)};
      // The second example has one entry more than a row holds: eleven for a row of ten.
      help.refused = {decimal(range.most + 1), entries_of(field.columns + 1, "1")};
      if (field.list_end == ListEnd::AtZero) help.refused.emplace_back("1,0,1");
      break;
    case Control::Choice: {
      const std::vector<std::string> choices = choices_of(setting);
      // Letter case is mentioned only if some choice contains a letter; for plain numbers it would
      // mean nothing.
      const bool names = std::any_of(choices.begin(), choices.end(), [](const std::string& choice) {
        return std::any_of(choice.begin(), choice.end(), is_letter);
      });
      help.rule = "One of " + joined(choices) + (names ? ", in any letter case." : ".");
      // front() and back() need at least one choice; with exactly one, both examples are the same.
      help.taken = {choices.front(), choices.back()};
      break;
    }
    case Control::Text: {
      const auto most = static_cast<std::size_t>(range.most);
      help.rule = "Text of at most " + decimal(range.most) +
                  " bytes of UTF-8 (a letter outside ASCII takes two or more), without control characters or "
                  "\";\"; blanks at either end are dropped.";
      // Cut to fit a short field: with at most 3 bytes the example is "SIT".
      help.taken = {std::string(std::string_view("SITE A").substr(0, most))};
      // Two-byte letters show that the limit counts bytes: for at most 41 bytes the loop stops at
      // 21 letters, which are 42 bytes.
      std::string umlauts;
      while (umlauts.size() <= most) umlauts.append("\xC3\x84");  // U+00C4
      help.refused = {umlauts, "A;B"};
      break;
    }
  }
  return help;
}

// Gives either all the assignments or only messages, one for each bad argument in the order given,
// so a user sees every problem at once. No arguments give an empty list of assignments.
std::variant<std::vector<Assignment>, std::vector<Message>> read_assignments(std::span<const std::string> arguments) {
  std::vector<Assignment> assignments;
  // Each argument's problem: where it does not parse, at once; else once
  // the parsed assignments are checked together.
  std::vector<std::optional<Message>> problems(arguments.size());
  // Needed because arguments that do not parse leave gaps: if the second of three fails,
  // assignments 0 and 1 belong to arguments 0 and 2.
  std::vector<std::size_t> argument_of;  // of each parsed assignment
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    auto parsed = parse_assignment(arguments[i]);
    if (auto* message = std::get_if<Message>(&parsed)) {
      problems[i] = std::move(*message);
    } else {
      assignments.push_back(std::move(std::get<Assignment>(parsed)));
      argument_of.push_back(i);
    }
  }
  // Runs after the loop because a row given twice shows only among all the assignments. An
  // argument that did not parse is not among them, so it cannot make a later one a repeat.
  std::vector<std::optional<Message>> checked = problems_of(assignments);
  // Writes only to slots of parsed arguments, which are still empty, so no message from parsing is
  // lost.
  for (std::size_t k = 0; k < checked.size(); ++k) problems[argument_of[k]] = std::move(checked[k]);
  std::vector<Message> refused;
  for (std::optional<Message>& problem : problems) {
    if (problem) refused.push_back(std::move(*problem));
  }
  if (refused.empty()) return assignments;
  return refused;
}

}  // namespace sysconv
