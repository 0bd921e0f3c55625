// What an atomic output holds under POSIX, shared by the output itself and
// the batch that puts many in place together.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/files.hpp"
#include "driver/posix/descriptor.hpp"
#include "driver/posix/link_walk.hpp"
#include "driver/posix/removal.hpp"

namespace sysconv {

struct AtomicOutput::State {
  // The one that holds the file replaced, shared by the outputs of a batch
  // that lie in it.
  posix::SharedDirectory directory;
  std::string target;                    // its name there
  std::optional<FileIdentity> replaced;  // the file there when prepared
  std::string temporary;
  posix::Descriptor file;
  bool created = false;
  posix::PendingRemoval* removal = nullptr;  // while `created`

  // Makes the temporary file, writes `content` into it and gives it what
  // the old file keeps.
  Commit write_new_file(std::string_view content);
  // Renames the temporary file over the target; alone, it syncs the file
  // first and the directory after.
  Commit put_in_place(bool in_a_batch);
  bool sync_directory() const;
  bool sync_file_system(const std::string& name) const;
  void created_no_more() {
    created = false;
    posix::disarm_removal(removal);
    removal = nullptr;
  }
};

}  // namespace sysconv
