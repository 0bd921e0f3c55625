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

}  // namespace

std::optional<Plan> plan_conversion(std::span<const std::string> arguments) {
  if (arguments.empty()) {
    return Plan{Direction::TextToBinary, std::string(kDefaultSource), std::string(kDefaultBinary)};
  }
  const std::string& source = arguments.front();
  // The last "." anywhere counts, even one in a directory part.
  const std::size_t dot = source.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  if (!equals_folded(std::string_view(source).substr(dot), ".INI")) {
    return Plan{Direction::BinaryToText, source, std::string(kDecompiledText)};
  }
  // The extension's "." lies in the file name itself, so dropping it leaves
  // the name's stem.
  const std::string_view name = file_name_of(std::string_view(source).substr(0, dot));
  return Plan{Direction::TextToBinary, source, std::string(name) + ".DAT"};
}

}  // namespace sysconv
