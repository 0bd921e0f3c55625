/*
 * Runs a program in a child process made by fork, with a pipe on each of its output streams and
 * /dev/null as its input. Between fork and exec the child applies the working directory and the
 * limits asked for, so they never touch the calling process. The parent drains both pipes to their
 * end, then collects the child's status.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "process.hpp"

namespace sysconv::testing {
namespace {

// Both streams read as they come, so that neither fills while the other
// is waited for.
void drain_both(int out, int err, std::string& output, std::string& errors) {
  struct pollfd streams[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&output, &errors};
  char buffer[65536];
  int open = 2;
  while (open > 0) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(streams[i].fd);
        // poll passes over a negative descriptor, so a finished stream no longer wakes the loop
        // while the other is still read.
        streams[i].fd = -1;
        --open;
        continue;
      }
      into[i]->append(buffer, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace

std::string read_to_end(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

// An exit status keeps only its low 8 bits: -1 becomes 255.
int shown_status(int returned) { return returned & 0xFF; }

bool file_size_limits_supported() { return true; }

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& working_directory, const RunOptions& options) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  // Made absolute before the child's chdir, which would otherwise change what a relative path
  // leads to.
  const std::string program_path = std::filesystem::absolute(program).string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_path.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    // 120 to 123 mark a child that failed before the program ran. _exit skips the exit handlers
    // and stream buffers copied from the parent.
    if (::chdir(working_directory.c_str()) != 0) ::_exit(120);
    if (options.no_file_space) {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit none {0, 0};
      if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(121);
    }
    if (options.most_open_files != 0) {
      const struct rlimit most {options.most_open_files, options.most_open_files};
      if (::setrlimit(RLIMIT_NOFILE, &most) != 0) ::_exit(123);
    }
    ::execv(program_path.c_str(), argv.data());
    ::_exit(122);
  }
  ::close(out[1]);
  ::close(err[1]);
  RunResult result{};
  // Drained before waitpid, since a child blocked on a full pipe would never exit.
  drain_both(out[0], err[0], result.output_bytes, result.errors);
  result.output = result.output_bytes;
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // A death by signal lies above every exit status: signal 15 gives 1015.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1000 + WTERMSIG(wait_status);
  return result;
}

}  // namespace sysconv::testing
