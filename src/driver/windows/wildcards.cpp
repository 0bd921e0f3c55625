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

// The names in `directory` (as typed, with its separator) that `pattern`
// matches, sorted; only directories where the pattern is a directory part.
std::vector<std::wstring> names_in(const std::wstring& directory, std::wstring_view pattern, bool directories_only) {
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
    if (directories_only && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    if (matches_wildcard(pattern, name)) names.emplace_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end(), comes_before);
  return names;
}

// The paths an argument's wildcards match, component by component, so that
// sites\*\SYSTEM.INI finds each site's file; the parts without wildcards
// as typed. None where the argument holds no wildcard. Among options, a
// name that begins with "-" gets .\ in front, so that it stays a file.
std::vector<std::string> names_matching(const std::string& argument, bool among_options) {
  const std::wstring wide = utf16_of(argument);
  if (wide.find_first_of(kWildcards) == std::wstring::npos) return {};
  std::vector<std::wstring> paths{std::wstring()};
  for (std::size_t start = 0; start < wide.size();) {
    const std::size_t separator = wide.find_first_of(kDirectoryEnds, start);
    const bool last = separator == std::wstring::npos;
    const std::size_t end = last ? wide.size() : separator + 1;
    const std::wstring_view component = std::wstring_view(wide).substr(start, (last ? end : separator) - start);
    const std::wstring_view piece = std::wstring_view(wide).substr(start, end - start);
    if (component.find_first_of(kWildcards) == std::wstring::npos) {
      for (std::wstring& path : paths) path += piece;
    } else {
      const std::wstring_view after = piece.substr(component.size());  // its separator, if any
      std::vector<std::wstring> matched;
      for (const std::wstring& path : paths) {
        for (const std::wstring& name : names_in(path, component, !last)) matched.push_back(path + name + std::wstring(after));
      }
      if (matched.empty()) return {};
      paths = std::move(matched);
    }
    start = end;
  }
  // Parts typed after the last pattern must lead somewhere, as a shell's
  // pattern matches only paths that exist.
  std::erase_if(paths, [](const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
  if (paths.empty()) return {};
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::wstring& path : paths) {
    const bool looks_like_option = among_options && path.starts_with(L'-');
    names.push_back(utf8_of(looks_like_option ? L".\\" + path : path));
  }
  return names;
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
