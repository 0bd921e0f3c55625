#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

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

// A link is written through: its target is the file that gets replaced.
std::string resolve_links(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

}  // namespace

struct SourceFile::Handle {
  int fd;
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
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<SourceFile>(new SourceFile(std::make_unique<Handle>(Handle{fd}),
                                                    static_cast<std::uint64_t>(status.st_size),
                                                    identity_from(status)));
}

std::optional<std::size_t> SourceFile::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(handle_->fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_from(status);
}

struct AtomicOutput::State {
  std::string target;
  std::string temporary;
  int fd = -1;
  bool done = false;
};

AtomicOutput::AtomicOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicOutput::~AtomicOutput() {
  if (state_->done) return;
  if (state_->fd >= 0) ::close(state_->fd);
  ::unlink(state_->temporary.c_str());
}

std::unique_ptr<AtomicOutput> AtomicOutput::prepare(const std::string& destination) {
  auto state = std::make_unique<State>();
  state->target = resolve_links(destination);
  struct stat existing {};
  const bool exists = ::stat(state->target.c_str(), &existing) == 0;
  if (exists) {
    if (!S_ISREG(existing.st_mode)) return nullptr;
    // Opened without truncation: only asks whether it could be written.
    const int probe = ::open(state->target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (probe < 0) return nullptr;
    ::close(probe);
  }
  const std::string stem = directory_of(state->target) + ".sysconv-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && state->fd < 0; ++attempt) {
    state->temporary = stem + std::to_string(attempt) + ".tmp";
    state->fd = ::open(state->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (state->fd < 0 && errno != EEXIST) return nullptr;
  }
  if (state->fd < 0) return nullptr;
  auto output = std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state)));
  if (exists && ::fchmod(output->state_->fd, existing.st_mode & 07777) != 0) return nullptr;
  return output;
}

bool AtomicOutput::commit(std::string_view content) {
  State& s = *state_;
  const bool written = write_all(s.fd, content) && ::fsync(s.fd) == 0;
  const bool closed = ::close(s.fd) == 0;
  s.fd = -1;
  if (!written || !closed || ::rename(s.temporary.c_str(), s.target.c_str()) != 0) return false;
  s.done = true;
  return true;
}

std::string platform_text(std::string text) { return text; }

}  // namespace sysconv
