// Following links one name at a time, under the protected-links rule.
#include "driver/posix/link_walk.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace sysconv::posix {
namespace {

// The rule of the kernel's protected links: in a directory that is sticky
// and writable by all, only a link of the user's own or of the directory's
// owner is followed.
bool may_follow(int directory, const struct stat& link) {
  struct stat status {};
  if (::fstat(directory, &status) != 0) return false;
  const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == effective_user() || link.st_uid == status.st_uid;
}

std::optional<std::string> link_text(int directory, const char* name) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(directory, name, text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

}  // namespace

const std::optional<struct stat>& Directory::status() const {
  if (!status_) {
    struct stat status {};
    status_ = ::fstat(get(), &status) == 0 ? std::optional(status) : std::nullopt;
  }
  return *status_;
}

std::optional<FileIdentity> Directory::identity() const {
  const std::optional<struct stat>& status = this->status();
  return status ? std::optional(identity_from(*status)) : std::nullopt;
}

std::optional<gid_t> Directory::group_of_new_files() const {
  const std::optional<struct stat>& status = this->status();
  if (!status) return std::nullopt;
  return (status->st_mode & S_ISGID) != 0 ? status->st_gid : effective_group();
}

bool Directory::takes_new_files() const {
  if (!takes_new_files_) takes_new_files_ = ::faccessat(get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
  return *takes_new_files_;
}

bool Directory::forbids_changes() const {
  if (!forbids_changes_) forbids_changes_ = append_only_or_immutable(get(), "");
  return *forbids_changes_;
}

namespace {

// Whether the process may act as the owner of any file (CAP_FOWNER in its
// effective set), as root usually may.
bool may_act_as_any_owner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return effective_user() == 0;
  return (data[0].effective & (1U << CAP_FOWNER)) != 0;
}

}  // namespace

bool Directory::keeps_others_files() const {
  if (!keeps_others_files_) {
    struct stat status {};
    keeps_others_files_ = ::fstat(get(), &status) == 0 && (status.st_mode & S_ISVTX) != 0 &&
                          status.st_uid != effective_user() && !may_act_as_any_owner();
  }
  return *keeps_others_files_;
}

bool Directory::gives_an_acl() const {
  if (!gives_an_acl_) {
    constexpr const char* kDefaultAcl = "system.posix_acl_default";
    // A descriptor for names only is asked through its name in /proc.
    const ssize_t size = may_only_be_searched_
                             ? ::getxattr(("/proc/self/fd/" + std::to_string(get())).c_str(), kDefaultAcl, nullptr, 0)
                             : ::fgetxattr(get(), kDefaultAcl, nullptr, 0);
    // Where the question cannot be answered, as if it gave one.
    gives_an_acl_ = size >= 0 || (errno != ENODATA && errno != ENOTSUP);
  }
  return *gives_an_acl_;
}

SharedDirectory open_directory(int parent, const char* name) {
  Descriptor fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  bool for_names = false;
  if (!fd.valid() && errno == EACCES) {
    fd = Descriptor(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for_names = true;
  }
  return fd.valid() ? std::make_shared<const Directory>(std::move(fd), for_names) : nullptr;
}

const SharedDirectory& working_directory() {
  static const SharedDirectory directory = open_directory(AT_FDCWD, ".");
  return directory;
}

// The root, opened once for the whole run, so that the folders entered
// from it are known again.
const SharedDirectory& root_directory() {
  static const SharedDirectory directory = open_directory(AT_FDCWD, "/");
  return directory;
}

bool LinkWalk::walk(SharedDirectory start, std::string_view path, SharedDirectory& directory, std::string& name) {
  if (!path.empty() && path.front() == '/') start = root_directory();
  if (start == nullptr) return false;
  directory = std::move(start);
  for (;;) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) break;
    SharedDirectory next = enter(directory, std::string(path.substr(0, slash)));
    if (next == nullptr) return false;
    directory = std::move(next);
    path.remove_prefix(slash);
  }
  name = path == "." || path == ".." ? std::string() : std::string(path);
  if (name.empty() && !path.empty()) directory = enter(directory, std::string(path));
  return directory != nullptr;
}

bool LinkWalk::follow(SharedDirectory& directory, std::string& name, bool* found, struct stat* status_out) {
  for (;;) {
    struct stat status {};
    if (::fstatat(directory->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (found != nullptr) *found = false;
      return errno == ENOENT;
    }
    if (!S_ISLNK(status.st_mode)) {
      if (found != nullptr) *found = true;
      if (status_out != nullptr) *status_out = status;
      return true;
    }
    if (!may_follow(directory->get(), status) || ++hops_ > kMaxHops) return false;
    struct stat through {};
    if (::fstatat(directory->get(), name.c_str(), &through, 0) == 0 && through.st_nlink == 0) return false;
    const auto target = link_text(directory->get(), name.c_str());
    if (!target) return false;
    SharedDirectory leads_to;
    if (!walk(directory, *target, leads_to, name) || name.empty()) return false;
    directory = std::move(leads_to);
  }
}

// Where `path` leads, or nullopt.
std::optional<Location> locate_posix(const std::string& path, SharedDirectory* directory_out,
                                     struct stat* status_out) {
  LinkWalk links;
  SharedDirectory directory;
  std::string name;
  bool found = false;
  struct stat status {};
  if (!links.walk(working_directory(), path, directory, name) || name.empty() ||
      !links.follow(directory, name, &found, &status)) {
    return std::nullopt;
  }
  const std::optional<FileIdentity> directory_identity = directory->identity();
  if (!directory_identity) return std::nullopt;
  Location location{*directory_identity, name, std::nullopt, name};
  if (found) location.file = identity_from(status);
  if (directory_out != nullptr) *directory_out = std::move(directory);
  if (status_out != nullptr) *status_out = status;
  return location;
}

namespace {

// The folders that walks entered lately, by the folder they were entered
// from and their name there, so that the files of a batch in one folder's
// subfolders (sites/*/SYSTEM.DAT) open that folder once, not once a file.
// A run goes on in the folder as it found it first.
struct Entered {
  SharedDirectory from;
  std::string name;
  SharedDirectory directory;
};
constexpr std::size_t kMostEntered = 8;

std::vector<Entered>& entered_lately() {
  static std::vector<Entered> entered;
  return entered;
}

}  // namespace

SharedDirectory LinkWalk::enter(const SharedDirectory& directory, std::string name) {
  std::vector<Entered>& lately = entered_lately();
  for (const Entered& entry : lately) {
    if (entry.from == directory && entry.name == name) return entry.directory;
  }
  // Opened at once where it is a folder; a link (ENOTDIR, as O_NOFOLLOW
  // meets it) is followed by the rule, and only then opened. "." and ".."
  // are no links.
  SharedDirectory opened = open_directory(directory->get(), name.c_str());
  if (opened == nullptr && name != "." && name != ".." && (errno == ENOTDIR || errno == ELOOP)) {
    SharedDirectory at = directory;
    std::string followed = name;
    if (!follow(at, followed)) return nullptr;
    opened = open_directory(at->get(), followed.c_str());
  }
  if (opened == nullptr) return nullptr;
  if (lately.size() == kMostEntered) lately.erase(lately.begin());
  lately.push_back({directory, std::move(name), opened});
  return opened;
}

}  // namespace sysconv::posix

namespace sysconv {

std::optional<Location> locate(const std::string& path) { return posix::locate_posix(path, nullptr, nullptr); }

}  // namespace sysconv
