// What an atomic output holds under POSIX, shared by the output itself and
// the batch that puts many in place together.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "driver/files.hpp"
#include "driver/posix/descriptor.hpp"
#include "driver/posix/link_walk.hpp"
#include "driver/posix/removal.hpp"

namespace sysconv {

namespace posix {
// Makes the renames in a directory durable. A directory that may only be
// searched (a drop box) cannot be synced itself: then its whole file
// system is, through `file_in_it`, a descriptor of a file in it.
inline bool sync_directory(int directory, int file_in_it) {
  return ::fsync(directory) == 0 || (errno == EBADF && ::syncfs(file_in_it) == 0);
}
}  // namespace posix

struct AtomicOutput::State {
  // The one that holds the file replaced, shared by the outputs of a batch
  // that lie in it.
  posix::SharedDirectory directory;
  std::string target;                    // its name there
  std::optional<FileIdentity> replaced;  // the file there when prepared
  // Beside a source or in place: just before the rename the target must
  // still lead to `replaced` (where there was a file).
  bool check_target = false;
  // In place: the file read, opened for writing only to hold its lock,
  // and its status as it was read, which it must keep.
  posix::Descriptor held;
  SeenFile held_seen;
  struct stat held_status {};  // its status as it was locked: its owner, mode
  std::string temporary;
  posix::Descriptor file;
  bool created = false;
  posix::PendingRemoval* removal = nullptr;  // while `created`

  // Follows `target` in `found` (its links as a walk allows them) to the
  // name that is replaced, and checks that it can be; keeps its directory.
  OutputRefusal find_target(posix::SharedDirectory found, posix::LinkWalk& links);
  // The owner and group a new file in the directory gets when it is made.
  std::optional<std::pair<uid_t, gid_t>> made_as() const;
  // Makes the temporary file, writes `content` into it and gives it what
  // the old file keeps.
  Commit write_new_file(const Content& content);
  // Whether the target is still what it was when prepared.
  Commit still_as_prepared() const;
  // Renames the temporary file over the target; alone, it syncs the file
  // first and the directory after.
  Commit put_in_place(bool in_a_batch);
  // The rename alone, in a batch that checked still_as_prepared() already.
  Commit rename();
  // After a failure: removes the new file; its name where it cannot be
  // removed, else nothing.
  std::string remove_new_file();
  Committed ended(Commit result) {
    return {result, result == Commit::Done ? std::string() : remove_new_file()};
  }
  void created_no_more() {
    created = false;
    posix::disarm_removal(removal);
    removal = nullptr;
  }
};

}  // namespace sysconv
