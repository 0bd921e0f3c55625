// The console handler that removes the temporary files.
#include "driver/windows/removal.hpp"

#include "driver/files.hpp"

#include <windows.h>

#include <map>
#include <mutex>

namespace sysconv::windows {
namespace {

// The console's handler runs on a thread of its own, so the names are
// kept under a lock; each file is opened to allow its deletion.
std::mutex pending_lock;
std::map<std::uint64_t, std::wstring>& pending() {
  static std::map<std::uint64_t, std::wstring> names;
  return names;
}
std::uint64_t next_armed = 1;

// Held while a batch's renames are made: the console's handler waits for
// them before it lets the process end.
std::mutex renames_lock;

// Every console event ends the process by default: Ctrl-C, Ctrl-Break,
// closing the console, logging off and shutting down.
BOOL WINAPI remove_temporary_files(DWORD) {
  const std::lock_guard<std::mutex> renamed(renames_lock);
  const std::lock_guard<std::mutex> held(pending_lock);
  for (const auto& [armed, path] : pending()) ::DeleteFileW(path.c_str());
  pending().clear();
  return FALSE;  // on to the default handler, which ends the process
}

}  // namespace

void install_removal_handler() {
  static const bool installed = ::SetConsoleCtrlHandler(remove_temporary_files, TRUE);
  (void)installed;
}

std::uint64_t arm_removal(const std::wstring& path) {
  const std::lock_guard<std::mutex> held(pending_lock);
  const std::uint64_t armed = next_armed++;
  pending().emplace(armed, path);
  return armed;
}

void disarm_removal(std::uint64_t armed) {
  const std::lock_guard<std::mutex> held(pending_lock);
  pending().erase(armed);
}

}  // namespace sysconv::windows

namespace sysconv {

void HeldSignals::hold() {
  if (held_) return;
  windows::install_removal_handler();
  windows::renames_lock.lock();
  held_ = true;
}

void HeldSignals::release() {
  if (!held_) return;
  windows::renames_lock.unlock();
  held_ = false;
}

}  // namespace sysconv
