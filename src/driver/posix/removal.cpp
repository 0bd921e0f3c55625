// The signal handlers that remove the temporary files, and their list.
#include "driver/posix/removal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iterator>

#include "driver/files.hpp"

namespace sysconv::posix {
namespace {

// As many as a batch holds.
PendingRemoval pending[OutputBatch::kMostOutputs];

constexpr int kRemovalSignals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_temporary_files_and_die(int signal_number) {
  for (const PendingRemoval& removal : pending) {
    if (removal.armed != 0) ::unlinkat(removal.directory, removal.name, 0);
  }
  // Delivered once the handler returns, with the default action.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

// Looked for after the one taken last, since a batch frees its slots
// together: finding one does not grow with the batch.
PendingRemoval* arm_removal(int directory, std::string_view name) {
  static std::size_t after_last = 0;
  if (name.size() >= sizeof pending[0].name) return nullptr;
  for (std::size_t step = 0; step < std::size(pending); ++step) {
    const std::size_t at = (after_last + step) % std::size(pending);
    PendingRemoval& slot = pending[at];
    if (slot.armed != 0) continue;
    after_last = (at + 1) % std::size(pending);
    slot.directory = directory;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.armed = 1;
    return &slot;
  }
  return nullptr;
}

void disarm_removal(PendingRemoval* removal) {
  if (removal != nullptr) removal->armed = 0;
}

void install_removal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : kRemovalSignals) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_files_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kRemovalSignals) sigaddset(&held, signal_number);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace sysconv::posix
