// The source under POSIX: a regular file opened for reading, which must
// stay as it was while it is read; and the standard descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "driver/files.hpp"
#include "driver/posix/descriptor.hpp"
#include "driver/posix/link_walk.hpp"

namespace sysconv {

using posix::identity_from;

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

SourceFile::SourceFile(std::unique_ptr<Handle> handle, std::uint64_t length, Location location)
    : handle_(std::move(handle)), length_(length), location_(std::move(location)) {}

SourceFile::~SourceFile() { ::close(handle_->fd); }

std::unique_ptr<SourceFile> SourceFile::open(const std::string& path) {
  posix::LinkWalk links;
  posix::SharedDirectory directory;
  std::string name;
  if (!links.walk(posix::working_directory(), path, directory, name) || name.empty()) return nullptr;
  // Non-blocking, so that a FIFO is refused rather than waited on (a
  // regular file reads the same either way); never through a link, which
  // is followed only as the walk allows.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  int fd = ::openat(directory->get(), name.c_str(), kFlags);
  if (fd < 0 && errno == ELOOP) {
    bool found = false;
    if (!links.follow(directory, name, &found) || !found) return nullptr;
    fd = ::openat(directory->get(), name.c_str(), kFlags);
  }
  if (fd < 0) return nullptr;
  struct stat status {};
  const std::optional<FileIdentity> directory_identity = directory->identity();
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !directory_identity) {
    ::close(fd);
    return nullptr;
  }
  Location location{*directory_identity, name, identity_from(status), name};
  return std::unique_ptr<SourceFile>(new SourceFile(std::make_unique<Handle>(Handle{fd, status.st_mtim}),
                                                    static_cast<std::uint64_t>(status.st_size), std::move(location)));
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

bool SourceFile::rewind() {
  if (::lseek(handle_->fd, 0, SEEK_SET) != 0) return false;
  handle_->bytes_read = 0;
  handle_->reached_end = false;
  return true;
}

bool SourceFile::read_as_opened() const {
  const Handle& h = *handle_;
  if (h.reached_end ? h.bytes_read != length_ : h.bytes_read > length_) return false;
  struct stat status {};
  return ::fstat(h.fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) == length_ &&
         status.st_mtim.tv_sec == h.modified.tv_sec && status.st_mtim.tv_nsec == h.modified.tv_nsec;
}

}  // namespace sysconv
