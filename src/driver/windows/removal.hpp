// The temporary files that Ctrl-C, Ctrl-Break or closing the console must
// remove before the process ends: as many as a batch holds at once.
#pragma once

#include <cstdint>
#include <string>

namespace sysconv::windows {

// Installs, once, the console handler that removes every armed file.
void install_removal_handler();
// Arms the removal of `path`; what disarms it again.
std::uint64_t arm_removal(const std::wstring& path);
// The file is gone or in place.
void disarm_removal(std::uint64_t armed);

}  // namespace sysconv::windows
