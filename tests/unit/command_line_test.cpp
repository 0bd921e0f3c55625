// The command line: its options, and the direction and file names a file
// gets.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "driver/command_line.hpp"

namespace sysconv {
namespace {

TEST(CommandLine, ExtensionChoosesTheDirection) {
  const struct {
    std::string source;
    Direction direction;
    const char* destination;
  } cases[] = {
      {"SYSTEM.INI", Direction::TextToBinary, "SYSTEM.DAT"},
      {"setup.ini", Direction::TextToBinary, "setup.DAT"},
      {"SETUP.INI", Direction::TextToBinary, "SETUP.DAT"},
      {"x.Ini", Direction::TextToBinary, "x.DAT"},
      {"cfg/Site-A.ini", Direction::TextToBinary, "Site-A.DAT"},
      {"../a.b/c.d.ini", Direction::TextToBinary, "c.d.DAT"},
      {"SYSTEM.DAT", Direction::BinaryToText, "SYSTEM.INI.decompiled"},
      {"SYSTEM.INI.BAK", Direction::BinaryToText, "SYSTEM.INI.decompiled"},
      {"a.INI2", Direction::BinaryToText, "SYSTEM.INI.decompiled"},
      {"a.INF", Direction::BinaryToText, "SYSTEM.INI.decompiled"},
      {"../SYSTEM", Direction::BinaryToText, "SYSTEM.INI.decompiled"},
      {"dir.ini/SYSTEM", Direction::BinaryToText, "SYSTEM.INI.decompiled"},
  };
  for (const auto& c : cases) {
    const auto plan = plan_conversion(c.source);
    ASSERT_TRUE(plan.has_value()) << c.source;
    EXPECT_EQ(plan->direction, c.direction) << c.source;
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
    ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << std::get<Misuse>(parsed).message;
    const Request& request = std::get<Request>(parsed);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.files, c.files);
    EXPECT_EQ(request.output, c.output);
  }
}

TEST(CommandLine, MisusesAreOneLineEach) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"-x"}, "sysconv: unknown option -x; see sysconv --help"},
      {{"--helpme"}, "sysconv: unknown option --helpme; see sysconv --help"},
      {{"a.ini", "-o"}, "sysconv: -o needs the name of the file to write; see sysconv --help"},
      {{"-o", "x", "-o", "y", "a.ini"}, "sysconv: only one -o may be given; see sysconv --help"},
      {{"-o", "x.DAT", "a.ini", "b.ini"},
       "sysconv: -o names the output of one file, but 2 files are given; see sysconv --help"},
      {{"--check", "-o", "x", "a.ini"}, "sysconv: --check writes nothing, so it takes no -o; see sysconv --help"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(std::holds_alternative<Misuse>(parsed)) << c.message;
    EXPECT_EQ(std::get<Misuse>(parsed).message, c.message);
  }
}

}  // namespace
}  // namespace sysconv
