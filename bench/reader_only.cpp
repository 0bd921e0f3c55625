// The core's plain reader alone over a file, as a yardstick for a whole
// conversion: the file read in 64 KiB blocks into read_text_form, its
// messages ignored, nothing written and nothing printed. Linux only.
//
//   reader_only FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "config/messages.hpp"
#include "config/record.hpp"
#include "config/stream.hpp"
#include "text/reader.hpp"

namespace {

constexpr std::size_t kBlock = std::size_t{64} * 1024;

// The file's length is told the reader, as the converter tells it, since
// the reader sizes its first buffer by it.
class FileSource final : public sysconv::ByteSource {
 public:
  FileSource(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

  std::optional<std::size_t> read(std::span<char> buffer) override {
    const ssize_t got = ::read(fd_, buffer.data(), std::min(buffer.size(), kBlock));
    if (got < 0) return std::nullopt;
    read_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }

  std::optional<std::uint64_t> expected_size() const override { return length_ - std::min(read_, length_); }

 private:
  int fd_;
  std::uint64_t length_;
  std::uint64_t read_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: reader_only FILE\n", stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  FileSource source(fd, static_cast<std::uint64_t>(status.st_size));
  sysconv::Record record;
  sysconv::IgnoredMessages messages;
  const sysconv::ReadOutcome outcome = sysconv::read_text_form(source, record, messages);
  ::close(fd);
  if (outcome == sysconv::ReadOutcome::SourceError) {
    std::fprintf(stderr, "%s: read error\n", argv[1]);
    return 1;
  }
  return 0;
}
