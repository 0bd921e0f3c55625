// The file a destination's links lead to under Windows.
#pragma once

#include <optional>
#include <string>

namespace sysconv::windows {

// A link is written through: its target is the file that gets replaced. One
// that leads nowhere or in a loop is refused (none), rather than replaced
// by a file of its own.
std::optional<std::wstring> resolve_links(const std::wstring& path);

// The directory part of a path, with its last separator; empty for a name
// in the working directory.
std::wstring directory_of(const std::wstring& path);

}  // namespace sysconv::windows
