// What an atomic output holds under Windows, shared by the output itself
// and the batch.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/files.hpp"
#include "driver/windows/handle.hpp"
#include "driver/windows/link_walk.hpp"

namespace sysconv {

struct AtomicOutput::State {
  // The folder that holds the file replaced, held open: every name below
  // is opened, made and renamed in it, never by a path.
  windows::SharedDirectory directory;
  std::wstring target;                   // its name there
  std::optional<FileIdentity> replaced;  // the file there when prepared
  // Beside a source or in place: just before the rename the target must
  // still lead to `replaced` (where there was a file).
  bool check_target = false;
  // In place: the file read, open to hold its lock and to keep writers
  // out, and its state as it was read, which it must keep.
  windows::OwnedHandle held;
  SeenFile held_seen;
  std::wstring temporary;  // its name in the folder
  windows::OwnedHandle file;
  bool created = false;
  std::uint64_t armed = 0;  // its removal at Ctrl-C, while created

  // Finds `target` in `folder`, following a link there as Windows does, and
  // checks that it can be replaced; keeps the folder it lies in.
  OutputRefusal find_target(windows::SharedDirectory folder);
  // Makes the new file, writes it and flushes it; it stays open.
  Commit write_new_file(const Content& content);
  // Moves it over the target, once it is still as prepared
  // (`checked`: a batch checked it already).
  Commit put_in_place(bool checked);
  // Whether the target is still what it was when prepared.
  Commit still_as_prepared() const;
  // After a failure: removes the new file; its name where it cannot be
  // removed, else nothing.
  std::string remove_new_file();
};

}  // namespace sysconv
