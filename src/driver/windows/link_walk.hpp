// The file a destination's links lead to under Windows.
#pragma once

#include <windows.h>
// After <windows.h>, on whose types it builds: the native calls that open
// a name in a folder held open.
#include <winternl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "driver/windows/handle.hpp"

namespace sysconv::windows {

// A link is written through: its target is the file that gets replaced. One
// that leads nowhere or in a loop is refused (none), rather than replaced
// by a file of its own.
std::optional<std::wstring> resolve_links(const std::wstring& path);

// The directory part of a path, with its last separator; empty for a name
// in the working directory.
std::wstring directory_of(const std::wstring& path);

// The absolute path as Windows reads a path (its trailing dots and blanks
// dropped, "..", "." and the working directory resolved); empty where it
// cannot be had.
std::wstring full_path_of(const std::wstring& path);

// The folder a path names and the name in it, as Windows reads the path;
// nullopt for a device's name or a path that ends in a folder.
std::optional<std::pair<std::wstring, std::wstring>> folder_and_name(const std::wstring& path);

// A folder held open, shared by a source and the outputs that write in it:
// without FILE_SHARE_DELETE, so that nobody can rename or remove it while
// the run works in it. nullptr where it does not open.
using SharedDirectory = std::shared_ptr<const OwnedHandle>;
SharedDirectory open_directory(const std::wstring& path);  // "" for the working directory

// `name` in `directory`, never a path walked again: the name's own link is
// followed, unless FILE_OPEN_REPARSE_POINT is among `options`.
// Synchronous; a handle that is not valid, with the Windows error, where it
// does not open.
struct Opened {
  OwnedHandle handle;
  DWORD error = ERROR_SUCCESS;
};
Opened open_in(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
               ULONG options);

// What `name` in `directory` is itself, a link not followed; nullopt where
// there is nothing of that name (or it cannot be asked).
std::optional<FileState> state_in(HANDLE directory, std::wstring_view name);

// Renames the open file `file` (opened with DELETE access) to `name` in
// `directory`, over a file of that name.
bool rename_into(HANDLE file, HANDLE directory, std::wstring_view name);

// The path an open file or folder has now, as "\\?\C:\...".
std::wstring final_path_of(HANDLE file);

}  // namespace sysconv::windows
