// The commands for many terminals at once: --get prints settings, --diff
// compares two files setting by setting, --set changes settings in place.
#pragma once

#include "driver/command_line.hpp"
#include "driver/run.hpp"

namespace sysconv {

// Each returns the run's exit status; what is asked for goes to standard
// output, what is said about the files (and a key or value that is not
// accepted) to standard error.
int get_settings(const Request& request, const Streams& streams);
int diff_settings(const Request& request, const Streams& streams);
// Changes the files in place; their messages go to standard output, as a
// conversion's do.
int set_settings(const Request& request, const Streams& streams);

}  // namespace sysconv
