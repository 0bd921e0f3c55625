// The console handler that removes the temporary file.
#include "driver/windows/removal.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace sysconv::windows {
namespace {

// The console's handler runs on a thread of its own, so the name is kept
// in a fixed buffer; the file is opened to allow its deletion.
wchar_t pending_removal[32768];
std::atomic<bool> removal_armed{false};

// Every console event ends the process by default: Ctrl-C, Ctrl-Break,
// closing the console, logging off and shutting down.
BOOL WINAPI remove_temporary_file(DWORD) {
  if (removal_armed.exchange(false)) ::DeleteFileW(pending_removal);
  return FALSE;  // on to the default handler, which ends the process
}

}  // namespace

void install_removal_handler() {
  static const bool installed = ::SetConsoleCtrlHandler(remove_temporary_file, TRUE);
  (void)installed;
}

bool arm_removal(const std::wstring& path) {
  if (path.size() >= std::size(pending_removal)) return false;
  std::copy(path.c_str(), path.c_str() + path.size() + 1, pending_removal);
  removal_armed = true;
  return true;
}

void disarm_removal() { removal_armed = false; }

}  // namespace sysconv::windows
