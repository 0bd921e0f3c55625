// The attributes a replacement keeps under Windows.
#include "driver/windows/attributes.hpp"

namespace sysconv::windows {

DWORD kept_attributes(DWORD old_attributes) {
  // INVALID_FILE_ATTRIBUTES has every bit set, so the mask below would otherwise yield all three
  // attributes.
  if (old_attributes == INVALID_FILE_ATTRIBUTES) return 0;
  return old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

bool set_kept_attributes(HANDLE file, DWORD kept) {
  // Times left at zero tell Windows to keep the file's times.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = kept | FILE_ATTRIBUTE_ARCHIVE;
  return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace sysconv::windows
