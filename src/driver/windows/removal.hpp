// The temporary file that Ctrl-C, Ctrl-Break or closing the console must
// remove before the process ends.
#pragma once

#include <string>

namespace sysconv::windows {

// Installs, once, the console handler that removes an armed file.
void install_removal_handler();
// Arms the removal of `path`; false where the path is too long to keep.
bool arm_removal(const std::wstring& path);
// The file is gone or in place.
void disarm_removal();

}  // namespace sysconv::windows
