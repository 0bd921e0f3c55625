// What an open source holds under Windows, shared by the source itself and
// the output that replaces it in place or writes beside it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "driver/files.hpp"
#include "driver/windows/handle.hpp"
#include "driver/windows/link_walk.hpp"

namespace sysconv {

struct SourceFile::Handle {
  windows::OwnedHandle file;
  // The folder the path's last name lies in, before its link is followed
  // (where a result beside the source goes), and the one that holds the
  // file, with its name there; both held so that nobody can rename them.
  windows::SharedDirectory walked;
  windows::SharedDirectory directory;
  std::wstring name;
  windows::FileState opened{};  // as it was when opened
  SeenFile seen;
  std::uint64_t bytes_read = 0;
  bool reached_end = false;
};

}  // namespace sysconv
