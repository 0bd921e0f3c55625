// What an atomic output holds under Windows, shared by the output itself
// and the batch.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "driver/files.hpp"

namespace sysconv {

struct AtomicOutput::State {
  std::wstring target;
  std::optional<FileIdentity> replaced;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool created = false;

  // Makes the new file, writes it, flushes it and moves it over the target.
  Commit write_and_move(const Content& content);
  // After a failure: removes the new file; its name where it cannot be
  // removed, else nothing.
  std::string remove_new_file();
};

}  // namespace sysconv
