// Wildcards in the file arguments on Windows: matched against the long
// names of a directory, never through FindFirstFile's own matching, which
// also tries the 8.3 short names (so that "*.ini" would find "a.ini2").
#include "driver/windows/wildcards.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "driver/command_line.hpp"
#include "driver/windows/text.hpp"

namespace sysconv::windows {
namespace {

constexpr std::wstring_view kWildcards = L"*?";
constexpr std::wstring_view kDirectoryEnds = L"\\/:";

bool is_option(const std::string& argument) {
  return (argument.size() > 1 && argument[0] == '-') || argument == "/?";
}

// Each character as one piece, so that ? takes a character beyond UTF-16's
// first plane whole.
std::vector<std::wstring_view> characters_of(std::wstring_view text) {
  std::vector<std::wstring_view> characters;
  for (std::size_t i = 0; i < text.size();) {
    const bool pair = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]);
    const std::size_t length = pair ? 2 : 1;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// With the system's uppercase table, the one NTFS compares names with.
int compare_without_case(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

bool comes_before(const std::wstring& a, const std::wstring& b) {
  const int order = compare_without_case(a, b);
  return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && a < b);
}

// The names a pattern matches, each after the directory part as typed;
// none where the argument holds no wildcard in its last component, or
// holds one before it (a directory is never searched for). Among options, a
// name that begins with "-" gets .\ in front, so that it stays a file.
std::vector<std::string> names_matching(const std::string& argument, bool among_options) {
  const std::wstring wide = utf16_of(argument);
  const std::size_t directory_end = wide.find_last_of(kDirectoryEnds);
  const std::size_t name_start = directory_end == std::wstring::npos ? 0 : directory_end + 1;
  const std::wstring directory = wide.substr(0, name_start);
  const std::wstring pattern = wide.substr(name_start);
  if (pattern.find_first_of(kWildcards) == std::wstring::npos) return {};
  if (directory.find_first_of(kWildcards) != std::wstring::npos) return {};

  const std::wstring everything = directory + L"*";
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileExW(everything.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::vector<std::wstring> names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) continue;
    if (matches_wildcard(pattern, name)) names.emplace_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);

  std::sort(names.begin(), names.end(), comes_before);
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::wstring& name : names) {
    const bool looks_like_option = directory.empty() && among_options && name.starts_with(L'-');
    paths.push_back(utf8_of((looks_like_option ? L".\\" : directory) + name));
  }
  return paths;
}

}  // namespace

bool matches_wildcard(std::wstring_view pattern, std::wstring_view name) {
  const std::vector<std::wstring_view> wanted = characters_of(pattern);
  const std::vector<std::wstring_view> given = characters_of(name);
  std::size_t p = 0;
  std::size_t n = 0;
  // After a mismatch, the last * takes one character more and matching
  // goes on from there; earlier stars need not be revisited.
  std::optional<std::size_t> last_star;
  std::size_t taken_by_star = 0;
  while (n < given.size()) {
    if (p < wanted.size() && wanted[p] == L"*") {
      last_star = p++;
      taken_by_star = n;
    } else if (p < wanted.size() && (wanted[p] == L"?" || compare_without_case(wanted[p], given[n]) == CSTR_EQUAL)) {
      ++p;
      ++n;
    } else if (last_star) {
      p = *last_star + 1;
      n = ++taken_by_star;
    } else {
      return false;
    }
  }
  while (p < wanted.size() && wanted[p] == L"*") ++p;
  return p == wanted.size();
}

std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  expanded.reserve(arguments.size());
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!options_ended && is_option(argument)) {
      expanded.push_back(argument);
      if (argument == "--") options_ended = true;
      // A value such as "KEY=?" or a destination is never a file to look for.
      if (takes_a_value(argument) && i + 1 < arguments.size()) expanded.push_back(arguments[++i]);
      continue;
    }
    std::vector<std::string> names = names_matching(argument, !options_ended);
    if (names.empty()) {
      expanded.push_back(argument);
    } else {
      expanded.insert(expanded.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    }
  }
  return expanded;
}

}  // namespace sysconv::windows
