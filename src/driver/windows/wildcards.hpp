// Wildcards in the file arguments on Windows, where cmd and PowerShell leave
// them to the program: each * and ? stands for the names it matches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sysconv::windows {

// Whether a file name matches a pattern in which * stands for any run of
// characters and ? for exactly one; letters compare without case, as the
// file system compares names.
bool matches_wildcard(std::wstring_view pattern, std::wstring_view name);

// The arguments (UTF-8, without the program's name) with each file argument
// that holds * or ? replaced by the paths it matches, component by
// component (in a directory part only directories match): sorted without
// letter case, hidden and system files left out, the parts without
// wildcards as typed. An argument that matches nothing stays as it is, so
// that the run reports it. Options are no files: an argument that begins
// with "-", "/?", and the value after an option that takes one; everything
// after "--" is a file.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments);

}  // namespace sysconv::windows
