// Resolving a destination's links under Windows, and the folders held
// open that files are opened, made and renamed in by name alone.
#include "driver/windows/link_walk.hpp"

#include <cstring>
#include <vector>

#include "driver/windows/handle.hpp"
#include "driver/windows/text.hpp"

namespace sysconv::windows {
namespace {

std::optional<FileIdentity> identity_at(const std::wstring& path) {
  // Asking for no access rights is enough to query the identity, and FILE_FLAG_BACKUP_SEMANTICS
  // lets a folder open as well, which locate() needs for the parent. Links are followed.
  const HANDLE file = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  return identity_from(info);
}

// Windows compares file names without regard to letter case, in every
// script; the invariant upper case stands for that.
std::wstring compared_form(const std::wstring& name) {
  if (name.empty()) return name;
  // The first call only measures and the second fills the buffer. If either fails, the name comes
  // back as it was, so it then compares with its letter case.
  const int size = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()),
                                   nullptr, 0, nullptr, nullptr, 0);
  std::wstring upper(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size <= 0 || ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()),
                                   upper.data(), size, nullptr, nullptr, 0) != size) {
    return name;
  }
  return upper;
}

}  // namespace

std::optional<std::wstring> resolve_links(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The attributes are those of the last name itself, not of a link's target. A path with nothing
  // there yet passes unchanged, so a new output can be named; links among its parent folders are
  // not resolved here.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so Windows follows the whole chain of links; a
  // dangling link or a loop fails here.
  const OwnedHandle target(
      ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target.valid()) return std::nullopt;
  std::wstring resolved = final_path_of(target.get());
  if (resolved.empty()) return std::nullopt;
  return resolved;
}

std::wstring full_path_of(const std::wstring& path) {
  // The size asked for counts the closing null, the length returned later does not: "C:\a.txt"
  // gives 9, then 8. A length that reaches the size means the path grew between the calls, and
  // nothing was filled in.
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  return full;
}

std::optional<std::pair<std::wstring, std::wstring>> folder_and_name(const std::wstring& path) {
  const std::wstring full = full_path_of(path);
  // A device's name ("NUL", "CON.DAT") becomes "\\.\NUL": no file in a folder.
  if (full.empty() || full.starts_with(L"\\\\.\\")) return std::nullopt;
  const std::wstring folder = directory_of(full);
  // With "C:\work" as working directory, "out\a.txt" splits into "C:\work\out\" and "a.txt";
  // "out\" leaves no name and is refused.
  std::wstring name = full.substr(folder.size());
  if (name.empty()) return std::nullopt;
  return std::pair{folder, std::move(name)};
}

SharedDirectory open_directory(const std::wstring& path) {
  // Traversal is all that files in it need, and even a folder that may
  // not be listed grants it.
  OwnedHandle folder(::CreateFileW(path.empty() ? L"." : path.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) return nullptr;
  // The folder stays held until the last holder of the pointer lets go.
  return std::make_shared<const OwnedHandle>(std::move(folder));
}

Opened open_in(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
               ULONG options) {
  Opened opened;
  // UNICODE_STRING counts bytes in 16 bits, so 0xFFFE, or 32767 characters, is the longest name; a
  // longer one would be cut short by the cast below.
  if (name.empty() || name.size() * sizeof(wchar_t) > 0xFFFE) {
    opened.error = ERROR_INVALID_NAME;
    return opened;
  }
  std::wstring text(name);
  UNICODE_STRING unicode;
  unicode.Buffer = text.data();
  unicode.Length = unicode.MaximumLength = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  // With `directory` as the root, the name is looked up from the open folder, wherever its path
  // leads by now. The native call heeds case unless told otherwise.
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, directory, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE file = INVALID_HANDLE_VALUE;
  // FILE_SYNCHRONOUS_IO_NONALERT requires SYNCHRONIZE access, so both are added whatever the
  // caller passes.
  const NTSTATUS result = ::NtCreateFile(&file, access | SYNCHRONIZE, &attributes, &status, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, share, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  // Failures are the negative NTSTATUS values; they become Windows error codes for the caller.
  if (result < 0) {
    opened.error = ::RtlNtStatusToDosError(result);
    return opened;
  }
  opened.handle = OwnedHandle(file);
  return opened;
}

std::optional<FileState> state_in(HANDLE directory, std::wstring_view name) {
  const Opened opened =
      open_in(directory, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (!opened.handle.valid()) return std::nullopt;
  return state_of(opened.handle.get());
}

bool rename_into(HANDLE file, HANDLE directory, std::wstring_view name) {
  // The name is relative to the folder: the folder itself, not a path to
  // it, says where the file goes.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  // The rest of the structure is zero from the vector, and the name's length is in bytes, without
  // a closing null.
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = directory;
  rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK status{};
  return ::NtSetInformationFile(file, &status, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation) >= 0;
}

std::wstring final_path_of(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  // A buffer too small returns the size needed, null included: a path of 300 characters gives 301
  // first, then 300. A failure gives 0 and skips the retry.
  if (length >= path.size()) {
    path.resize(length);
    length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path;
}

std::wstring directory_of(const std::wstring& path) {
  // The colon counts as a separator, so "C:a.txt" gives "C:" and not the working directory's empty
  // string.
  const std::size_t end = path.find_last_of(L"/\\:");
  if (end == std::wstring::npos) return {};
  return path.substr(0, end + 1);
}

}  // namespace sysconv::windows

namespace sysconv {

std::optional<Location> locate(const std::string& path) {
  const auto target = windows::resolve_links(windows::utf16_of(path));
  if (!target) return std::nullopt;
  const std::wstring full = windows::full_path_of(*target);
  const std::wstring folder = windows::directory_of(full);
  const std::wstring name = full.substr(folder.size());
  // Also stops a path that full_path_of() could not resolve, since an empty path has an empty
  // name.
  if (name.empty()) return std::nullopt;
  const auto directory = windows::identity_at(folder);
  if (!directory) return std::nullopt;
  // The folder must exist, but the file need not: its identity is then empty, and the folder with
  // the upper-case name still tells the place.
  return Location{*directory, windows::utf8_of(name), windows::identity_at(full),
                  windows::utf8_of(windows::compared_form(name))};
}

}  // namespace sysconv
