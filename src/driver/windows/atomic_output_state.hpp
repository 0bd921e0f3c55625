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
};

}  // namespace sysconv
