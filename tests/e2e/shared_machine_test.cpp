// The converter on a machine shared with others, round two: links planted
// on the way to a source, hostile names in messages, temporary names
// planted in advance, two names for one destination, batches under tight
// limits, root in a user namespace and a directory that only takes new
// files. Cases that need root (to act as other users, to mount a file
// system) skip themselves elsewhere.
#include "converter_fixture.hpp"
#include "support/messages.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

namespace sysconv::testing {
namespace {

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
      {{"site.ini", screen + ".dat"}, shown_screen + ".dat:\n" + shown(MessageId::SourceOpen, {shown_screen + ".dat"}), ""},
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

TEST_F(SharedMachine, AFileAnEarlierOneCreatesIsReadUnderAnyName) {
  put("a.ini", "BRIGHTNESS=7\n");
  for (const std::string& name : std::vector<std::string>{"./a.DAT", path("a.DAT").string()}) {
    SCOPED_TRACE(name);
    fs::remove(path("a.DAT"));
    fs::remove(path("SYSTEM.INI.decompiled"));
    const RunResult result = run({"a.ini", name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(bright(7)));
  }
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

TEST_F(SharedMachine, ANewFileThatCannotBeRemovedIsNamed) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to mount a file system";
  // An append-only directory takes new files but lets none be renamed or
  // removed; tmpfs has no such flag, so a small ext4 image is mounted.
  const std::string mount = "mnt";
  fs::create_directories(path(mount));
  if (!shell_succeeds("truncate -s 8M img && mkfs.ext4 -q img && mount -o loop img " + mount +
                      " && mkdir " + mount + "/site && chattr +a " + mount + "/site")) {
    shell("umount " + mount);
    GTEST_SKIP() << "no loop-mounted ext4 with chattr here";
  }
  put(mount + "/site/SYSTEM.DAT", "an earlier SYSTEM.DAT");
  put("SYSTEM.INI", "BRIGHTNESS=7\n");
  const RunResult result = run({"-o", mount + "/site/SYSTEM.DAT", "SYSTEM.INI"});
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(path(mount + "/site"))) {
    if (entry.path().filename() != "SYSTEM.DAT") left.push_back(entry.path().filename().string());
  }
  const std::string contents = get(mount + "/site/SYSTEM.DAT");
  shell("chattr -a " + mount + "/site && umount " + mount);
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  ASSERT_EQ(left.size(), 1U);
  EXPECT_TRUE(std::regex_match(left[0], std::regex("\\.sysconv-[0-9a-f]{16}\\.tmp"))) << left[0];
  EXPECT_EQ(result.output, shown(MessageId::DestinationWrite, {mount + "/site/SYSTEM.DAT"}) +
                               shown(MessageId::TemporaryLeft, {left[0], mount + "/site/SYSTEM.DAT"}));
  EXPECT_EQ(contents, "an earlier SYSTEM.DAT");
}

}  // namespace
}  // namespace sysconv::testing
#endif
