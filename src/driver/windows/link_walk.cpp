// Resolving a destination's links under Windows.
#include "driver/windows/link_walk.hpp"

#include "driver/windows/handle.hpp"

namespace sysconv::windows {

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
