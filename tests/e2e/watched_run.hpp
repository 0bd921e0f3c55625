// A run of the converter that a test watches while it runs, started as
// another user where asked, and stopped through ptrace at the system call a
// test names: before it reads a file, syncs, renames, or uses a descriptor.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>


#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "converter_fixture.hpp"

namespace sysconv::testing {

// Made-up users and groups; none of them needs to exist.
constexpr uid_t kHostile = 61001;
constexpr uid_t kVictim = 61002;
constexpr uid_t kDirectoryOwner = 61003;
constexpr gid_t kSharedGroup = 61004;
constexpr uid_t kNamedInAcl = 61005;

inline bool running_as_root() { return ::geteuid() == 0; }

struct Identity {
  uid_t user;
  gid_t group;
  std::vector<gid_t> groups;  // supplementary
};

struct Ended {
  int wait_status = 0;
  std::string output;
  std::string errors;
  bool exited_with(int status) const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == (status & 0xFF); }
  bool killed_by(int signal_number) const {
    return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number;
  }
};

// A process of the converter (or a shell that runs it) that the test can
// watch while it runs. Its standard output is a pipe the test leaves unread
// until finish(): once the pipe is full, the process waits.
class Child {
 public:
  // A traced child stops before it starts; see stop_before_reading().
  // A traced child that may end while it is traced (a stop that never
  // comes) runs with LeakSanitizer off, which cannot work under ptrace.
  Child(const std::vector<std::string>& command, int working_directory, const std::optional<Identity>& as = {},
        bool traced = false, bool may_end_traced = false) {
    std::string sanitizer_options;
    if (may_end_traced) {
      const char* given = std::getenv("ASAN_OPTIONS");
      sanitizer_options = std::string(given != nullptr ? given : "") + ":detect_leaks=0";
    }
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
      const int devnull = ::open("/dev/null", O_RDONLY);
      ::dup2(devnull, 0);
      // Whatever the test runner was started with.
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal_number, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (as && (::setgroups(as->groups.size(), as->groups.data()) != 0 ||
                 ::setresgid(as->group, as->group, as->group) != 0 ||
                 ::setresuid(as->user, as->user, as->user) != 0)) {
        ::_exit(123);
      }
      if (::fchdir(working_directory) != 0) ::_exit(120);
      if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kNoTracing);
      if (may_end_traced) ::setenv("ASAN_OPTIONS", sanitizer_options.c_str(), 1);
      ::execv(argv[0], argv.data());
      ::_exit(122);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    if (pid_ >= 0) finish();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Whether the process wrote to its standard output, waiting for it; the
  // long limit only keeps a broken run from hanging the test.
  bool wrote_output() const {
    return wait_until([this] {
      int pending = 0;
      return ::ioctl(out_, FIONREAD, &pending) == 0 && pending > 0;
    });
  }

  // Whether the process sleeps where no signal wakes it (state D), as it
  // does on a frozen file system; waited for like wrote_output().
  bool waits_uninterruptibly() const {
    const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
    return wait_until([&] {
      const std::string line = read_file(stat);
      const std::size_t close = line.rfind(')');
      return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'D';
    });
  }

  // Runs a traced child up to its first read of `file` and leaves it
  // stopped there, before a byte is read; false where it ended first.
  bool stop_before_reading(const fs::path& file) {
    const fs::path wanted = fs::canonical(file);
    return stop_before(SYS_read, [&wanted](const fs::path& name) { return name == wanted; });
  }
  // The same, up to its first fsync of a file whose name `wanted` accepts.
  template <typename Wanted>
  bool stop_before_syncing(Wanted wanted) {
    return stop_before(SYS_fsync, wanted);
  }
  // The same, up to its first sync of a whole file system, as a batch
  // makes its new files durable together.
  bool stop_before_syncing_all() {
    return stop_before(SYS_syncfs, [](const fs::path&) { return true; });
  }
  // The same, up to the first system call of any kind on a descriptor of
  // `file`, once it is open: the moment after its walk has ended.
  bool stop_before_using(const fs::path& file) {
    const fs::path wanted = fs::canonical(file);
    return stop_before(kAnyCall, [&wanted](const fs::path& name) { return name == wanted; });
  }
  // Lets it run on untraced. A stop_before...() after a stop goes on to the
  // next such call instead.
  void resume() { ::ptrace(PTRACE_DETACH, pid_, nullptr, 0); }

  Ended finish() {
    Ended ended;
    if (ended_) {
      ended.wait_status = *ended_;
      ended_.reset();
    }
    ended.output = read_to_end(out_);
    ended.errors = read_to_end(err_);
    ::close(out_);
    ::close(err_);
    while (pid_ > 0 && ::waitpid(pid_, &ended.wait_status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return ended;
  }

  static constexpr int kNoTracing = 124;  // the exit status where ptrace is not allowed
  static constexpr long kAnyCall = -1;

  // Runs a traced child up to its first system call `number` (kAnyCall:
  // any whose first argument is a descriptor) on a descriptor whose file
  // `wanted` accepts, and leaves it stopped there, before the call; false
  // where it ended first.
  template <typename Wanted>
  bool stop_before(long number, Wanted wanted) {
    int status = 0;
    if (!tracing_) {
      if (!stopped(status)) return false;  // after its exec
      ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
      tracing_ = true;
    }
    const std::string descriptors = "/proc/" + std::to_string(pid_) + "/fd/";
    long pass_on = 0;  // a signal that stopped the child is delivered
    for (;;) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, pass_on) != 0 || !stopped(status)) return false;
      pass_on = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
      __ptrace_syscall_info call{};
      if (pass_on != 0 || ::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof call, &call) <= 0 ||
          call.op != PTRACE_SYSCALL_INFO_ENTRY ||
          (number != kAnyCall && call.entry.nr != static_cast<std::uint64_t>(number))) {
        continue;
      }
      std::error_code error;
      const fs::path name = fs::read_symlink(descriptors + std::to_string(call.entry.args[0]), error);
      if (!error && wanted(name)) return true;
    }
  }

 private:
  // Whether the child stopped; where it ended instead, it is reaped.
  bool stopped(int& status) {
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    if (WIFSTOPPED(status)) return true;
    ended_ = status;
    pid_ = 0;
    return false;
  }

  std::optional<int> ended_;
  bool tracing_ = false;  // stopped after its exec already, or at a call since
  template <typename Condition>
  static bool wait_until(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Owner {
  uid_t user;
  gid_t group;
  mode_t mode;  // permission and set-ID bits
  friend bool operator==(const Owner&, const Owner&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Owner& owner) {
  return out << owner.user << ":" << owner.group << " mode " << std::oct << owner.mode << std::dec;
}

inline Owner owner_of(const fs::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return {0, 0, 0};
  return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

inline void set_owner(const fs::path& file, uid_t user, gid_t group, mode_t mode) {
  ASSERT_EQ(::lchown(file.c_str(), user, group), 0) << file;
  if (!fs::is_symlink(file)) {
    ASSERT_EQ(::chmod(file.c_str(), mode), 0) << file;
  }
}

inline std::optional<std::string> attribute(const fs::path& file, const char* name) {
  char value[4096];
  const ssize_t size = ::lgetxattr(file.c_str(), name, value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

inline bool has_temporary_file(const fs::path& directory) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (utf8_name(entry.path().filename()).starts_with(".sysconv-")) return true;
  }
  return false;
}

// Runs of the converter among other users: started as made-up users from
// a scratch directory, watched while they run.
class RunsAmongUsers : public Converter {
 protected:
  void SetUp() override {
    Converter::SetUp();
    scratch_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(scratch_, 0);
  }
  void TearDown() override {
    ::close(scratch_);
    if (!program_copy_.empty()) fs::remove_all(program_copy_.parent_path());
    Converter::TearDown();
  }

  std::vector<std::string> converter(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{program_.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }
  // The converter started by a POSIX shell that first runs `setup`.
  std::vector<std::string> after(const std::string& setup, const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"/bin/sh", "-c", setup + "\nexec \"$0\" \"$@\"", program_.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }

  Ended run_in(const fs::path& directory, const std::vector<std::string>& command,
               const std::optional<Identity>& as = {}) const {
    const Descriptor at(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Child child(command, at.get(), as);
    return child.finish();
  }

  // Whether a made-up user can start the converter. Where its build
  // directory is out of their reach (a root user's home, a 0700 directory
  // from mktemp), they start a copy of it in a directory of its own, which
  // the test then runs throughout.
  bool reachable_by_others() {
    if (starts_for_others()) return true;
    const fs::path copy_dir = fs::temp_directory_path() / ("sysconv-e2e-program-" + dir_.filename().string());
    fs::create_directories(copy_dir);
    fs::permissions(copy_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    program_copy_ = copy_dir / program_.filename();
    fs::copy_file(program_, program_copy_, fs::copy_options::overwrite_existing);
    program_ = program_copy_;
    if (starts_for_others()) return true;
    return false;
  }

  bool starts_for_others() const {
    return run_in(dir_, converter({"SYSTEM"}), Identity{kVictim, kVictim, {kVictim}}).exited_with(kDestinationFailed);
  }

  bool shell(const std::string& command) const {
    const Ended ended = run_in(dir_, {"/bin/sh", "-c", command});
    if (!ended.exited_with(0)) std::cout << "`" << command << "` failed: " << ended.errors;
    return ended.exited_with(0);
  }

  int scratch_ = -1;
  fs::path program_copy_;  // where others start the converter, if they must
};

}  // namespace sysconv::testing
