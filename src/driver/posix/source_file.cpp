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
#include "driver/posix/source_handle.hpp"

namespace sysconv {

using posix::identity_from;

bool reserve_standard_descriptors(bool& output_was_closed) {
  output_was_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) output_was_closed = true;
    // The lowest free descriptor: this very one, since those below are open.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

std::optional<FileIdentity> standard_output_file() {
  struct stat status {};
  if (::fstat(1, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return identity_from(status);
}

namespace {

// Non-blocking, so that a FIFO is refused rather than waited on (a regular
// file reads the same either way); never through a link, which is followed
// only as the walk allows.
constexpr int kSourceFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

}  // namespace

SourceFile::SourceFile(std::unique_ptr<Handle> handle, std::uint64_t length, Location location)
    : handle_(std::move(handle)), length_(length), location_(std::move(location)) {}

SourceFile::~SourceFile() = default;

std::unique_ptr<SourceFile> SourceFile::adopt(std::unique_ptr<Handle> handle, std::string name) {
  const std::optional<FileIdentity> directory_identity = handle->directory->identity();
  struct stat status {};
  if (!handle->fd.valid() || ::fstat(handle->fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !directory_identity) {
    return nullptr;
  }
  handle->seen = posix::seen_from(status);
  const std::uint64_t length = handle->seen.size;
  Location location{*directory_identity, name, handle->seen.identity, name};
  return std::unique_ptr<SourceFile>(new SourceFile(std::move(handle), length, std::move(location)));
}

std::unique_ptr<SourceFile> SourceFile::open(const std::string& path) {
  posix::LinkWalk links;
  posix::SharedDirectory directory;
  std::string name;
  if (!links.walk(posix::working_directory(), path, directory, name) || name.empty()) return nullptr;
  posix::SharedDirectory walked = directory;
  posix::Descriptor fd(::openat(directory->get(), name.c_str(), kSourceFlags));
  if (!fd.valid() && errno == ELOOP) {
    bool found = false;
    if (!links.follow(directory, name, &found) || !found) return nullptr;
    fd = posix::Descriptor(::openat(directory->get(), name.c_str(), kSourceFlags));
  }
  auto handle = std::make_unique<Handle>();
  handle->fd = std::move(fd);
  handle->walked = std::move(walked);
  handle->directory = std::move(directory);
  return adopt(std::move(handle), std::move(name));
}

std::unique_ptr<SourceFile> SourceFile::reopen() const {
  auto handle = std::make_unique<Handle>();
  handle->fd = posix::Descriptor(::openat(handle_->directory->get(), location_.name.c_str(), kSourceFlags));
  handle->walked = handle_->walked;
  handle->directory = handle_->directory;
  return adopt(std::move(handle), location_.name);
}

std::optional<std::size_t> SourceFile::read(std::span<char> buffer) {
  // The end, once the length found at opening is read: read_as_opened()
  // tells whether the file grew or changed since.
  if (length_ > 0 && handle_->bytes_read == length_ && !buffer.empty()) {
    handle_->reached_end = true;
    return 0;
  }
  for (;;) {
    const ssize_t got = ::read(handle_->fd.get(), buffer.data(), buffer.size());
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
  if (::lseek(handle_->fd.get(), 0, SEEK_SET) != 0) return false;
  handle_->bytes_read = 0;
  handle_->reached_end = false;
  return true;
}

const SeenFile& SourceFile::seen() const { return handle_->seen; }

bool SourceFile::unchanged_since_opened() const { return posix::seen_now(handle_->fd.get()) == handle_->seen; }

bool SourceFile::still_named() const {
  struct stat status {};
  return ::fstatat(handle_->directory->get(), location_.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode) && identity_from(status) == identity();
}

bool SourceFile::unchanged() const {
  const Handle& h = *handle_;
  if (h.reached_end ? h.bytes_read != length_ : h.bytes_read > length_) return false;
  return unchanged_since_opened();
}

std::string installed_document(std::string_view name) {
  std::string program(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
  if (length > 0 && static_cast<std::size_t>(length) < program.size()) {
    program.resize(static_cast<std::size_t>(length));
    // Up from the program's directory for each "..", then down.
    std::string path = program.substr(0, program.rfind('/'));
    std::string_view relative = SYSCONV_DOCS_FROM_PROGRAM;
    while (relative.starts_with("..")) {
      path.resize(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
      relative.remove_prefix(relative.starts_with("../") ? 3 : 2);
    }
    if (!relative.empty()) path.append("/").append(relative);
    path.append("/").append(name);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return path;
    // Not installed: a build tree in the source tree, whose documents lie
    // in docs/ beside it.
    std::string source_tree = program.substr(0, program.rfind('/'));
    source_tree.resize(source_tree.rfind('/') == std::string::npos ? 0 : source_tree.rfind('/'));
    source_tree.append("/docs/").append(name);
    if (::stat(source_tree.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return source_tree;
  }
  return std::string(SYSCONV_DOC_DIR "/").append(name);
}

}  // namespace sysconv
