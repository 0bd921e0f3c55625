// What an open source holds under POSIX, shared by the source itself and
// the output that replaces it in place or writes beside it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "driver/files.hpp"
#include "driver/posix/descriptor.hpp"
#include "driver/posix/link_walk.hpp"

namespace sysconv {

struct SourceFile::Handle {
  posix::Descriptor fd;
  // The directory the path's last name lies in, before its links are
  // followed (where a result beside the source goes), and the one that
  // holds the file.
  posix::SharedDirectory walked;
  posix::SharedDirectory directory;
  SeenFile seen;  // the file as it was opened
  std::uint64_t bytes_read = 0;
  bool reached_end = false;
};

}  // namespace sysconv
