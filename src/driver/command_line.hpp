// What a command line asks for: the direction and the two file names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sysconv {

enum class Direction : std::uint8_t { TextToBinary, BinaryToText };

struct Plan {
  Direction direction;
  std::string source;
  std::string destination;  // always in the working directory
};

inline constexpr std::string_view kDefaultSource = "SYSTEM.INI";
inline constexpr std::string_view kDefaultBinary = "SYSTEM.DAT";
inline constexpr std::string_view kDecompiledText = "SYSTEM.INI.decompiled";

// `arguments` excludes the program's name; only the first is looked at.
// No plan (nullopt) for an argument without a ".".
std::optional<Plan> plan_conversion(std::span<const std::string> arguments);

}  // namespace sysconv
