// The temporary files a signal must remove before the process ends, kept
// where a signal handler can reach them without allocating.
#pragma once

#include <signal.h>

#include <string_view>

namespace sysconv::posix {

// One temporary file that a signal removes while it is armed.
struct PendingRemoval {
  volatile sig_atomic_t armed = 0;
  int directory = -1;
  char name[64] = {};
};

// Takes a free slot for `name` in the directory `directory` and arms it;
// nullptr where every slot is taken or the name does not fit. Arm it
// before the file is made, so that no moment after finds it unarmed.
PendingRemoval* arm_removal(int directory, std::string_view name);
// The file is gone or in place: its slot is free again.
void disarm_removal(PendingRemoval* removal);

// Every signal whose default action ends the process and that comes from
// outside it: those whose handler removes the temporary files.
sigset_t removal_signals();

// Installs, once, the handlers that remove every armed temporary file and
// then end the process as the signal would; a signal that was ignored when
// the program started (nohup) stays ignored.
void install_removal_handlers();

}  // namespace sysconv::posix
