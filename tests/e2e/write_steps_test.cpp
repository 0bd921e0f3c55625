// The steps of a write against another account and other programs, as the
// security notes list them: the new file another account may not read,
// signals during a batch's renames, locks of every kind taken all or none,
// one file by two names, standard output lost after the files changed,
// and the limit of open files stated as it is.
#include "converter_fixture.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "watched_run.hpp"

namespace sysconv::testing {
namespace {

constexpr std::string_view kSecret = "TERM_NAME=only-root-may-read-this\n";

class WriteSteps : public RunsAmongUsers {
 protected:
  // A shell script run as the hostile user in the scratch directory.
  Ended as_hostile(const std::string& script) const {
    return run_in(dir_, {"/bin/sh", "-c", script}, Identity{kHostile, kHostile, {kHostile}});
  }
  // What the hostile user gets of every new file in `folder` now.
  std::string read_by_hostile(const std::string& folder) const {
    return as_hostile("for f in " + folder + "/.sysconv-*; do cat \"$f\"; done 2>/dev/null").output;
  }
  // The hostile user's own file, readable by all, renamed over `name`.
  void hostile_renames_over(const std::string& name) const {
    const Ended ended = as_hostile("printf 'BRIGHTNESS=99\\n' > " + name + ".mine && chmod 644 " + name +
                                   ".mine && mv " + name + ".mine " + name);
    ASSERT_TRUE(ended.exited_with(0)) << ended.errors;
  }
};

// Another account that may write the folder renames its own file over the
// one being written, after the run read it. Whatever it then opens, it gets
// no byte of what only the run's user may read, and the run refuses.
TEST_F(WriteSteps, TheNewFileIsNeverAnotherAccountsToRead) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to act as other users";
  if (!reachable_by_others()) GTEST_SKIP() << "another user cannot run the converter here";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int files;               // D/f1.ini ... in a folder the hostile user owns
    std::string swapped;     // what the hostile user renames its file over
    std::optional<Identity> runner;  // root where none
    bool batch;              // its new files are synced together
    int status;
    MessageId said;
  } cases[] = {
      {"one file", {"--set", "BAUDRATE=57600", "D/f1.ini"}, 1, "D/f1.ini", {}, false, kSourceFailed,
       MessageId::ReplacedMeanwhile},
      {"21 files", {"--set", "BAUDRATE=57600"}, 21, "D/f11.ini", {}, true, kSourceFailed, MessageId::ReplacedMeanwhile},
      {"beside", {"--beside", "D/f1.ini"}, 1, "D/f1.DAT", {}, false, kDestinationFailed, MessageId::ReplacedMeanwhile},
      {"an ordinary user's file", {"--set", "BAUDRATE=57600", "D/f1.ini"}, 1, "D/f1.ini",
       Identity{kVictim, kVictim, {kVictim}}, false, kSourceFailed, MessageId::ReplacedMeanwhile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("D"));
    fs::create_directory(path("D"));
    // The hostile user's folder, or for an ordinary victim a folder all may write.
    if (c.runner) {
      set_owner(path("D"), 0, 0, 0777);
    } else {
      set_owner(path("D"), kHostile, kHostile, 0755);
    }
    const uid_t owner = c.runner ? c.runner->user : 0;
    std::vector<std::string> arguments = c.arguments;
    for (int i = 1; i <= c.files; ++i) {
      const std::string name = "D/f" + std::to_string(i) + ".ini";
      put(name, std::string(kSecret) + "BAUDRATE=9600\n");
      set_owner(path(name), owner, owner, 0600);
      if (c.files > 1) arguments.push_back(name);
    }
    if (c.swapped.ends_with(".DAT")) {
      put(c.swapped, "an earlier SYSTEM.DAT");
      set_owner(path(c.swapped), owner, owner, 0600);
    }
    // It may refuse before it makes a new file, and so end traced.
    Child child(converter(arguments), scratch_, c.runner, true, true);
    if (!child.stop_before_reading(path("D/f1.ini"))) {
      const Ended ended = child.finish();
      if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "skipped: no ptrace here";
      FAIL() << "the converter was not held: " << ended.wait_status;
    }
    hostile_renames_over(c.swapped);
    // Held again where its new files are complete, if it makes any.
    const bool held = c.batch ? child.stop_before_syncing_all() : child.stop_before_syncing([](const fs::path& name) {
      return utf8_name(name.filename()).starts_with(".sysconv-");
    });
    if (held) {
      EXPECT_EQ(read_by_hostile("D").find("only-root-may-read-this"), std::string::npos);
      child.resume();
    }
    const Ended ended = child.finish();
    EXPECT_TRUE(ended.exited_with(c.status)) << ended.wait_status << ended.errors;
    const std::string& said = c.arguments.front() == "--set" ? ended.errors : ended.output;
    EXPECT_NE(said.find(shown(c.said, {c.swapped})), std::string::npos) << ended.output << ended.errors;
    EXPECT_EQ(get(c.swapped), "BRIGHTNESS=99\n");
    EXPECT_FALSE(has_temporary_file(path("D")));
  }
}

std::string site_name(int i) {
  std::string name = "f";
  name.append(std::to_string(i)).append(".ini");
  return name;
}

// Every catchable signal that ends a run waits while a batch's renames
// are made: the batch is whole, or its last line says it is not.
TEST_F(WriteSteps, SignalsDuringTheRenamesLeaveNoSilentPartialBatch) {
  constexpr int kFiles = 40;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    std::vector<std::string> arguments{"--set", "BAUDRATE=57600"};
    for (int i = 0; i < kFiles; ++i) arguments.push_back(site_name(i));
    for (int i = 0; i < kFiles; ++i) put(site_name(i), "BAUDRATE=9600\n");
    Child child(converter(arguments), scratch_, {}, true);
    int renames = 0;
    if (!child.stop_before(SYS_renameat, [&](const fs::path&) { return ++renames == kFiles / 2; })) {
      const Ended ended = child.finish();
      if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "skipped: no ptrace here";
      FAIL() << "the converter was not held before its renames: " << ended.wait_status;
    }
    ASSERT_EQ(::kill(child.pid(), signal_number), 0);
    child.resume();
    const Ended ended = child.finish();
    int changed = 0;
    for (int i = 0; i < kFiles; ++i) changed += get(site_name(i)) == "BAUDRATE=57600\n" ? 1 : 0;
    EXPECT_EQ(changed, kFiles) << ended.errors;
    EXPECT_TRUE(ended.killed_by(signal_number)) << ended.wait_status;
    EXPECT_FALSE(has_temporary_file(dir_));
  }
}

// Another program's hold on a file, of each kind a Linux program takes.
class Lock {
 public:
  enum Kind { RecordForWriting, RecordForReading, FlockExclusive, FlockShared };
  Lock(const fs::path& file, Kind kind) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
    bool taken = false;
    if (kind == FlockExclusive || kind == FlockShared) {
      taken = ::flock(fd_, kind == FlockExclusive ? LOCK_EX | LOCK_NB : LOCK_SH | LOCK_NB) == 0;
    } else {
      struct flock lock {};
      lock.l_type = kind == RecordForWriting ? F_WRLCK : F_RDLCK;
      lock.l_whence = SEEK_SET;
      taken = ::fcntl(fd_, F_SETLK, &lock) == 0;
    }
    if (!taken) throw std::runtime_error("no lock on " + file.string());
  }
  ~Lock() { ::close(fd_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  int fd_;
};

// Whether an open file description lock could be taken on `file` now.
bool lockable(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool taken = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  ::close(fd);
  return taken;
}

// A run that finds one of its files held lets go of the others while it
// waits, so that no other run ever waits for it in a circle; once the
// file is let go, it changes both.
TEST_F(WriteSteps, ARunWaitingForOneFileHoldsNoOther) {
  put("a.ini", "BAUDRATE=9600\n");
  put("b.ini", "BAUDRATE=9600\n");
  // The file it waits for is the later one in any order of the files.
  std::string first = "a.ini";
  std::string held_one = "b.ini";
  struct stat a {};
  struct stat b {};
  ASSERT_EQ(::stat(path("a.ini").c_str(), &a), 0);
  ASSERT_EQ(::stat(path("b.ini").c_str(), &b), 0);
  if (a.st_ino > b.st_ino) std::swap(first, held_one);
  auto holder = std::make_unique<Lock>(path(held_one), Lock::RecordForWriting);
  Child child(converter({"--set", "BAUDRATE=57600", "a.ini", "b.ini"}), scratch_);
  bool other_was_free = false;
  for (int tries = 0; tries < 150 && !other_was_free; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    other_was_free = lockable(path(first));
  }
  holder.reset();
  const Ended ended = child.finish();
  EXPECT_TRUE(other_was_free) << first << " stayed locked while the run waited for " << held_one;
  EXPECT_TRUE(ended.exited_with(0)) << ended.output << ended.errors;
  EXPECT_EQ(get("a.ini"), "BAUDRATE=57600\n");
  EXPECT_EQ(get("b.ini"), "BAUDRATE=57600\n");
}

// A lock of any kind, for reading too, keeps --set from its file; the run
// waits for all of them once, not for each in turn, and then names every
// file it could not lock and changes none.
TEST_F(WriteSteps, EveryLockOfAnyKindIsWaitedForOnceAndNamed) {
  const char* names[] = {"a.ini", "b.ini", "c.ini", "d.ini", "e.ini", "f.ini"};
  for (const char* name : names) put(name, "BAUDRATE=9600\n");
  const Lock record(path("a.ini"), Lock::RecordForWriting);
  const Lock reading(path("c.ini"), Lock::RecordForReading);
  const Lock exclusive(path("d.ini"), Lock::FlockExclusive);
  const Lock shared(path("f.ini"), Lock::FlockShared);
  const auto started = std::chrono::steady_clock::now();
  Child child(converter({"--set", "BAUDRATE=57600", "a.ini", "b.ini", "c.ini", "d.ini", "e.ini", "f.ini"}), scratch_);
  const Ended ended = child.finish();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(ended.exited_with(kSourceFailed)) << ended.wait_status;
  std::string locked;
  for (const std::string name : {"a.ini", "c.ini", "d.ini", "f.ini"}) locked += name + ": " + shown(MessageId::FileLocked, {name});
  EXPECT_EQ(ended.output, "");
  EXPECT_EQ(ended.errors, locked + shown(MessageId::SetNothingChanged, {"4", "6"}));
  for (const char* name : names) EXPECT_EQ(get(name), "BAUDRATE=9600\n") << name;
  // One wait of two seconds for all of them; waiting for each in turn
  // would take four times as long.
  EXPECT_LT(took, std::chrono::seconds(5));
}

// Two arguments that are one file, whatever their names, are refused
// before any lock is taken: otherwise the run would wait for itself.
TEST_F(WriteSteps, OneFileByTwoNamesIsRefused) {
  put("f.ini", "BAUDRATE=9600\n");
  fs::create_hard_link(path("f.ini"), path("h.ini"));
  fs::create_symlink("f.ini", path("l.ini"));
  const std::string here = dir_.filename().string();
  const struct {
    const char* what;
    std::string second;
  } cases[] = {
      {"a hard link", "h.ini"},
      {"./", "./f.ini"},
      {"../", "../" + here + "/f.ini"},
      {"an absolute path", (dir_ / "f.ini").string()},
      {"a link", "l.ini"},
  };
  for (const auto& c : cases) {
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dry_run ? ", -n" : ""));
      std::vector<std::string> arguments{"--set", "BAUDRATE=57600", "f.ini", c.second};
      if (dry_run) arguments.push_back("-n");
      const auto started = std::chrono::steady_clock::now();
      const RunResult result = run(arguments);
      EXPECT_EQ(result.status, shown_status(kDestinationFailed));
      EXPECT_EQ(result.output, shown(MessageId::SameDestination, {"f.ini", c.second, c.second}));
      EXPECT_EQ(get("f.ini"), "BAUDRATE=9600\n");
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "it waited for itself";
    }
  }
  // Conversions whose destinations are one file by two names.
  put("a.ini", "BAUDRATE=9600\n");
  put("b.ini", "BAUDRATE=1200\n");
  put("a.DAT", "an earlier SYSTEM.DAT");
  fs::create_hard_link(path("a.DAT"), path("b.DAT"));
  const RunResult result = run({"a.ini", "b.ini"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::SameDestination, {"a.ini", "b.ini", "b.DAT"}));
  EXPECT_EQ(get("a.DAT"), "an earlier SYSTEM.DAT");
  EXPECT_EQ(fs::hard_link_count(path("a.DAT")), 2U);
}

// Standard output lost after the files changed (what --json writes there):
// standard error says so, last, and the run ends with -2, whose meaning
// that line tells.
TEST_F(WriteSteps, LostStandardOutputAfterChangesIsTold) {
  put("e.ini", "BAUDRATE=9600\nFOO=1\n");
  put("e2.ini", "BAUDRATE=9600\nFOO=1\n");
  Child child(after("exec >/dev/full", {"--set", "BAUDRATE=1200", "--json", "e.ini", "e2.ini"}), scratch_);
  const Ended ended = child.finish();
  EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
  EXPECT_EQ(ended.errors, shown(MessageId::StandardOutputWrite, {}) + shown(MessageId::SetChangedUntold, {"2", "2"}));
  EXPECT_EQ(get("e.ini"), "BAUDRATE=1200\nFOO=1\n");
  EXPECT_EQ(get("e2.ini"), "BAUDRATE=1200\nFOO=1\n");
}

// Under a low limit of open files, the refusal says how many of these
// files fit: that many go through, one more is refused, and a dry run
// ends as the real run would.
TEST_F(WriteSteps, TheFileLimitIsStatedAsItIs) {
  constexpr int kSites = 40;
  std::vector<std::string> sites;
  for (int i = 0; i < kSites; ++i) {
    const std::string name = "sites/" + std::to_string(i) + "/SYSTEM.INI";
    fs::create_directories(path(name).parent_path());
    put(name, "BAUDRATE=9600\n");
    sites.push_back(name);
  }
  const auto run_on = [&](std::size_t count, bool dry_run) {
    std::vector<std::string> arguments{"--set", "BAUDRATE=57600"};
    if (dry_run) arguments.push_back("-n");
    arguments.insert(arguments.end(), sites.begin(), sites.begin() + static_cast<std::ptrdiff_t>(count));
    Child child(after("ulimit -n 64", arguments), scratch_);
    return child.finish();
  };
  const Ended all = run_on(kSites, false);
  ASSERT_TRUE(all.exited_with(kDestinationFailed)) << all.errors;
  const std::string said = all.errors;
  const std::string before = "at most ";
  ASSERT_NE(said.find(before), std::string::npos) << said;
  const int fit = std::stoi(said.substr(said.find(before) + before.size()));
  ASSERT_GT(fit, 0);
  ASSERT_LT(fit, kSites);
  EXPECT_EQ(said, shown(MessageId::SetTooManyFiles, {std::to_string(fit), std::to_string(kSites)}));
  const Ended dry = run_on(kSites, true);
  EXPECT_TRUE(dry.exited_with(kDestinationFailed)) << dry.errors;
  EXPECT_EQ(dry.errors, said);
  const Ended one_more = run_on(static_cast<std::size_t>(fit) + 1, false);
  EXPECT_EQ(one_more.errors, shown(MessageId::SetTooManyFiles, {std::to_string(fit), std::to_string(fit + 1)}));
  const Ended fitting = run_on(static_cast<std::size_t>(fit), false);
  EXPECT_TRUE(fitting.exited_with(0)) << fitting.output << fitting.errors;
  EXPECT_EQ(get(sites.front()), "BAUDRATE=57600\n");
  EXPECT_EQ(get(sites.back()), "BAUDRATE=9600\n");
}

}  // namespace
}  // namespace sysconv::testing
#endif
