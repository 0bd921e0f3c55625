// What a replaced file passes on to its replacement under Windows.
#pragma once

#include <windows.h>

namespace sysconv::windows {

// The attributes a replacement keeps of the file it replaces (hidden,
// system, not indexed), given the old file's attributes; 0 for none.
DWORD kept_attributes(DWORD old_attributes);

// Gives the new file `kept` attributes (nonzero), marked for archiving as
// new content is.
bool set_kept_attributes(HANDLE file, DWORD kept);

}  // namespace sysconv::windows
