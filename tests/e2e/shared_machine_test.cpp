// The converter on a machine shared with others, round two: links planted
// on the way to a source, hostile names in messages, temporary names
// planted in advance, two names for one destination, batches under tight
// limits (and --set, which holds every file, under them), a link to what
// the run writes, root in a user namespace, a directory that only takes new files,
// folders swapped under an edit, edits of one file at once and files that
// another program holds or another user owns. Cases that need root (to act
// as other users) skip themselves elsewhere.
#include "converter_fixture.hpp"
#include "support/messages.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>
#include <tuple>
#endif

namespace sysconv::testing {
namespace {

// Another program's hold on a file, as such programs take one: a record
// lock on the whole of it, or on Windows the file open for writing and
// shared for reading only.
class HeldByAnotherProgram {
 public:
#ifdef _WIN32
  explicit HeldByAnotherProgram(const fs::path& file)
      : handle_(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldByAnotherProgram() {
    if (held()) ::CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
#else
  explicit HeldByAnotherProgram(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd_ >= 0 && ::fcntl(fd_, F_SETLK, &lock) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldByAnotherProgram() {
    if (held()) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
#endif
};

using SharedFile = Converter;

// Waited for a moment, then left alone; once let go, it is edited.
TEST_F(SharedFile, AFileAnotherProgramHoldsIsLeftAlone) {
  put("SYSTEM.INI", "BRIGHTNESS=11\n");
  {
    const HeldByAnotherProgram holder(path("SYSTEM.INI"));
    ASSERT_TRUE(holder.held());
    const RunResult result = run_misused({"--set", "BAUDRATE=57600", "SYSTEM.INI"});
    EXPECT_EQ(result.status, shown_status(kSourceFailed));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "SYSTEM.INI: " + shown(MessageId::FileLocked, {"SYSTEM.INI"}));
    EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI"}));
  }
  EXPECT_EQ(get("SYSTEM.INI"), "BRIGHTNESS=11\n");
  const RunResult result = run({"--set", "BAUDRATE=57600", "SYSTEM.INI"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("SYSTEM.INI"), "BRIGHTNESS=11\nBAUDRATE=57600\n");
}

#ifndef _WIN32

// The pattern with its one "%d" filled in.
std::string format(const char* pattern, int number) {
  std::string text(pattern);
  text.replace(text.find("%d"), 2, std::to_string(number));
  return text;
}

// Made-up users; none of them needs to exist.
constexpr uid_t kPlanter = 62001;
constexpr uid_t kSharedFolderOwner = 62002;
constexpr uid_t kOwner = 62003;

bool running_as_root() { return ::geteuid() == 0; }

class SharedMachine : public Converter {
 protected:
  // Runs a POSIX shell script in the scratch directory; "$0" in it is the
  // converter.
  RunResult shell(const std::string& script, const RunOptions& options = {}) {
    return run_program("/bin/sh", {"-c", script, program_.string()}, dir_, options);
  }
  bool shell_succeeds(const std::string& script) { return shell(script).status == 0; }

  void make_shared_folder(const std::string& name) {
    fs::create_directories(path(name));
    ASSERT_EQ(::chown(path(name).c_str(), kSharedFolderOwner, kSharedFolderOwner), 0);
    ASSERT_EQ(::chmod(path(name).c_str(), 01777), 0);
  }
  void plant_link(const std::string& target, const std::string& link, uid_t owner) {
    fs::create_symlink(target, path(link));
    ASSERT_EQ(::lchown(path(link).c_str(), owner, owner), 0);
  }

  // The words that run a command as `user`. Where the converter's build
  // directory is out of that user's reach (a root user's home, a 0700
  // directory from mktemp), the test runs a copy of it in a directory of
  // its own instead.
  std::string as_user(uid_t user) {
    const std::string prefix = "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
                               " --clear-groups -- ";
    if (shell_succeeds(prefix + "test -x \"$0\"")) return prefix;
    const fs::path copy_dir = fs::temp_directory_path() / ("sysconv-e2e-program-" + dir_.filename().string());
    fs::create_directories(copy_dir);
    fs::permissions(copy_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(program_, copy_dir / program_.filename(), fs::copy_options::overwrite_existing);
    program_ = copy_dir / program_.filename();
    copy_dir_ = copy_dir;
    return prefix;
  }

  void TearDown() override {
    Converter::TearDown();
    if (!copy_dir_.empty()) fs::remove_all(copy_dir_);
  }

 private:
  fs::path copy_dir_;
};

Record bright(std::uint32_t brightness) {
  Record record;
  record.store(Field::BRIGHTNESS, brightness);
  record.store(Field::TONE_COUNT, 5);
  return record;
}

TEST_F(SharedMachine, APlantedLinkOnTheWayToASourceIsNotFollowed) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to plant links as other users";
  // Root's private SYSTEM.DAT, and a shared folder where another user
  // plants links to it.
  fs::create_directories(path("private"));
  put("private/SYSTEM.DAT", container_of(bright(7)));
  ASSERT_EQ(::chmod(path("private").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(path("private/SYSTEM.DAT").c_str(), 0600), 0);
  make_shared_folder("shared");
  plant_link("../private/SYSTEM.DAT", "shared/terminal.DAT", kPlanter);
  fs::create_directories(path("shared/site"));
  plant_link("../private", "shared/sub", kPlanter);
  plant_link("../private/SYSTEM.DAT", "shared/own.DAT", ::geteuid());
  plant_link("../private/SYSTEM.DAT", "shared/owners.DAT", kSharedFolderOwner);

  const struct {
    std::vector<std::string> arguments;
    std::string source;  // as the message names it
  } refused[] = {
      {{"terminal.DAT"}, "terminal.DAT"},
      {{"sub/SYSTEM.DAT"}, "sub/SYSTEM.DAT"},
      {{"--check", "terminal.DAT"}, "terminal.DAT"},
      {{"-o", "mine.ini", "terminal.DAT"}, "terminal.DAT"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments.back());
    const RunResult result = run_program(program_, c.arguments, path("shared"));
    EXPECT_EQ(result.status, shown_status(kSourceFailed));
    const std::string prefix = c.arguments.front() == "--check" ? c.source + ": " : "";
    EXPECT_EQ(result.output, prefix + shown(MessageId::SourceOpen, {c.source}));
    EXPECT_FALSE(fs::exists(path("shared/SYSTEM.INI.decompiled")));
    EXPECT_FALSE(fs::exists(path("shared/mine.ini")));
  }
  // The user's own links, and the folder owner's, are followed.
  for (const std::string link : {"own.DAT", "owners.DAT"}) {
    SCOPED_TRACE(link);
    const RunResult result = run_program(program_, {link}, path("shared"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("shared/SYSTEM.INI.decompiled")), canonical_text(bright(7)));
    fs::remove(path("shared/SYSTEM.INI.decompiled"));
  }
}

TEST_F(SharedMachine, HostileNamesGiveOneEscapedLinePerMessage) {
  put("site.ini", "BRIGHTNESS=7\n");
  const std::string screen = "\x1B[2J\x1B[H\x1B[32mAll files converted.\x1B[0m";
  const std::string shown_screen = "\\x1B[2J\\x1B[H\\x1B[32mAll files converted.\\x1B[0m";
  const struct {
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;
  } cases[] = {
      {{"-" + screen + ".ini"}, "", shown(MessageId::UnknownOption, {"-" + shown_screen + ".ini"})},
      {{"-x\nsite.ini: converted"}, "", shown(MessageId::UnknownOption, {"-x\\x0Asite.ini: converted"})},
      {{"name\x1B[2J\x1B[31mred"}, "", shown(MessageId::NoExtension, {"name\\x1B[2J\\x1B[31mred"})},
      {{screen + ".ini"}, shown(MessageId::SourceOpen, {shown_screen + ".ini"}), ""},
      {{"site.ini", screen + ".dat"}, shown_screen + ".dat: " + shown(MessageId::SourceOpen, {shown_screen + ".dat"}), ""},
      {{"--check", "a\r\nb.ini"}, "a\\x0D\\x0Ab.ini: " + shown(MessageId::SourceOpen, {"a\\x0D\\x0Ab.ini"}), ""},
      {{"-o", "out\x07.DAT", "gone.ini"}, shown(MessageId::SourceOpen, {"gone.ini"}), ""},
      {{"-o", "no\x7F" "dir/x.DAT", "site.ini"}, shown(MessageId::DestinationOpen, {"no\\x7Fdir/x.DAT"}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + c.errors);
    const RunResult result = run_misused(c.arguments);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
  }
}

TEST_F(SharedMachine, TemporaryNamesPlantedInAdvanceDoNotBlockARun) {
  // The names a run with a counter from 0 and its process number would try
  // first, planted by the shell that then becomes that process.
  put("SYSTEM.INI", "BRIGHTNESS=7\n");
  const RunResult result =
      shell("i=0; while [ $i -lt 400 ]; do : > .sysconv-$$-$i.tmp; i=$((i+1)); done; exec \"$0\"");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("SYSTEM.DAT"), container_of(bright(7)));
  EXPECT_EQ(files().size(), 2U + 400U);
}

TEST_F(SharedMachine, TwoNamesForOneDestinationAreRefused) {
  put("a.ini", "BRIGHTNESS=7\n");
  put("b.ini", "BRIGHTNESS=8\n");
  fs::create_symlink("a.DAT", path("b.DAT"));
  const RunResult result = run({"a.ini", "b.ini"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::SameDestination, {"a.ini", "b.ini", "b.DAT"}));
  EXPECT_FALSE(fs::exists(path("a.DAT")));
}

TEST_F(SharedMachine, ABatchFitsTheFilesTheProcessMayOpen) {
  // 150 destinations in 150 directories, by links, with room for 64 open
  // files.
  // Names put together with format(): GCC 12 warns falsely about string
  // sums in a loop here.
  const auto name = [](const char* pattern, int i) { return format(pattern, i); };
  std::vector<std::string> sources;
  for (int i = 1; i <= 150; ++i) {
    fs::create_directories(path(name("d%d", i)));
    put(name("t%d.ini", i), name("BRIGHTNESS=%d\n", i));
    fs::create_symlink(name("d%d/", i) + name("t%d.DAT", i), path(name("t%d.DAT", i)));
    sources.push_back(name("t%d.ini", i));
  }
  const RunResult result = run(sources, {.most_open_files = 64});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  for (const int i : {1, 64, 150}) {
    EXPECT_EQ(get(name("d%d/", i) + name("t%d.DAT", i)), container_of(bright(static_cast<std::uint32_t>(i))));
  }
}

// --set holds every file it changes until all are written: where more
// than that are given than the process may hold open, it is refused before
// any file is read; within that, more files than a batch of conversions
// holds change all together, or none.
TEST_F(SharedMachine, SetHoldsEveryFileOrRefusesUpFront) {
  const auto name = [](const char* pattern, int i) { return format(pattern, i); };
  std::vector<std::string> arguments = {"--set", "BAUDRATE=57600"};
  for (int i = 1; i <= 100; ++i) {
    fs::create_directories(path(name("d%d", i)));
    put(name("d%d/SYSTEM.INI", i), "BRIGHTNESS=1\n");
    arguments.push_back(name("d%d/SYSTEM.INI", i));
  }
  const RunResult refused = run_misused(arguments, {.most_open_files = 64});
  EXPECT_EQ(refused.status, shown_status(kDestinationFailed));
  EXPECT_EQ(refused.output, "");
  EXPECT_TRUE(refused.errors.starts_with("sysconv: --set holds each file it changes until all are written, at most "))
      << refused.errors;
  EXPECT_TRUE(refused.errors.ends_with(" files here, but 100 are given; no file changed\n")) << refused.errors;
  EXPECT_EQ(get("d1/SYSTEM.INI"), "BRIGHTNESS=1\n");

  // 1100 files in one folder, one of them a directory at the end: none
  // changes; without it, all do.
  std::vector<std::string> many = {"--set", "BAUDRATE=57600"};
  for (int i = 1; i <= 1100; ++i) {
    put(name("t%d.ini", i), "BRIGHTNESS=1\n");
    many.push_back(name("t%d.ini", i));
  }
  fs::create_directories(path("last.ini"));
  many.push_back("last.ini");
  const RunResult failed = run_misused(many);
  EXPECT_EQ(failed.status, shown_status(kSourceFailed));
  EXPECT_EQ(failed.output, "");
  EXPECT_EQ(failed.errors,
            "last.ini: " + shown(MessageId::SourceOpen, {"last.ini"}) + shown(MessageId::SetNothingChanged, {"1", "1101"}));
  EXPECT_EQ(get("t1.ini"), "BRIGHTNESS=1\n");
  EXPECT_EQ(get("t1100.ini"), "BRIGHTNESS=1\n");
  many.pop_back();
  const RunResult changed = run(many);
  EXPECT_EQ(changed.status, 0);
  EXPECT_EQ(changed.output, "");
  EXPECT_EQ(get("t1.ini"), "BRIGHTNESS=1\nBAUDRATE=57600\n");
  EXPECT_EQ(get("t1100.ini"), "BRIGHTNESS=1\nBAUDRATE=57600\n");
}

// A file that another of the run writes is read as it was when the run
// began, also where a link leads there.
TEST_F(SharedMachine, ALinkToADestinationOfTheRunIsReadAsItWas) {
  put("x.dat", container_of(bright(3)));
  put("SYSTEM.INI.decompiled", canonical_text(bright(9)));
  fs::create_symlink("SYSTEM.INI.decompiled", path("y.ini"));
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "y.ini first" : "x.dat first");
    put("SYSTEM.INI.decompiled", canonical_text(bright(9)));
    fs::remove(path("y.DAT"));
    const RunResult result = run(reversed ? std::vector<std::string>{"y.ini", "x.dat"}
                                          : std::vector<std::string>{"x.dat", "y.ini"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(get("y.DAT"), container_of(bright(9)));
    EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(bright(3)));
  }
}

TEST_F(SharedMachine, ABatchWorksInAFolderThatOnlyTakesFiles) {
  // A drop box: its owner may add and replace files but not list it, and
  // the files in it are write-only, as a single run handles them.
  std::string as_owner;
  if (running_as_root()) {
    if (!shell_succeeds("command -v setpriv >/dev/null")) GTEST_SKIP() << "needs setpriv (util-linux) to act as a user";
    ASSERT_EQ(::chown(dir_.c_str(), kOwner, kOwner), 0);
    as_owner = as_user(kOwner);
  }
  put("a.ini", "BRIGHTNESS=7\n");
  put("b.ini", "BRIGHTNESS=8\n");
  const RunResult result = shell(as_owner + "sh -c '\"$0\" a.ini b.ini && chmod 0200 a.DAT b.DAT && chmod 0333 . && "
                                 "\"$0\" a.ini b.ini; status=$?; chmod 0755 .; exit $status' \"$0\"");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  ASSERT_EQ(::chmod(path("a.DAT").c_str(), 0644), 0);
  EXPECT_EQ(get("a.DAT"), container_of(bright(7)));
}

TEST_F(SharedMachine, RootInAUserNamespaceReplacesAFileWhoseOwnerHasNoId) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to give the file an owner of another user";
  if (!shell_succeeds("unshare --user --map-root-user true")) GTEST_SKIP() << "no user namespaces here";
  put("SYSTEM.INI", "BRIGHTNESS=7\n");
  put("SYSTEM.DAT", "an earlier SYSTEM.DAT");
  ASSERT_EQ(::chown(path("SYSTEM.DAT").c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(::chmod(path("SYSTEM.DAT").c_str(), 0666), 0);
  const RunResult result = shell("exec unshare --user --map-root-user \"$0\"");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(get("SYSTEM.DAT"), container_of(bright(7)));
}

// Another user who owns the directory around a site's folder swaps the
// folder with a link to a third folder, over and over, while edits run:
// each edit writes only the file it read (or its result beside it), so no
// folder ever gets the other's settings.
TEST_F(SharedMachine, ASwapLoopMakesNoWrongWrite) {
  fs::create_directories(path("sites/d"));
  fs::create_directories(path("sites/other"));
  put("sites/d/SYSTEM.INI", "TERM_NAME=mine\n");
  put("sites/other/SYSTEM.INI", "TERM_NAME=theirs\n");
  fs::create_directory_symlink("other", path("sites/swap"));
  const std::string d = path("sites/d").string();
  const std::string swap = path("sites/swap").string();
  const auto exchange = [&] { return ::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0; };
  if (!exchange() || !exchange()) GTEST_SKIP() << "no RENAME_EXCHANGE here: " << std::strerror(errno);
  // Read through descriptors, which follow each folder wherever it is.
  const int mine = ::open(path("sites/d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int theirs = ::open(path("sites/other").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(mine, 0);
  ASSERT_GE(theirs, 0);
  const auto content = [](int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string bytes = read_to_end(fd);
    ::close(fd);
    return bytes;
  };
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) exchange();
  });
  int wrong = 0;
  int converted = 0;
  for (int run = 0; run < 200; ++run) {
    const std::vector<std::string> arguments =
        run % 2 == 0 ? std::vector<std::string>{"--set", "TRACKLENGTH=" + std::to_string(run), "sites/d/SYSTEM.INI"}
                     : std::vector<std::string>{"--beside", "sites/d/SYSTEM.INI"};
    const RunResult result = run_misused(arguments);
    // A walk that meets the folder in the middle of a swap fails as a
    // path that changes under it would.
    const bool edit = arguments.front() == "--set";
    const std::string not_opened = shown(MessageId::SourceOpen, {"sites/d/SYSTEM.INI"});
    EXPECT_TRUE(result.status == 0 || (edit ? result.errors == "sites/d/SYSTEM.INI: " + not_opened
                                            : result.output == not_opened))
        << result.status << " " << result.output << result.errors;
    converted += result.status == 0 ? 1 : 0;
    for (const char* name : {"SYSTEM.INI", "SYSTEM.DAT"}) {
      if (content(mine, name).find("theirs") != std::string::npos) ++wrong;
      if (content(theirs, name).find("mine") != std::string::npos) ++wrong;
    }
  }
  stop = true;
  swapper.join();
  ::close(mine);
  ::close(theirs);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(converted, 0);
}

// Two edits of one file at once: both count, or one is refused and says
// why; never is one lost while both report success.
TEST_F(SharedMachine, TwoEditsOfOneFileAtOnceLoseNeither) {
  const Record record = bright(11);
  const std::string dat = container_of(record);
  const auto edited = [&](bool first, bool second) {
    Record result = record;
    if (first) result.store(Field::TRACKLENGTH, 7);
    if (second) result.store(Field::BAUDRATE, 57600);
    return container_of(result);
  };
  int lost = 0;
  for (int round = 0; round < 100; ++round) {
    const bool text = round % 2 == 0;
    const std::string name = text ? "SYSTEM.INI" : "site.dat";
    put(name, text ? "BRIGHTNESS=11\n" : dat);
    const RunResult result = shell("\"$0\" --set TRACKLENGTH=7 " + name + " >first & \"$0\" --set BAUDRATE=57600 " +
                                   name + " >second; second=$?; wait $!; echo $? $second");
    std::istringstream statuses(result.output);
    int first_status = -1;
    int second_status = -1;
    statuses >> first_status >> second_status;
    const bool first = first_status == 0;
    const bool second = second_status == 0;
    const std::string now = get(name);
    bool has_first = now.find("TRACKLENGTH=7") != std::string::npos;
    bool has_second = now.find("BAUDRATE=57600") != std::string::npos;
    if (!text) {
      has_first = now == edited(true, false) || now == edited(true, true);
      has_second = now == edited(false, true) || now == edited(true, true);
    }
    if ((first && !has_first) || (second && !has_second)) ++lost;
    EXPECT_TRUE(first || second) << result.output;
    for (const auto& [ok, said, holds] : {std::tuple{first, get("first"), has_first},
                                          std::tuple{second, get("second"), has_second}}) {
      if (ok) {
        EXPECT_EQ(said, "");
        continue;
      }
      EXPECT_FALSE(holds);
      EXPECT_TRUE(said == shown(MessageId::FileLocked, {name}) || said == shown(MessageId::ReplacedMeanwhile, {name}) ||
                  said == shown(MessageId::ChangedMeanwhile, {name}))
          << said;
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_FALSE(fs::exists(path("SYSTEM.INI.decompiled")));
}

// Two fleets' edits over the same files in opposite orders: a batch holds
// the locks of the files it has read until it puts them in place, so a
// batch that meets a file the other holds puts its own in place first,
// and then waits; neither waits for the other in a circle, and no edit is
// lost or refused.
TEST_F(SharedMachine, TwoBatchesOfEditsInOppositeOrdersBothFinish) {
  std::string forward;
  std::string backward;
  for (int site = 1; site <= 20; ++site) {
    const std::string name = format("s%d/SYSTEM.INI", site);
    fs::create_directories(path(format("s%d", site)));
    put(name, "BRIGHTNESS=11\n");
    forward += " " + name;
    backward = " " + name + backward;
  }
  const RunResult result = shell("\"$0\"" + std::string(" --set TRACKLENGTH=7") + forward +
                                 " >first & \"$0\" --set BAUDRATE=57600" + backward +
                                 " >second; second=$?; wait $!; echo $? $second");
  EXPECT_EQ(result.output, "0 0\n");
  EXPECT_EQ(get("first"), "");
  EXPECT_EQ(get("second"), "");
  for (int site = 1; site <= 20; ++site) {
    SCOPED_TRACE(site);
    const std::string now = get(format("s%d/SYSTEM.INI", site));
    EXPECT_NE(now.find("TRACKLENGTH=7\n"), std::string::npos) << now;
    EXPECT_NE(now.find("BAUDRATE=57600\n"), std::string::npos) << now;
  }
}

// The rename over another user's file in a sticky folder would fail, as
// over a file of theirs that anyone may write: refused before anything is
// made, as not permitted.
TEST_F(SharedMachine, AnotherUsersFileInAStickyFolderIsNotReplaced) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to give files to other users";
  if (!shell_succeeds("command -v setpriv >/dev/null")) GTEST_SKIP() << "needs setpriv (util-linux) to act as a user";
  make_shared_folder("shared");
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("shared/their.DAT", "their SYSTEM.DAT");
  put("shared/their.ini", "BRIGHTNESS=7\n");
  for (const char* name : {"shared/their.DAT", "shared/their.ini"}) {
    ASSERT_EQ(::chown(path(name).c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(path(name).c_str(), 0666), 0);
  }
  const std::string as_planter = as_user(kPlanter);
  const struct {
    std::string arguments;
    std::string destination;
  } cases[] = {
      {"-o shared/their.DAT SYSTEM.INI", "shared/their.DAT"},
      {"--set BAUDRATE=57600 shared/their.ini", "shared/their.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult result = shell(as_planter + "\"$0\" " + c.arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    // --set tells it on standard error, as --check words it.
    const std::string said = shown(MessageId::DestinationNotPermitted, {c.destination});
    const bool edit = std::string_view(c.arguments).starts_with("--set");
    EXPECT_EQ(result.output, edit ? "" : said);
    EXPECT_EQ(result.errors, edit ? c.destination + std::string(": ") + said : "");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path("shared"))) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"their.DAT", "their.ini"}));
    EXPECT_EQ(get("shared/their.DAT"), "their SYSTEM.DAT");
    EXPECT_EQ(get("shared/their.ini"), "BRIGHTNESS=7\n");
  }
}
#endif

}  // namespace
}  // namespace sysconv::testing
