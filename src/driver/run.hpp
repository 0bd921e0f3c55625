// One run of the converter, from the command line to the exit status.
#pragma once

#include <span>
#include <string>

#include "config/stream.hpp"

namespace sysconv {

enum ExitStatus : int {
  kSuccess = 0,
  kSourceFailed = -1,       // source missing, unreadable or rejected
  kDestinationFailed = -2,  // bad argument, or the destination cannot be written
};

// `arguments` excludes the program's name. Messages about files go to
// `output`, a command line that asks for nothing this program does is told
// on `errors`.
int run_command_line(std::span<const std::string> arguments, ByteSink& output, ByteSink& errors);

}  // namespace sysconv
