// The signal handlers that remove the temporary files, and their list.
#include "driver/posix/removal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "driver/files.hpp"

namespace sysconv::posix {
namespace {

// As many as a batch holds, also one whose outputs go in place together.
PendingRemoval pending[std::max(OutputBatch::kMostOutputs, OutputBatch::kMostTogether)];

// Every signal whose default action ends the process and that comes from
// outside it (a user, a terminal, a timer, a limit), so that no way of
// ending a run leaves its temporary file; not the faults of the program
// itself. SIGPIPE and SIGXFSZ are ignored instead: the run goes on, or
// reports the failed write.
constexpr int kRemovalSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};

template <typename Each>
void for_each_removal_signal(Each each) {
  for (const int signal_number : kRemovalSignals) each(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) each(signal_number);
}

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
    // The name is whole before a handler can see the slot armed.
    std::atomic_signal_fence(std::memory_order_release);
    slot.armed = 1;
    return &slot;
  }
  return nullptr;
}

void disarm_removal(PendingRemoval* removal) {
  if (removal != nullptr) removal->armed = 0;
}

sigset_t removal_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_removal_signal([&](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

void install_removal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for_each_removal_signal([](int signal_number) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = remove_temporary_files_and_die;
    // The others wait while one removes the files.
    action.sa_mask = removal_signals();
    ::sigaction(signal_number, &action, nullptr);
  });
}

}  // namespace sysconv::posix

namespace sysconv {

void HeldSignals::hold() {
  if (held_) return;
  const sigset_t set = posix::removal_signals();
  held_ = ::sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
}

// A signal that came meanwhile is delivered here, and ends the run as it
// would have.
void HeldSignals::release() {
  if (!held_) return;
  const sigset_t set = posix::removal_signals();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  held_ = false;
}

}  // namespace sysconv
