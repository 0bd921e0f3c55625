// The file system under POSIX: the source, the destination with its links
// resolved step by step, the replacing rename and what the new file keeps.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/files.hpp"

namespace sysconv {
namespace {

FileIdentity identity_from(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Readable where possible, so that it can be synced; a directory that may
// only be searched still serves for names.
Descriptor open_directory(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return Descriptor(fd);
}

// The rule of the kernel's protected links: in a directory that is sticky
// and writable by all, only a link of the user's own or of the directory's
// owner is followed.
bool may_follow(int directory, const struct stat& link) {
  struct stat status {};
  if (::fstat(directory, &status) != 0) return false;
  const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == status.st_uid;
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

// A directory as the walk and the outputs hold it: shared, so that the
// outputs in one directory keep one descriptor of it, never a copy.
using SharedDirectory = std::shared_ptr<const Descriptor>;

SharedDirectory share(Descriptor directory) {
  return directory.valid() ? std::make_shared<const Descriptor>(std::move(directory)) : nullptr;
}

// Follows links by hand, one name at a time, never through a path as a
// whole: no limit on the length of a path, and the protected-links rule
// applies to every link on the way.
class LinkWalk {
 public:
  // The directory and the name that `path` finally leads to, relative to
  // `start`; the name is empty where the path ends in a directory.
  bool walk(SharedDirectory start, std::string_view path, SharedDirectory& directory, std::string& name) {
    if (!path.empty() && path.front() == '/') start = share(open_directory(AT_FDCWD, "/"));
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

  // Follows the link `name` in `directory`, if it is one and may be
  // followed, until it leads to a name that is no link; `found` tells
  // whether that name exists, and `status` is then its own.
  bool follow(SharedDirectory& directory, std::string& name, bool* found = nullptr, struct stat* status_out = nullptr) {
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
      const auto target = link_text(directory->get(), name.c_str());
      if (!target) return false;
      SharedDirectory leads_to;
      if (!walk(directory, *target, leads_to, name) || name.empty()) return false;
      directory = std::move(leads_to);
    }
  }

 private:
  static constexpr int kMaxHops = 40;  // as the kernel allows

  SharedDirectory enter(const SharedDirectory& directory, std::string name) {
    if (name == "." || name == "..") return share(open_directory(directory->get(), name.c_str()));
    SharedDirectory at = directory;
    if (!follow(at, name)) return nullptr;
    return share(open_directory(at->get(), name.c_str()));
  }

  int hops_ = 0;
};

// The temporary files a signal may have to remove, as many as a batch
// holds, kept where a signal handler can reach them without allocating.
struct PendingRemoval {
  volatile sig_atomic_t armed = 0;
  int directory = -1;
  char name[64] = {};
};
PendingRemoval pending[OutputBatch::kMostOutputs];

// Looked for after the one taken last, since a batch frees its slots
// together: finding one does not grow with the batch.
PendingRemoval* free_removal_slot() {
  static std::size_t after_last = 0;
  for (std::size_t step = 0; step < std::size(pending); ++step) {
    const std::size_t at = (after_last + step) % std::size(pending);
    if (pending[at].armed == 0) {
      after_last = (at + 1) % std::size(pending);
      return &pending[at];
    }
  }
  return nullptr;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_temporary_and_die(int signal_number) {
  for (const PendingRemoval& removal : pending) {
    if (removal.armed != 0) ::unlinkat(removal.directory, removal.name, 0);
  }
  // Delivered once the handler returns, with the default action.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// A signal ignored when the program started (nohup) stays ignored.
void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Holds the cleanup signals back while a temporary file is made and
// recorded, so that none comes in between.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kCleanupSignals) sigaddset(&held, signal_number);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

bool is_kept_attribute(std::string_view name) {
  return name.starts_with("user.") || name == "system.posix_acl_access";
}

std::optional<std::vector<char>> attribute_names(int fd) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::optional(std::vector<char>()) : std::nullopt;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

std::optional<std::vector<char>> attribute_value(int fd, const char* name) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// The POSIX ACL and the user's extended attributes, as far as the file
// system has them; an ACL the new file inherited from its directory goes
// where the old file had none.
bool copy_attributes(int from, int to) {
  const auto names = attribute_names(from);
  if (!names) return false;
  bool had_acl = false;
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->data() + at;
    at += std::strlen(name) + 1;
    if (!is_kept_attribute(name)) continue;
    had_acl = had_acl || std::string_view(name) == "system.posix_acl_access";
    const auto value = attribute_value(from, name);
    if (!value) {
      if (errno == ENODATA) continue;  // removed in the meantime
      return false;
    }
    if (::fsetxattr(to, name, value->data(), value->size(), 0) != 0) return false;
  }
  if (!had_acl && ::fremovexattr(to, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP) {
    return false;
  }
  return true;
}

// Owner and group where the process may set them (a user who is not root
// keeps at least a group of theirs), never the set-ID bits.
bool keep_ownership_and_mode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return false;
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) return false;
  }
  return ::fchmod(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0;
}

}  // namespace

bool reserve_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this very one, since those below are open.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

struct SourceFile::Handle {
  int fd;
  struct timespec modified;
  std::uint64_t bytes_read = 0;
  bool reached_end = false;
};

SourceFile::SourceFile(std::unique_ptr<Handle> handle, std::uint64_t length, FileIdentity identity)
    : handle_(std::move(handle)), length_(length), identity_(identity) {}

SourceFile::~SourceFile() { ::close(handle_->fd); }

std::unique_ptr<SourceFile> SourceFile::open(const std::string& path) {
  // Non-blocking, so that a FIFO is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, 0);  // O_NONBLOCK was the only status flag given
  return std::unique_ptr<SourceFile>(new SourceFile(std::make_unique<Handle>(Handle{fd, status.st_mtim}),
                                                    static_cast<std::uint64_t>(status.st_size),
                                                    identity_from(status)));
}

std::optional<std::size_t> SourceFile::read(std::span<char> buffer) {
  // The end, once the length found at opening is read: read_as_opened()
  // tells whether the file grew or changed since.
  if (length_ > 0 && handle_->bytes_read == length_ && !buffer.empty()) {
    handle_->reached_end = true;
    return 0;
  }
  for (;;) {
    const ssize_t got = ::read(handle_->fd, buffer.data(), buffer.size());
    if (got > 0) handle_->bytes_read += static_cast<std::uint64_t>(got);
    if (got == 0 && !buffer.empty()) handle_->reached_end = true;
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<std::uint64_t> SourceFile::expected_size() const {
  return length_ - std::min(handle_->bytes_read, length_);
}

bool SourceFile::read_as_opened() const {
  const Handle& h = *handle_;
  if (h.reached_end ? h.bytes_read != length_ : h.bytes_read > length_) return false;
  struct stat status {};
  return ::fstat(h.fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) == length_ &&
         status.st_mtim.tv_sec == h.modified.tv_sec && status.st_mtim.tv_nsec == h.modified.tv_nsec;
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_from(status);
}

struct AtomicOutput::State {
  // The one that holds the file replaced, shared by the outputs of a batch
  // that lie in it.
  SharedDirectory directory;
  std::string target;    // its name there
  std::optional<FileIdentity> replaced;  // the file there when prepared
  std::string temporary;
  Descriptor file;
  bool created = false;
  PendingRemoval* removal = nullptr;  // while `created`

  Commit write_new_file(std::string_view content);
  Commit put_in_place(bool in_a_batch);
  bool sync_directory() const;
  bool sync_file_system(const std::string& name) const;
  void created_no_more() {
    created = false;
    if (removal != nullptr) removal->armed = 0;
    removal = nullptr;
  }
};

AtomicOutput::AtomicOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicOutput::~AtomicOutput() {
  if (!state_->created) return;
  ::unlinkat(state_->directory->get(), state_->temporary.c_str(), 0);
  state_->created_no_more();
}

std::unique_ptr<AtomicOutput> AtomicOutput::prepare(const std::string& destination) {
  auto state = std::make_unique<State>();
  LinkWalk links;
  // The working directory is opened once for all the outputs of a run.
  static const SharedDirectory working_directory = share(open_directory(AT_FDCWD, "."));
  SharedDirectory found;
  bool exists = false;
  struct stat existing {};
  if (!links.walk(working_directory, destination, found, state->target) || state->target.empty() ||
      !links.follow(found, state->target, &exists, &existing)) {
    return nullptr;
  }
  const int directory = found->get();
  // Asked, not opened, so that the old file sees no writer before its
  // replacement is ready.
  if (::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) return nullptr;
  if (exists && (!S_ISREG(existing.st_mode) || ::faccessat(directory, state->target.c_str(), W_OK, AT_EACCESS) != 0)) {
    return nullptr;
  }
  if (exists) state->replaced = identity_from(existing);
  state->directory = std::move(found);
  return std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state)));
}

std::optional<FileIdentity> AtomicOutput::replaces() const { return state_->replaced; }

Commit AtomicOutput::State::write_new_file(std::string_view content) {
  State& s = *this;
  const int directory_fd = s.directory->get();
  // The attributes come from the file as it is now, just before it goes. A
  // file the user may write but not read is opened for writing, unchanged.
  // One that was not there when prepared is not looked for: one made since
  // is replaced as if it had come just after the look.
  Descriptor old;
  struct stat old_status {};
  if (s.replaced) {
    old = Descriptor(::openat(directory_fd, s.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!old.valid() && errno == EACCES) {
      old = Descriptor(::openat(directory_fd, s.target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    if (old.valid() ? ::fstat(old.get(), &old_status) != 0 || !S_ISREG(old_status.st_mode) : errno != ENOENT) {
      return Commit::NotCreated;
    }
  }

  install_cleanup_handlers();
  {
    const SignalsHeld held;
    static const std::string stem = ".sysconv-" + std::to_string(::getpid()) + "-";
    // Counted on across the outputs of a run, which may share a directory.
    static unsigned long next_temporary = 0;
    PendingRemoval* const free_slot = free_removal_slot();
    if (free_slot == nullptr) return Commit::NotCreated;
    // Private until it is complete; a new destination gets what creating a
    // file gives (the umask, a default ACL).
    const mode_t mode = old.valid() ? 0600 : 0666;
    for (int attempt = 0; attempt < 100 && !s.file.valid(); ++attempt) {
      s.temporary = stem + std::to_string(next_temporary++) + ".tmp";
      if (s.temporary.size() >= sizeof free_slot->name) return Commit::NotCreated;
      s.file = Descriptor(::openat(directory_fd, s.temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (!s.file.valid() && errno != EEXIST) return Commit::NotCreated;
    }
    if (!s.file.valid()) return Commit::NotCreated;
    s.created = true;
    s.removal = free_slot;
    s.removal->directory = directory_fd;
    std::memcpy(s.removal->name, s.temporary.c_str(), s.temporary.size() + 1);
    s.removal->armed = 1;
  }

  const int fd = s.file.get();
  if (!write_all(fd, content)) return Commit::NotWritten;
  if (old.valid() && (!copy_attributes(old.get(), fd) || !keep_ownership_and_mode(fd, old_status))) {
    return Commit::NotWritten;
  }
  return Commit::Done;
}

// In a batch the new file's content is on disk already, by a sync of its
// whole file system, and its directory is synced once for all the files it
// takes; alone, both are synced here.
Commit AtomicOutput::State::put_in_place(bool in_a_batch) {
  const int fd = file.get();
  if ((!in_a_batch && ::fsync(fd) != 0) ||
      ::renameat(directory->get(), temporary.c_str(), directory->get(), target.c_str()) != 0) {
    return Commit::NotWritten;
  }
  created_no_more();
  if (in_a_batch) return Commit::Done;  // its directory is synced by the batch
  return sync_directory() && ::close(file.release()) == 0 ? Commit::Done : Commit::NotWritten;
}

// The rename is durable only once the directory is synced; one that may
// only be searched is synced with its whole file system, through the file.
bool AtomicOutput::State::sync_directory() const {
  return ::fsync(directory->get()) == 0 || (errno == EBADF && sync_file_system(target));
}

// Through `name` in the directory, or the new file while it is open: a
// directory that may only be searched cannot be synced itself.
bool AtomicOutput::State::sync_file_system(const std::string& name) const {
  if (::syncfs(directory->get()) == 0) return true;
  if (file.valid()) return ::syncfs(file.get()) == 0;
  const Descriptor opened(::openat(directory->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return opened.valid() && ::syncfs(opened.get()) == 0;
}

Commit AtomicOutput::commit(std::string_view content) {
  const Commit written = state_->write_new_file(content);
  return written == Commit::Done ? state_->put_in_place(false) : written;
}

// A batch's directories, each with the first output added in it, whose new
// file stands for it where the directory cannot be synced itself.
struct OutputBatch::Directories {
  struct Entry {
    dev_t device;
    ino_t inode;
    SharedDirectory descriptor;
    const AtomicOutput::State* first;
  };
  std::vector<Entry> entries;
};

OutputBatch::OutputBatch() : directories_(std::make_unique<Directories>()) {}
OutputBatch::~OutputBatch() = default;

bool OutputBatch::full() const {
  return outputs_.size() == kMostOutputs || directories_->entries.size() == kMostDirectories;
}

Commit OutputBatch::add(std::unique_ptr<AtomicOutput> output, std::string_view content) {
  AtomicOutput::State& state = *output->state_;
  auto& entries = directories_->entries;
  // Outputs reached the same way (most often, by names in the working
  // directory) hold the very same descriptor; a directory reached another
  // way is known by its identity.
  auto same = std::find_if(entries.begin(), entries.end(),
                           [&](const Directories::Entry& entry) { return entry.descriptor == state.directory; });
  struct stat status {};
  if (same == entries.end()) {
    if (::fstat(state.directory->get(), &status) != 0) return Commit::NotCreated;
    same = std::find_if(entries.begin(), entries.end(), [&](const Directories::Entry& entry) {
      return entry.device == status.st_dev && entry.inode == status.st_ino;
    });
  }
  // Before the new file is made, so that a signal finds it through the
  // descriptor the batch keeps.
  if (same != entries.end()) state.directory = same->descriptor;
  Commit written = state.write_new_file(content);
  // Closed at once, so that a batch holds one descriptor a directory; the
  // batch syncs the file through its file system.
  if (written == Commit::Done && ::close(state.file.release()) != 0) written = Commit::NotWritten;
  if (written != Commit::Done) return written;
  if (same == entries.end()) entries.push_back({status.st_dev, status.st_ino, state.directory, &state});
  outputs_.push_back(std::move(output));
  return written;
}

std::vector<Commit> OutputBatch::finish() {
  // One sync for each file system the new files lie in, rather than one
  // for each file.
  std::vector<dev_t> synced;
  bool all_synced = true;
  for (const Directories::Entry& entry : directories_->entries) {
    if (std::find(synced.begin(), synced.end(), entry.device) != synced.end()) continue;
    if (!entry.first->sync_file_system(entry.first->temporary)) all_synced = false;
    synced.push_back(entry.device);
  }
  std::vector<Commit> results;
  for (const auto& output : outputs_) results.push_back(all_synced ? output->state_->put_in_place(true) : Commit::NotWritten);
  // Then each directory once, for all the renames in it.
  std::vector<const Descriptor*> directories_synced;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const AtomicOutput::State& state = *outputs_[i]->state_;
    if (results[i] != Commit::Done || std::find(directories_synced.begin(), directories_synced.end(),
                                                state.directory.get()) != directories_synced.end()) {
      continue;
    }
    directories_synced.push_back(state.directory.get());
    if (state.sync_directory()) continue;
    // Every file of this directory is in place but may not be durable.
    for (std::size_t j = i; j < outputs_.size(); ++j) {
      if (outputs_[j]->state_->directory == state.directory) results[j] = Commit::NotWritten;
    }
  }
  outputs_.clear();
  directories_->entries.clear();
  return results;
}

}  // namespace sysconv
