// A file descriptor that closes itself, and the small calls every POSIX
// part of the driver makes on one.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/stream.hpp"
#include "driver/files.hpp"

namespace sysconv::posix {

// The process's effective user and group, asked once: they do not change
// during a run.
inline uid_t effective_user() {
  static const uid_t user = ::geteuid();
  return user;
}
inline gid_t effective_group() {
  static const gid_t group = ::getegid();
  return group;
}

inline FileIdentity identity_from(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

inline SeenFile seen_from(const struct stat& status) {
  return {identity_from(status), static_cast<std::uint64_t>(status.st_size),
          {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
          {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}};
}

// The file `fd` holds as it is now; nullopt where it cannot be asked.
inline std::optional<SeenFile> seen_now(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return seen_from(status);
}

// Whether the system forbids changing `name` in the directory `at` ("" for
// `at` itself) whatever its permissions: append-only or immutable. Asked
// of its attributes, which need nothing opened; where the file system
// does not report them, a directory's own flags are asked instead.
inline bool append_only_or_immutable(int at, const char* name) {
  constexpr std::uint64_t kForbidding = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  struct statx status {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (*name == '\0' ? AT_EMPTY_PATH : 0);
  if (::statx(at, name, flags, STATX_TYPE, &status) == 0 && (status.stx_attributes_mask & kForbidding) == kForbidding) {
    return (status.stx_attributes & kForbidding) != 0;
  }
  unsigned int file_flags = 0;  // FS_IOC_GETFLAGS writes an int, whatever its declared type
  return *name == '\0' && ::ioctl(at, FS_IOC_GETFLAGS, &file_flags) == 0 &&
         (file_flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

inline bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes into a descriptor, and tells whether every write went through.
class DescriptorSink final : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override { written_ = written_ && write_all(fd_, bytes); }
  bool written() const { return written_; }

 private:
  int fd_;
  bool written_ = true;
};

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

}  // namespace sysconv::posix
