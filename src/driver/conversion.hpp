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

// `arguments` excludes the program's name. Every message goes to `output`.
int run_conversion(std::span<const std::string> arguments, ByteSink& output);

}  // namespace sysconv
