// Resolving a destination's links under Windows.
#include "driver/windows/link_walk.hpp"

#include "driver/windows/handle.hpp"
#include "driver/windows/text.hpp"

namespace sysconv::windows {
namespace {

std::optional<FileIdentity> identity_at(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  return identity_from(info);
}

std::wstring full_path_of(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  return full;
}

// Windows compares file names without regard to letter case, in every
// script; the invariant upper case stands for that.
std::wstring compared_form(const std::wstring& name) {
  if (name.empty()) return name;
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
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  const HANDLE target =
      ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(target, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  if (length >= resolved.size()) {
    resolved.resize(length);
    length = ::GetFinalPathNameByHandleW(target, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  }
  ::CloseHandle(target);
  if (length == 0 || length >= resolved.size()) return std::nullopt;
  resolved.resize(length);
  return resolved;
}

std::wstring directory_of(const std::wstring& path) {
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
  if (name.empty()) return std::nullopt;
  const auto directory = windows::identity_at(folder);
  if (!directory) return std::nullopt;
  return Location{*directory, windows::utf8_of(name), windows::identity_at(full),
                  windows::utf8_of(windows::compared_form(name))};
}

}  // namespace sysconv
