// The command line: its options, and the form and file names a file gets.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "driver/command_line.hpp"
#include "support/messages.hpp"

namespace sysconv {
namespace {

TEST(CommandLine, ExtensionChoosesTheForm) {
  const struct {
    std::string source;
    Form form;
    const char* destination;
  } cases[] = {
      {"SYSTEM.INI", Form::Text, "SYSTEM.DAT"},
      {"setup.ini", Form::Text, "setup.DAT"},
      {"SETUP.INI", Form::Text, "SETUP.DAT"},
      {"x.Ini", Form::Text, "x.DAT"},
      {"cfg/Site-A.ini", Form::Text, "Site-A.DAT"},
      {"../a.b/c.d.ini", Form::Text, "c.d.DAT"},
      {"SYSTEM.DAT", Form::Binary, "SYSTEM.INI.decompiled"},
      {"SYSTEM.INI.BAK", Form::Binary, "SYSTEM.INI.decompiled"},
      {"a.INI2", Form::Binary, "SYSTEM.INI.decompiled"},
      {"a.INF", Form::Binary, "SYSTEM.INI.decompiled"},
      {"../SYSTEM", Form::Binary, "SYSTEM.INI.decompiled"},
      {"dir.ini/SYSTEM", Form::Binary, "SYSTEM.INI.decompiled"},
  };
  for (const auto& c : cases) {
    const auto plan = plan_conversion(c.source);
    ASSERT_TRUE(plan.has_value()) << c.source;
    EXPECT_EQ(plan->source_form, c.form) << c.source;
    EXPECT_EQ(plan->source, c.source);
    EXPECT_EQ(plan->destination, c.destination);
    EXPECT_EQ(plan_conversion(c.source, "out/other.name")->destination, "out/other.name") << c.source;
  }
  for (const std::string source : {"SYSTEM", "", "dir/SYSTEM"}) EXPECT_FALSE(plan_conversion(source)) << source;
}

TEST(CommandLine, OptionsAndFiles) {
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> files;
    std::optional<std::string> output;
  } cases[] = {
      {{}, Action::Convert, {}, std::nullopt},
      {{"a.ini", "b.dat"}, Action::Convert, {"a.ini", "b.dat"}, std::nullopt},
      {{"--help"}, Action::Help, {}, std::nullopt},
      {{"a.ini", "-h"}, Action::Help, {"a.ini"}, std::nullopt},
      {{"/?"}, Action::Help, {}, std::nullopt},
      {{"--version"}, Action::Version, {}, std::nullopt},
      {{"--version", "--help"}, Action::Help, {}, std::nullopt},
      {{"--check", "a.ini", "b.dat"}, Action::Check, {"a.ini", "b.dat"}, std::nullopt},
      {{"a.ini", "--check"}, Action::Check, {"a.ini"}, std::nullopt},
      {{"-o", "x.DAT", "a.ini"}, Action::Convert, {"a.ini"}, "x.DAT"},
      {{"a.dat", "--output", "edit.ini"}, Action::Convert, {"a.dat"}, "edit.ini"},
      {{"--output=x.DAT", "a.ini"}, Action::Convert, {"a.ini"}, "x.DAT"},
      {{"--", "--help", "-o"}, Action::Convert, {"--help", "-o"}, std::nullopt},
      {{"-"}, Action::Convert, {"-"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << format(std::get<Message>(parsed));
    const Request& request = std::get<Request>(parsed);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(std::vector<std::string>(request.files.begin(), request.files.end()), c.files);
    EXPECT_EQ(request.output, c.output);
  }
}

TEST(CommandLine, MisusesAreOneLineEach) {
  const struct {
    std::vector<std::string> arguments;
    Message message;
  } cases[] = {
      {{"-x"}, {MessageId::UnknownOption, 0, {"-x"}}},
      {{"--helpme"}, {MessageId::UnknownOption, 0, {"--helpme"}}},
      {{"a.ini", "-o"}, {MessageId::OptionNeedsName, 0, {"-o"}}},
      {{"a.ini", "--output"}, {MessageId::OptionNeedsName, 0, {"--output"}}},
      {{"-o", "x", "-o", "y", "a.ini"}, {MessageId::OptionGivenTwice, 0, {"-o"}}},
      {{"-o", "x", "--output=y", "a.ini"}, {MessageId::OptionGivenTwice, 0, {"--output"}}},
      {{"-o", "x.DAT", "a.ini", "b.ini"}, {MessageId::OutputOfSeveral, 0, {2}}},
      {{"--check", "-o", "x", "a.ini"}, {MessageId::CheckTakesNoOutput}},
      {{"--output=", "a.ini"}, {MessageId::OptionNeedsName, 0, {"-o"}}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Message>(parsed)) << format(c.message);
    EXPECT_EQ(std::get<Message>(parsed), c.message);
  }
}

}  // namespace
}  // namespace sysconv
