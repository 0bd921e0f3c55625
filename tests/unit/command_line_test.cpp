// The direction and the file names a command line gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.hpp"

namespace sysconv {
namespace {

TEST(CommandLine, ExtensionChoosesTheDirection) {
  const struct {
    std::vector<std::string> arguments;
    Direction direction;
    const char* source;
    const char* destination;
  } cases[] = {
      {{}, Direction::TextToBinary, "SYSTEM.INI", "SYSTEM.DAT"},
      {{"setup.ini"}, Direction::TextToBinary, "setup.ini", "setup.DAT"},
      {{"SETUP.INI"}, Direction::TextToBinary, "SETUP.INI", "SETUP.DAT"},
      {{"x.Ini", "y.dat"}, Direction::TextToBinary, "x.Ini", "x.DAT"},
      {{"cfg/Site-A.ini"}, Direction::TextToBinary, "cfg/Site-A.ini", "Site-A.DAT"},
      {{"../a.b/c.d.ini"}, Direction::TextToBinary, "../a.b/c.d.ini", "c.d.DAT"},
      {{"SYSTEM.DAT"}, Direction::BinaryToText, "SYSTEM.DAT", "SYSTEM.INI.decompiled"},
      {{"SYSTEM.INI.BAK"}, Direction::BinaryToText, "SYSTEM.INI.BAK", "SYSTEM.INI.decompiled"},
      {{"a.INI2"}, Direction::BinaryToText, "a.INI2", "SYSTEM.INI.decompiled"},
      {{"a.INF"}, Direction::BinaryToText, "a.INF", "SYSTEM.INI.decompiled"},
      {{"../SYSTEM"}, Direction::BinaryToText, "../SYSTEM", "SYSTEM.INI.decompiled"},
      {{"dir.ini/SYSTEM"}, Direction::BinaryToText, "dir.ini/SYSTEM", "SYSTEM.INI.decompiled"},
  };
  for (const auto& c : cases) {
    const auto plan = plan_conversion(c.arguments);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->direction, c.direction) << c.source;
    EXPECT_EQ(plan->source, c.source);
    EXPECT_EQ(plan->destination, c.destination);
  }
}

TEST(CommandLine, ArgumentWithoutDotHasNoPlan) {
  for (const std::string argument : {"SYSTEM", "", "dir/SYSTEM"}) {
    EXPECT_FALSE(plan_conversion(std::vector<std::string>{argument}).has_value()) << argument;
  }
}

}  // namespace
}  // namespace sysconv
