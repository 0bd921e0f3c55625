// The walk along a path one name at a time, following each link only as
// the kernel's protected-links rule would, even for root.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/posix/descriptor.hpp"

namespace sysconv::posix {

// A directory as the walk and the outputs hold it, with what a run asks of
// it once rather than for each file in it.
class Directory {
 public:
  Directory(Descriptor descriptor, bool may_only_be_searched)
      : descriptor_(std::move(descriptor)), may_only_be_searched_(may_only_be_searched) {}
  int get() const { return descriptor_.get(); }
  // Opened only for names (a drop box that may not be listed): it cannot
  // be synced itself.
  bool may_only_be_searched() const { return may_only_be_searched_; }
  // Its status, asked once.
  const std::optional<struct stat>& status() const;
  std::optional<FileIdentity> identity() const;
  // The group a file made in it gets: its own where it is set-group-ID,
  // else the process's.
  std::optional<gid_t> group_of_new_files() const;
  // Whether the user may add files to it.
  bool takes_new_files() const;
  // Whether the system forbids adding, renaming or removing names in it
  // whatever its permissions: append-only or immutable.
  bool forbids_changes() const;
  // Whether it keeps other users' files from the user: sticky, not theirs,
  // and they may not override it (CAP_FOWNER), so that only a file of
  // their own may be renamed over or removed there.
  bool keeps_others_files() const;
  // Whether a new file in it inherits an ACL.
  bool gives_an_acl() const;

 private:
  Descriptor descriptor_;
  bool may_only_be_searched_;
  mutable std::optional<std::optional<struct stat>> status_;
  mutable std::optional<bool> takes_new_files_;
  mutable std::optional<bool> forbids_changes_;
  mutable std::optional<bool> keeps_others_files_;
  mutable std::optional<bool> gives_an_acl_;
};

// Shared, so that the outputs in one directory keep one descriptor of it,
// never a copy.
using SharedDirectory = std::shared_ptr<const Directory>;

// Readable where possible, so that it can be synced; a directory that may
// only be searched still serves for names. nullptr where it cannot be
// opened.
SharedDirectory open_directory(int parent, const char* name);

// The working directory, opened once for the whole run.
const SharedDirectory& working_directory();

// Follows links by hand, one name at a time, never through a path as a
// whole: no limit on the length of a path, and the protected-links rule
// applies to every link on the way.
class LinkWalk {
 public:
  // The directory and the name that `path` finally leads to, relative to
  // `start`; the name is empty where the path ends in a directory.
  bool walk(SharedDirectory start, std::string_view path, SharedDirectory& directory, std::string& name);

  // Follows the link `name` in `directory`, if it is one and may be
  // followed, until it leads to a name that is no link; `found` tells
  // whether that name exists, and `status` is then its own. A link of the
  // kernel's that leads to a file without a name (/proc/self/fd/N of a
  // deleted file, whose text is no path) is not followed.
  bool follow(SharedDirectory& directory, std::string& name, bool* found = nullptr, struct stat* status_out = nullptr);

 private:
  static constexpr int kMaxHops = 40;  // as the kernel allows

  SharedDirectory enter(const SharedDirectory& directory, std::string name);

  int hops_ = 0;
};

// Where `path` leads: its Location, and the directory it lies in and the
// status of the file there (where there is one) for a caller that goes on
// to open it.
std::optional<Location> locate_posix(const std::string& path, SharedDirectory* directory,
                                     struct stat* status);

}  // namespace sysconv::posix
