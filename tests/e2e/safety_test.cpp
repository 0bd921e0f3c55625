// The converter among other users and against its own end: links planted in
// shared directories, what a replaced file keeps, closed standard
// descriptors, sources that change while they are read, folders swapped and
// files saved by others while an edit works on them, refused runs that must
// leave no trace, signals, running out of memory, a full inode table, what
// the system forbids to change and a power cut right after a reported
// success. Cases with other users need root, which can switch to made-up
// user ids for one process; they skip themselves otherwise.
#include "converter_fixture.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <linux/fs.h>
#include <stdio.h>

#include "watched_run.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace sysconv::testing {
namespace {


// An access ACL in the kernel's extended-attribute form: version 2, then
// entries of tag, permissions and id, in the order of their tags.
std::string acl_bytes(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

constexpr std::uint32_t kNoId = 0xFFFFFFFF;
// Owner rw-, the named user rw-, group r--, mask r--, others ---.
const std::string kAcl = acl_bytes({{0x01, 6, kNoId}, {0x02, 6, kNamedInAcl}, {0x04, 4, kNoId},
                                    {0x10, 4, kNoId}, {0x20, 0, kNoId}});

std::string messages_of_unknown_keys(int lines) {
  std::string messages;
  for (int line = 1; line <= lines; ++line) {
    messages += shown(MessageId::UnknownKey, {"Foo", std::to_string(line)});
  }
  return messages;
}

using Safety = RunsAmongUsers;

TEST_F(Safety, ClosedStandardDescriptorsTakeNoOutput) {
  std::string text;
  for (int line = 0; line < 400; ++line) text += "Foo=1\n";
  put("SYSTEM.INI", text);
  // The messages that a closed standard output takes nowhere fail the run
  // once the file is converted, as standard error says where it is open.
  const struct {
    const char* closed;
    bool output_open;
    bool errors_open;
  } cases[] = {
      {"<&-", true, true},        {">&-", false, true},           {"2>&-", true, false},
      {"<&- >&-", false, true},   {"<&- >&- 2>&-", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closed);
    put("SYSTEM.DAT", "an earlier SYSTEM.DAT");
    const Ended ended = run_in(dir_, after(std::string("exec ") + c.closed, {}));
    EXPECT_TRUE(ended.exited_with(c.output_open ? 0 : kDestinationFailed)) << ended.wait_status;
    EXPECT_EQ(ended.output,
              c.output_open
                  ? messages_of_unknown_keys(400) + shown(MessageId::NoSetting, {"SYSTEM.INI", "SYSTEM.DAT"})
                  : "");
    EXPECT_EQ(ended.errors, !c.output_open && c.errors_open ? shown(MessageId::StandardOutputWrite, {}) : "");
    EXPECT_EQ(get("SYSTEM.DAT"), default_container());
    EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
  }
}

TEST_F(Safety, LinksThatLoopOrLeadNowhere) {
  const std::string scratch_name = utf8_name(dir_.filename());
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it holds
    std::string target;  // the file finally written, "" where the run is refused
  } cases[] = {
      {"to a file not there yet", {{"SYSTEM.DAT", "real/new.DAT"}}, "real/new.DAT"},
      {"to itself", {{"SYSTEM.DAT", "SYSTEM.DAT"}}, ""},
      {"in a loop of two", {{"SYSTEM.DAT", "other.DAT"}, {"other.DAT", "SYSTEM.DAT"}}, ""},
      {"into a directory not there", {{"SYSTEM.DAT", "nowhere/SYSTEM.DAT"}}, ""},
      {"through a file", {{"SYSTEM.DAT", "SYSTEM.INI/SYSTEM.DAT"}}, ""},
      {"to a directory, with a slash", {{"SYSTEM.DAT", "real/"}}, ""},
      {"through a link to a link", {{"SYSTEM.DAT", "next.DAT"}, {"next.DAT", "real/SYSTEM.DAT"}}, "real/SYSTEM.DAT"},
      {"through a linked directory", {{"SYSTEM.DAT", "via/SYSTEM.DAT"}, {"via", "real"}}, "real/SYSTEM.DAT"},
      {"up and down again", {{"SYSTEM.DAT", "../" + scratch_name + "/real/./SYSTEM.DAT"}}, "real/SYSTEM.DAT"},
      {"by an absolute name", {{"SYSTEM.DAT", (dir_ / "real" / "SYSTEM.DAT").string()}}, "real/SYSTEM.DAT"},
  };
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(path("real"));
    put("real/SYSTEM.DAT", "old");
    for (const auto& [name, target] : c.links) fs::create_symlink(target, path(name));
    const RunResult result = run({});
    if (c.target.empty()) {
      EXPECT_EQ(result.status, shown_status(kDestinationFailed));
      EXPECT_EQ(result.output, shown(MessageId::DestinationOpen, {"SYSTEM.DAT"}));
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(get(c.target), default_container());
    }
    if (c.target != "real/SYSTEM.DAT") {
      EXPECT_EQ(get("real/SYSTEM.DAT"), "old");
    }
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(path(name))) << name;
      EXPECT_EQ(fs::read_symlink(path(name)).string(), target);
    }
    EXPECT_FALSE(has_temporary_file(dir_));
    EXPECT_FALSE(has_temporary_file(path("real")));
    for (const auto& [name, target] : c.links) fs::remove(path(name));
    fs::remove_all(path("real"));
  }
}

// Deeper than any path the system takes as a whole.
TEST_F(Safety, LinkFromAWorkingDirectoryDeeperThanThePathLimit) {
  const std::string level(200, 'd');
  int deepest = ::dup(scratch_);
  for (int depth = 0; depth < 25; ++depth) {
    ASSERT_EQ(::mkdirat(deepest, level.c_str(), 0755), 0);
    const int next = ::openat(deepest, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(deepest);
    deepest = next;
    ASSERT_GE(deepest, 0);
  }
  const Descriptor at(deepest);
  auto put_at = [&at](const char* name, std::string_view content) {
    const int fd = ::openat(at.get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
  };
  auto get_at = [&at](const char* name) {
    const int fd = ::openat(at.get(), name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("(missing)");
    std::string content = read_to_end(fd);
    ::close(fd);
    return content;
  };
  put_at("SYSTEM.INI", "BRIGHTNESS=30\n");
  put_at("site.DAT", "old");
  ASSERT_EQ(::symlinkat("site.DAT", at.get(), "SYSTEM.DAT"), 0);

  Child child(converter({}), at.get());
  const Ended ended = child.finish();
  EXPECT_TRUE(ended.exited_with(0)) << ended.wait_status;
  EXPECT_EQ(ended.output, "");
  EXPECT_EQ(get_at("site.DAT"), default_container());
  struct stat link {};
  EXPECT_EQ(::fstatat(at.get(), "SYSTEM.DAT", &link, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // std::filesystem cannot remove what lies this deep.
  EXPECT_TRUE(shell("rm -rf " + level));
}

TEST_F(Safety, LinksInSharedDirectoriesAreFollowedOnlyAsTheKernelWould) {
  if (!running_as_root()) GTEST_SKIP() << "needs root, to act as several users";
  if (!reachable_by_others()) GTEST_SKIP() << "another user cannot run the converter here";
  const struct {
    const char* what;
    mode_t directory_mode;
    uid_t directory_owner;
    uid_t link_owner;
    uid_t runner;
    bool decompile;  // through SYSTEM.INI.decompiled instead of SYSTEM.DAT
    bool followed;
  } cases[] = {
      {"planted by another user, run by root", 01777, 0, kHostile, 0, false, false},
      {"planted by another user, run by a third", 01777, 0, kHostile, kVictim, true, false},
      {"planted by another user, run by a third, compiling", 01777, 0, kHostile, kVictim, false, false},
      {"the runner's own", 01777, 0, kVictim, kVictim, true, true},
      {"the directory owner's", 01777, kDirectoryOwner, kDirectoryOwner, kVictim, false, true},
      {"writable by all but not sticky", 0777, 0, kHostile, kVictim, false, true},
      {"sticky but not writable by all", 01775, 0, kHostile, 0, false, true},
  };
  Record record;
  record.store(Field::BRIGHTNESS, 42);
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path base = path("case" + std::to_string(++number));
    const fs::path shared = base / "shared";
    const fs::path targets = base / "targets";
    fs::create_directories(shared);
    fs::create_directories(targets);
    set_owner(shared, c.directory_owner, c.directory_owner, c.directory_mode);
    set_owner(targets, c.runner, c.runner, 0755);
    const fs::path target = targets / "private";
    write_file(target, "the runner's own file");
    set_owner(target, c.runner, c.runner, 0600);
    const std::string destination = c.decompile ? "SYSTEM.INI.decompiled" : "SYSTEM.DAT";
    fs::create_symlink("../targets/private", shared / destination);
    set_owner(shared / destination, c.link_owner, c.link_owner, 0);
    const std::string source = c.decompile ? "victim.dat" : "SYSTEM.INI";
    write_file(shared / source, c.decompile ? container_of(record) : "BRIGHTNESS=30\n");
    set_owner(shared / source, c.runner, c.runner, 0644);

    const std::optional<Identity> as =
        c.runner == 0 ? std::nullopt : std::optional(Identity{c.runner, c.runner, {c.runner}});
    const Ended ended =
        run_in(shared, converter(c.decompile ? std::vector<std::string>{source} : std::vector<std::string>{}), as);
    if (c.followed) {
      EXPECT_TRUE(ended.exited_with(0)) << ended.wait_status;
      EXPECT_EQ(ended.output, "");
      EXPECT_EQ(read_file(target), c.decompile ? canonical_text(record) : default_container());
      EXPECT_EQ(owner_of(target), (Owner{c.runner, c.runner, 0600}));
    } else {
      EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
      EXPECT_EQ(ended.output, shown(MessageId::DestinationOpen, {destination}));
      EXPECT_EQ(read_file(target), "the runner's own file");
    }
    EXPECT_EQ(ended.errors, "");
    EXPECT_TRUE(fs::is_symlink(shared / destination));
    EXPECT_EQ(fs::read_symlink(shared / destination), "../targets/private");
    EXPECT_FALSE(has_temporary_file(shared));
    EXPECT_FALSE(has_temporary_file(targets));
  }
}

struct KeptOnReplacing {
  const char* name;
  bool needs_root;
  Owner before;
  std::optional<Identity> runner;  // none: the test's own user
  std::string acl;                 // set on the old file, if any
  bool user_attribute;
  Owner after;
  // A default ACL set on the directory, which the old file inherits as its
  // ACL and is then stripped of (setfacl -b): the new file inherits one too.
  std::string directory_acl = {};
};
void PrintTo(const KeptOnReplacing& c, std::ostream* out) { *out << c.name; }

std::vector<KeptOnReplacing> kept_on_replacing() {
  const uid_t self = ::geteuid();
  const gid_t own_group = ::getegid();
  return {
      {"AnotherUsersFileReplacedByRoot", true, {kVictim, kDirectoryOwner, 0640}, {}, "", false,
       {kVictim, kDirectoryOwner, 0640}},
      {"SetIdFilePlantedByAnotherUserReplacedByRoot", true, {kHostile, kHostile, 06777}, {}, "", false,
       {kHostile, kHostile, 0777}},
      {"FileWithAnAcl", false, {self, own_group, 0640}, {}, kAcl, false, {self, own_group, 0640}},
      {"FileWithAUserAttribute", false, {self, own_group, 0604}, {}, "", true, {self, own_group, 0604}},
      {"FileWithoutAnAclInADirectoryWithADefaultAcl", false, {self, own_group, 0640}, {}, "", false,
       {self, own_group, 0640}, kAcl},
      {"AnotherUsersFileReplacedByAMemberOfItsGroup", true, {kHostile, kSharedGroup, 0664},
       Identity{kVictim, kVictim, {kVictim, kSharedGroup}}, "", false, {kVictim, kSharedGroup, 0664}},
      {"AnotherUsersFileReplacedBySomeoneOutsideItsGroup", true, {kHostile, kHostile, 0666},
       Identity{kVictim, kVictim, {kVictim}}, "", false, {kVictim, kVictim, 0666}},
  };
}

class ReplacedFile : public Safety, public ::testing::WithParamInterface<KeptOnReplacing> {};

TEST_P(ReplacedFile, KeepsOwnerGroupModeAclAndAttributes) {
  const KeptOnReplacing& c = GetParam();
  if (c.needs_root && !running_as_root()) GTEST_SKIP() << "needs root, to act as several users";
  if (c.runner && !reachable_by_others()) GTEST_SKIP() << "another user cannot run the converter here";
  if ((!c.acl.empty() || c.user_attribute) && ::setxattr(dir_.c_str(), "user.sysconv-probe", "1", 1, 0) != 0) {
    GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
  }
  const fs::path base = path("case");
  fs::create_directories(base);
  fs::permissions(base, fs::perms::all);
  if (!c.directory_acl.empty() && ::setxattr(base.c_str(), "system.posix_acl_default", c.directory_acl.data(),
                                             c.directory_acl.size(), 0) != 0) {
    GTEST_SKIP() << "no default ACLs here: " << std::strerror(errno);
  }
  write_file(base / "SYSTEM.INI", "BRIGHTNESS=30\n");
  fs::permissions(base / "SYSTEM.INI", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::path destination = base / "SYSTEM.DAT";
  write_file(destination, "old");
  if (c.needs_root) {
    set_owner(destination, c.before.user, c.before.group, c.before.mode);
  } else {
    ASSERT_EQ(::chmod(destination.c_str(), c.before.mode), 0);
  }
  if (!c.acl.empty() &&
      ::setxattr(destination.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  }
  if (c.user_attribute) {
    ASSERT_EQ(::setxattr(destination.c_str(), "user.site", "Halle 3", 7, 0), 0);
  }
  if (!c.directory_acl.empty()) {
    ASSERT_TRUE(attribute(destination, "system.posix_acl_access")) << "the old file inherited no ACL";
    ASSERT_EQ(::removexattr(destination.c_str(), "system.posix_acl_access"), 0) << std::strerror(errno);
  }
  const std::optional<std::string> acl_before = attribute(destination, "system.posix_acl_access");
  ASSERT_EQ(owner_of(destination), c.before);

  const Ended ended = run_in(base, converter({}), c.runner);
  EXPECT_TRUE(ended.exited_with(0)) << ended.wait_status;
  EXPECT_EQ(ended.output, "");
  EXPECT_EQ(read_file(destination), default_container());
  EXPECT_EQ(owner_of(destination), c.after);
  EXPECT_EQ(attribute(destination, "system.posix_acl_access"), acl_before);
  if (!c.acl.empty()) {
    EXPECT_EQ(acl_before, c.acl);
  }
  const std::optional<std::string> site = c.user_attribute ? std::optional<std::string>("Halle 3") : std::nullopt;
  EXPECT_EQ(attribute(destination, "user.site"), site);
  EXPECT_FALSE(has_temporary_file(base));
}

INSTANTIATE_TEST_SUITE_P(Safety, ReplacedFile, ::testing::ValuesIn(kept_on_replacing()), ByName());

// The converter is held inside its first 64 KiB of text: the messages about
// them fill its standard output, which is read only once the source has
// been changed behind it.
TEST_F(Safety, SourceThatChangesWhileReadIsRefused) {
  const int unknown = 12000;
  std::string text;
  for (int line = 0; line < unknown; ++line) text += "Foo=1\n";
  text += "BRIGHTNESS=99\n";
  const struct {
    const char* what;
    void (*change)(const fs::path&);
    std::string read_meanwhile;  // what the conversion says of the lines the change brings
  } cases[] = {
      {"cut by two bytes", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 2); }, ""},
      {"grown by a line",
       [](const fs::path& file) {
         std::ofstream out(file, std::ios::binary | std::ios::app);
         out << "BRIGHTNESS=1\n";
       },
       "Line 12002: " + shown(MessageId::CheckGivenAgain, {"BRIGHTNESS", "12001"})},
      {"overwritten in place",
       [](const fs::path& file) {
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         out.seekp(static_cast<std::streamoff>(fs::file_size(file) - 3));
         out << "11";
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("SYSTEM.INI", text);
    // So that a change within the clock's tick still shows.
    fs::last_write_time(path("SYSTEM.INI"), fs::file_time_type::clock::now() - std::chrono::hours(24));
    put("SYSTEM.DAT", "an earlier SYSTEM.DAT");
    Child child(converter({}), scratch_);
    ASSERT_TRUE(child.wrote_output());
    c.change(path("SYSTEM.INI"));
    const Ended ended = child.finish();
    EXPECT_TRUE(ended.exited_with(kSourceFailed)) << ended.wait_status;
    EXPECT_EQ(ended.output,
              messages_of_unknown_keys(unknown) + c.read_meanwhile + shown(MessageId::SourceRead, {"SYSTEM.INI"}));
    EXPECT_EQ(get("SYSTEM.DAT"), "an earlier SYSTEM.DAT");
    EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
  }
}

struct Refusal {
  const char* name;
  std::string argument;
  std::string message;
  std::string needs;  // a file the case needs, if any
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

std::vector<Refusal> refusals() {
  return {{"NotASystemDat", "bad.dat", shown(MessageId::NotContainer, {}), ""},
          {"SourceThatFailsToRead", "memory.ini", shown(MessageId::SourceRead, {"memory.ini"}), "/proc/self/mem"}};
}

class RefusedRun : public Safety, public ::testing::WithParamInterface<Refusal> {};

// Neither the directory nor the old file sees anything of a refused run:
// no file made and removed, no open for writing.
TEST_P(RefusedRun, TouchesNeitherDirectoryNorOldFile) {
  const Refusal& c = GetParam();
  if (!c.needs.empty() && !fs::exists(c.needs)) GTEST_SKIP() << "no " << c.needs << " here";
  put("SYSTEM.INI.decompiled", "; an earlier decompiled text\n");
  put("SYSTEM.DAT", "an earlier SYSTEM.DAT");
  put("bad.dat", "QVR ");
  fs::create_symlink("/proc/self/mem", path("memory.ini"));
  put("memory.DAT", "an earlier memory.DAT");
  const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(dir_, earlier);
  const Descriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_GE(watch.get(), 0);
  ASSERT_GE(::inotify_add_watch(watch.get(), dir_.c_str(), IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO), 0);
  const RunResult result = run({c.argument});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  EXPECT_EQ(result.output, c.message);
  char events[4096];
  EXPECT_LT(::read(watch.get(), events, sizeof events), 0) << "the directory saw a change";
  EXPECT_EQ(fs::last_write_time(dir_), earlier);
  EXPECT_EQ(get("SYSTEM.INI.decompiled"), "; an earlier decompiled text\n");
  EXPECT_EQ(get("memory.DAT"), "an earlier memory.DAT");
}

INSTANTIATE_TEST_SUITE_P(Safety, RefusedRun, ::testing::ValuesIn(refusals()), ByName());

// The converter is stopped by the test as it is about to read the file it
// has opened and measured.
TEST_F(Safety, SystemDatThatChangesBeforeItIsReadIsRefused) {
  Record record;
  record.store(Field::BRIGHTNESS, 77);
  Record other;
  other.store(Field::BRIGHTNESS, 11);
  const struct {
    const char* what;
    std::string now;  // what the file holds once the converter reads it
  } cases[] = {
      {"cut to its header", container_of(record).substr(0, 16)},
      {"overwritten in place", container_of(other)},
      {"grown", container_of(record) + "more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("site.dat", container_of(record));
    fs::last_write_time(path("site.dat"), fs::file_time_type::clock::now() - std::chrono::hours(24));
    put("SYSTEM.INI.decompiled", "; an earlier decompiled text\n");
    Child child(converter({"site.dat"}), scratch_, {}, true);
    if (!child.stop_before_reading(path("site.dat"))) {
      const Ended ended = child.finish();
      if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "skipped: no ptrace here";
      FAIL() << "the converter did not read site.dat: " << ended.wait_status;
    }
    {
      std::fstream file(path("site.dat"), std::ios::binary | std::ios::in | std::ios::out);
      file.write(c.now.data(), static_cast<std::streamsize>(c.now.size()));
    }
    fs::resize_file(path("site.dat"), c.now.size());
    child.resume();
    const Ended ended = child.finish();
    EXPECT_TRUE(ended.exited_with(kSourceFailed)) << ended.wait_status;
    EXPECT_EQ(ended.output, shown(MessageId::SourceRead, {"site.dat"}));
    EXPECT_EQ(get("SYSTEM.INI.decompiled"), "; an earlier decompiled text\n");
    EXPECT_EQ(files(), (std::set<std::string>{"site.dat", "SYSTEM.INI.decompiled"}));
  }
}

// Where the converter is stopped by the test, to change what is around a
// file it edits: just after its walk to the file (once it has opened it),
// or just before it syncs its new file (once the file is read).
// Planning: between two of the passes that plan an edit, before the third
// time the file is read again from its start.
enum class HeldAt { Opened, Reading, Planning, Syncing };

bool is_temporary(const fs::path& name) { return utf8_name(name.filename()).starts_with(".sysconv-"); }

bool hold(Child& child, HeldAt at, const fs::path& file) {
  switch (at) {
    case HeldAt::Opened: return child.stop_before_using(file);
    case HeldAt::Reading: return child.stop_before_reading(file);
    case HeldAt::Planning: {
      const fs::path wanted = fs::canonical(file);
      int rewinds = 0;
      return child.stop_before(SYS_lseek, [&](const fs::path& name) { return name == wanted && ++rewinds == 3; });
    }
    case HeldAt::Syncing: break;
  }
  return child.stop_before_syncing(is_temporary);
}

// Another user who owns the directory around a folder swaps the folder with
// a link to a third one while the converter works in it: whatever the path
// leads to by then, the file replaced is the file read, in the directory
// the walk opened, and nothing reaches the third folder.
TEST_F(Safety, AnEditWritesOnlyTheFileItRead) {
  Record mine;
  mine.store(Field::BRIGHTNESS, 11);
  mine.store(Field::TONE_COUNT, 5);
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string written;  // in the folder read
    std::string content;
  } cases[] = {
      {"--set", {"--set", "BAUDRATE=57600", "sites/d/SYSTEM.INI"}, "SYSTEM.INI", "BRIGHTNESS=11\nBAUDRATE=57600\n"},
      {"--beside", {"--beside", "sites/d/SYSTEM.INI"}, "SYSTEM.DAT", container_of(mine)},
  };
  for (const auto& c : cases) {
    for (const HeldAt at : {HeldAt::Opened, HeldAt::Syncing}) {
      SCOPED_TRACE(std::string(c.what) + (at == HeldAt::Opened ? ", held once opened" : ", held before syncing"));
      fs::remove_all(path("sites"));
      fs::create_directories(path("sites/d"));
      fs::create_directories(path("sites/other"));
      put("sites/d/SYSTEM.INI", "BRIGHTNESS=11\n");
      put("sites/other/SYSTEM.INI", "BRIGHTNESS=22\n");
      fs::create_directory_symlink("other", path("sites/swap"));
      Child child(converter(c.arguments), scratch_, {}, true);
      if (!hold(child, at, path("sites/d/SYSTEM.INI"))) {
        const Ended ended = child.finish();
        if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "skipped: no ptrace here";
        FAIL() << "the converter was not held: " << ended.wait_status;
      }
      // sites/d is the link now, sites/swap the folder read.
      if (::renameat2(AT_FDCWD, path("sites/d").c_str(), AT_FDCWD, path("sites/swap").c_str(), RENAME_EXCHANGE) != 0) {
        child.resume();
        GTEST_SKIP() << "skipped: no RENAME_EXCHANGE here: " << std::strerror(errno);
      }
      child.resume();
      const Ended ended = child.finish();
      EXPECT_TRUE(ended.exited_with(0)) << ended.wait_status;
      EXPECT_EQ(ended.output, "");
      EXPECT_EQ(get("sites/swap/" + c.written), c.content);
      EXPECT_EQ(get("sites/other/SYSTEM.INI"), "BRIGHTNESS=22\n");
      EXPECT_FALSE(fs::exists(path("sites/other/SYSTEM.DAT")));
      EXPECT_FALSE(has_temporary_file(path("sites/swap")));
      EXPECT_FALSE(has_temporary_file(path("sites/other")));
    }
  }
}

// A colleague saves the file, by rename as editors do, or changes it
// otherwise, while --set works on it: their file is left as they made it,
// and nothing is written.
TEST_F(Safety, AFileChangedByAnotherProgramDuringAnEditIsLeftAlone) {
  Record record;
  record.store(Field::BRIGHTNESS, 11);
  const std::string dat = container_of(record);
  record.store(Field::BRIGHTNESS, 33);
  const std::string saved_dat = container_of(record);
  const auto save_by_rename = [this](const std::string& name, const std::string& content) {
    put("saved.tmp", content);
    fs::rename(path("saved.tmp"), path(name));
  };
  const struct {
    const char* what;
    std::string name;
    std::string before;
    HeldAt at;
    std::function<void()> change;
    MessageId said;
    std::string after;  // "" where the name is to lead nowhere, or to no regular file
    bool link = false;  // and it is to stay a link
    fs::file_type type = fs::file_type::regular;  // what the name is to lead to
  } cases[] = {
      {"saved by rename", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Syncing,
       [&] { save_by_rename("SYSTEM.INI", "BRIGHTNESS=33\n"); }, MessageId::ReplacedMeanwhile, "BRIGHTNESS=33\n"},
      {"a SYSTEM.DAT saved by rename", "site.dat", dat, HeldAt::Syncing, [&] { save_by_rename("site.dat", saved_dat); },
       MessageId::ReplacedMeanwhile, saved_dat},
      {"made a link", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Syncing,
       [this] {
         put("elsewhere.ini", "BRIGHTNESS=44\n");
         fs::create_symlink("elsewhere.ini", path("link.tmp"));
         fs::rename(path("link.tmp"), path("SYSTEM.INI"));
       },
       MessageId::ReplacedMeanwhile, "BRIGHTNESS=44\n", true},
      {"removed", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Syncing, [this] { fs::remove(path("SYSTEM.INI")); },
       MessageId::ReplacedMeanwhile, ""},
      {"overwritten in place", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Syncing,
       [this] {
         std::fstream file(path("SYSTEM.INI"), std::ios::binary | std::ios::in | std::ios::out);
         file << "BRIGHTNESS=55\n";
       },
       MessageId::ChangedMeanwhile, "BRIGHTNESS=55\n"},
      {"appended to", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Syncing,
       [this] {
         std::ofstream file(path("SYSTEM.INI"), std::ios::binary | std::ios::app);
         file << "TRACKLENGTH=5\n";
       },
       MessageId::ChangedMeanwhile, "BRIGHTNESS=11\nTRACKLENGTH=5\n"},
      // Between the passes that plan the edit, each with its true refusal.
      {"made a link between passes", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Planning,
       [this] {
         put("elsewhere.ini", "BRIGHTNESS=44\n");
         fs::create_symlink("elsewhere.ini", path("link.tmp"));
         fs::rename(path("link.tmp"), path("SYSTEM.INI"));
       },
       MessageId::ReplacedMeanwhile, "BRIGHTNESS=44\n", true},
      {"made a FIFO between passes", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Planning,
       [this] {
         fs::rename(path("SYSTEM.INI"), path("read.ini"));
         ASSERT_EQ(::mkfifo(path("SYSTEM.INI").c_str(), 0644), 0);
       },
       MessageId::ReplacedMeanwhile, "", false, fs::file_type::fifo},
      {"made a folder between passes", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Planning,
       [this] {
         fs::rename(path("SYSTEM.INI"), path("read.ini"));
         fs::create_directory(path("SYSTEM.INI"));
       },
       MessageId::ReplacedMeanwhile, "", false, fs::file_type::directory},
      {"cut short between passes", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Planning,
       [this] { fs::resize_file(path("SYSTEM.INI"), 5); }, MessageId::ChangedMeanwhile, "BRIGH"},
      {"appended to while it is read", "SYSTEM.INI", "BRIGHTNESS=11\n", HeldAt::Reading,
       [this] {
         std::ofstream file(path("SYSTEM.INI"), std::ios::binary | std::ios::app);
         file << "TRACKLENGTH=5\n";
       },
       MessageId::ChangedMeanwhile, "BRIGHTNESS=11\nTRACKLENGTH=5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : files()) fs::remove_all(path(name));
    put(c.name, c.before);
    Child child(converter({"--set", "BAUDRATE=57600", c.name}), scratch_, {}, true);
    if (!hold(child, c.at, path(c.name))) {
      const Ended ended = child.finish();
      if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "skipped: no ptrace here";
      FAIL() << "the converter was not held: " << ended.wait_status;
    }
    c.change();
    child.resume();
    const Ended ended = child.finish();
    EXPECT_TRUE(ended.exited_with(kSourceFailed)) << ended.wait_status;
    EXPECT_EQ(ended.output, "");
    EXPECT_EQ(ended.errors, c.name + ": " + shown(c.said, {c.name}));
    if (c.type != fs::file_type::regular) {
      EXPECT_EQ(fs::symlink_status(path(c.name)).type(), c.type);
    } else if (c.after.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path(c.name))));
    } else {
      EXPECT_EQ(get(c.name), c.after);
    }
    EXPECT_EQ(fs::is_symlink(path(c.name)), c.link);
    EXPECT_FALSE(has_temporary_file(dir_));
  }
}

// All or nothing: a colleague saves one file of a batch of edits while
// the batch makes its new files durable, and no file is replaced, not even
// those that nobody touched; theirs is kept.
TEST_F(Safety, AFileChangedDuringABatchOfEditsKeepsEveryFileAsItWas) {
  for (const char* name : {"a.ini", "b.ini", "c.ini"}) put(name, "BRIGHTNESS=11\n");
  Child child(converter({"--set", "BAUDRATE=57600", "a.ini", "b.ini", "c.ini"}), scratch_, {}, true);
  if (!child.stop_before_syncing_all()) {
    const Ended ended = child.finish();
    if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "skipped: no ptrace here";
    FAIL() << "the converter was not held: " << ended.wait_status;
  }
  put("saved.tmp", "BRIGHTNESS=33\n");
  fs::rename(path("saved.tmp"), path("b.ini"));
  child.resume();
  const Ended ended = child.finish();
  EXPECT_TRUE(ended.exited_with(kSourceFailed)) << ended.wait_status;
  EXPECT_EQ(ended.output, "");
  EXPECT_EQ(ended.errors,
            "b.ini: " + shown(MessageId::ReplacedMeanwhile, {"b.ini"}) + shown(MessageId::SetNothingChanged, {"1", "3"}));
  EXPECT_EQ(get("a.ini"), "BRIGHTNESS=11\n");
  EXPECT_EQ(get("b.ini"), "BRIGHTNESS=33\n");
  EXPECT_EQ(get("c.ini"), "BRIGHTNESS=11\n");
  EXPECT_FALSE(has_temporary_file(dir_));
}

// A length at open that the reads do not bear out: files of the kernel's
// that show 0 bytes and hold text.
TEST_F(Safety, SourceLongerThanItsLengthAtOpenIsRefused) {
  if (!fs::exists("/proc/version")) GTEST_SKIP() << "no /proc/version here";
  fs::create_symlink("/proc/version", path("kernel.ini"));
  put("kernel.DAT", "an earlier kernel.DAT");
  const RunResult result = run({"kernel.ini"});
  EXPECT_EQ(result.status, shown_status(kSourceFailed));
  // After messages about the kernel's text.
  EXPECT_TRUE(result.output.ends_with(shown(MessageId::SourceRead, {"kernel.ini"}))) << result.output;
  EXPECT_EQ(get("kernel.DAT"), "an earlier kernel.DAT");
  EXPECT_EQ(files(), (std::set<std::string>{"kernel.ini", "kernel.DAT"}));
}

// Held as above, inside a text of a few hundred MiB.
TEST_F(Safety, SignalsDuringARunLeaveTheOldFileAndNoTemporaryFile) {
  const int unknown = 12000;
  {
    std::ofstream out(path("SYSTEM.INI"), std::ios::binary);
    for (int line = 0; line < unknown; ++line) out << "Foo=1\n";
    const std::string block = std::string(1023, ';') + "\n";
    std::string mebibyte;
    for (int i = 0; i < 1024; ++i) mebibyte += block;
    for (int i = 0; i < 300; ++i) out << mebibyte;
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal_number));
    put("SYSTEM.DAT", "an earlier SYSTEM.DAT");
    Child child(converter({}), scratch_);
    ASSERT_TRUE(child.wrote_output());
    ::kill(child.pid(), signal_number);
    const Ended ended = child.finish();
    EXPECT_TRUE(ended.killed_by(signal_number)) << ended.wait_status;
    EXPECT_EQ(ended.errors, "");
    EXPECT_EQ(get("SYSTEM.DAT"), "an earlier SYSTEM.DAT");
    EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
  }
}

// The converter is stopped by the test as it is about to sync its complete
// temporary file, and the signal is sent then: a user who is not root can
// hold it there too, and no clean-up of an earlier moment stands in for the
// removal of the temporary file.
TEST_F(Safety, SignalWhileTheTemporaryFileExistsRemovesIt) {
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  // Every signal that ends a process by default and comes from outside it;
  // those that dump core would leave a core file, so none is made.
  const rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  const int signals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
  for (const int signal_number : signals) {
    SCOPED_TRACE(::strsignal(signal_number));
    put("SYSTEM.DAT", "an earlier SYSTEM.DAT");
    Child child(converter({}), scratch_, {}, true);
    if (!child.stop_before_syncing(is_temporary)) {
      const Ended ended = child.finish();
      if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "no ptrace here";
      FAIL() << "the converter synced no temporary file: " << ended.wait_status;
    }
    ASSERT_TRUE(has_temporary_file(dir_));
    ::kill(child.pid(), signal_number);
    child.resume();
    const Ended ended = child.finish();
    EXPECT_TRUE(ended.killed_by(signal_number)) << ended.wait_status;
    EXPECT_EQ(ended.output, "");
    EXPECT_EQ(ended.errors, "");
    EXPECT_EQ(get("SYSTEM.DAT"), "an earlier SYSTEM.DAT");
    EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
    for (const auto& name : files()) {
      if (is_temporary(name)) fs::remove(path(name));  // so that the next signal's run shows its own
    }
  }
}

// Runs under a limit on the converter's memory.
class MemoryLimit : public Safety {
 protected:
  // The least limit (in KiB, found by halving to 16 KiB) under which the
  // converter starts and refuses a name without "."; nullopt where it does
  // not start even under a generous one (a sanitizer's runtime).
  std::optional<long> least_memory_to_start() {
    const auto starts_under = [&](long kib) {
      const Ended probe = run_in(dir_, after("ulimit -v " + std::to_string(kib), {"SYSTEM"}));
      return probe.exited_with(kDestinationFailed) && probe.output.empty();
    };
    long enough = 150000;
    if (!starts_under(enough)) return std::nullopt;
    long too_little = 0;
    while (enough - too_little > 16) {
      const long middle = (enough + too_little) / 2;
      (starts_under(middle) ? enough : too_little) = middle;
    }
    return enough;
  }

  // A text whose one line of 100 MiB fills the reader's window.
  void put_long_line(const std::string& name) const {
    std::ofstream out(path(name), std::ios::binary);
    out << "; ";
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << block;
  }
};

TEST_F(MemoryLimit, RunningOutOfMemoryIsReported) {
  // The converter needs the same memory for any text, a line of 100 MiB
  // too, so it runs out only under a limit that leaves it little more than
  // it needs to start, and 16 KiB more for its stack. Reading a long line
  // takes its window and buffers beyond that.
  const std::optional<long> enough = least_memory_to_start();
  if (!enough) GTEST_SKIP() << "the converter does not start under a limit on its memory (a sanitizer build?)";
  const std::string limit = "ulimit -v " + std::to_string(*enough + 16);
  put_long_line("SYSTEM.INI");
  put("SYSTEM.DAT", "an earlier SYSTEM.DAT");
  const Ended ended = run_in(dir_, after(limit, {}));
  EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
  EXPECT_EQ(ended.output, shown(MessageId::OutOfMemory, {}));
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(get("SYSTEM.DAT"), "an earlier SYSTEM.DAT");
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
}

// In a batch, running out of memory is the one file's failure, told under
// its name; the files before and after it are converted.
TEST_F(MemoryLimit, RunningOutOfMemoryInABatchFailsOnlyThatFile) {
  const std::optional<long> enough = least_memory_to_start();
  if (!enough) GTEST_SKIP() << "the converter does not start under a limit on its memory (a sanitizer build?)";
  put("a.ini", "BRIGHTNESS=1\n");
  put_long_line("big.ini");
  put("c.ini", "BRIGHTNESS=3\n");
  put("big.DAT", "an earlier big.DAT");
  const Ended ended = run_in(dir_, after("ulimit -v " + std::to_string(*enough + 16), {"a.ini", "big.ini", "c.ini"}));
  EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
  EXPECT_EQ(ended.output, "big.ini: " + shown(MessageId::OutOfMemory, {}));
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(get("big.DAT"), "an earlier big.DAT");
  Record first;
  first.store(Field::BRIGHTNESS, 1);
  first.store(Field::TONE_COUNT, 5);
  EXPECT_EQ(get("a.DAT"), container_of(first));
  EXPECT_TRUE(fs::exists(path("c.DAT")));
  EXPECT_EQ(files(), (std::set<std::string>{"a.ini", "big.ini", "c.ini", "a.DAT", "big.DAT", "c.DAT"}));
}

// A small ext4 file system in an image file, mounted for the test, with
// a journal that commits by itself only after five minutes: whatever is in
// the image right after a run is what the run itself made durable.
class LoopMounted : public Safety {
 protected:
  void SetUp() override {
    Safety::SetUp();
    if (!running_as_root()) GTEST_SKIP() << "skipped: mounting a file system needs root";
    fs::create_directories(mount_point());
    if (!shell("truncate -s 32M image && mkfs.ext4 -q -F -N 64 image >/dev/null && "
               "mount -o loop,commit=300 image mounted")) {
      GTEST_SKIP() << "skipped: no loop-mounted ext4 file system here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      shell("fsfreeze -u mounted 2>/dev/null; umount mounted || umount -l mounted");
    }
    Safety::TearDown();
  }

  fs::path mount_point() const { return path("mounted"); }

  // What the file system in a copy of the image holds once its journal has
  // been replayed, as after a power cut: the names in its root and the
  // content of `file`.
  std::pair<std::string, std::string> after_power_cut(const std::string& file) const {
    EXPECT_TRUE(shell("cp image copy && { e2fsck -fy copy >/dev/null 2>&1; [ $? -le 1 ]; } && "
                      "debugfs -R 'ls /' copy >names 2>/dev/null && "
                      "debugfs -R 'cat /" + file + "' copy >content 2>/dev/null"));
    return {get("names"), get("content")};
  }

  bool mounted_ = false;
};

TEST_F(LoopMounted, ReportedSuccessSurvivesAPowerCut) {
  write_file(mount_point() / "SYSTEM.INI", "BRIGHTNESS=30\n");
  write_file(mount_point() / "SYSTEM.DAT", "an earlier SYSTEM.DAT");
  ASSERT_TRUE(shell("sync -f mounted/SYSTEM.DAT"));
  const Ended ended = run_in(mount_point(), converter({}));
  ASSERT_TRUE(ended.exited_with(0)) << ended.wait_status;
  const auto [names, content] = after_power_cut("SYSTEM.DAT");
  EXPECT_EQ(content, default_container());
  EXPECT_NE(names.find("SYSTEM.DAT"), std::string::npos) << names;
  EXPECT_EQ(names.find(".sysconv-"), std::string::npos) << names;
}

// Checked when the temporary file is made, after the source was read.
TEST_F(LoopMounted, NoFreeInodeIsADestinationThatCannotBeOpened) {
  write_file(mount_point() / "SYSTEM.INI", "BRIGHTNESS=30\n");
  write_file(mount_point() / "SYSTEM.DAT", "an earlier SYSTEM.DAT");
  write_file(mount_point() / "good.dat", default_container());
  fs::create_directories(mount_point() / "filler");
  for (int n = 0;; ++n) {
    const fs::path name = mount_point() / "filler" / std::to_string(n);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC) << "filling the inodes";
      break;
    }
    ::close(fd);
  }
  const struct {
    std::vector<std::string> arguments;
    std::string destination;
  } cases[] = {{{}, "SYSTEM.DAT"}, {{"good.dat"}, "SYSTEM.INI.decompiled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    const Ended ended = run_in(mount_point(), converter(c.arguments));
    EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
    EXPECT_EQ(ended.output, shown(MessageId::DestinationOpen, {c.destination}));
    EXPECT_EQ(read_file(mount_point() / "SYSTEM.DAT"), "an earlier SYSTEM.DAT");
    EXPECT_FALSE(fs::exists(mount_point() / "SYSTEM.INI.decompiled"));
    EXPECT_FALSE(has_temporary_file(mount_point()));
  }
}

// Replacing what the system forbids to change whatever the permissions is
// refused before anything is made: the directory's flags are asked first,
// then the file's. tmpfs has no such flags, hence ext4.
TEST_F(LoopMounted, WhatTheSystemForbidsIsRefusedBeforeAnythingIsMade) {
  if (!shell("command -v chattr >/dev/null")) GTEST_SKIP() << "skipped: no chattr here";
  write_file(mount_point() / "SYSTEM.INI", "BRIGHTNESS=30\n");
  const struct {
    const char* flag;
    const char* marked;  // the folder or a file in it
    std::vector<std::string> arguments;
    std::string destination;
  } cases[] = {
      {"+a", "site", {"-o", "site/SYSTEM.DAT", "SYSTEM.INI"}, "site/SYSTEM.DAT"},
      {"+i", "site", {"-o", "site/SYSTEM.DAT", "SYSTEM.INI"}, "site/SYSTEM.DAT"},
      {"+a", "site/SYSTEM.DAT", {"-o", "site/SYSTEM.DAT", "SYSTEM.INI"}, "site/SYSTEM.DAT"},
      {"+i", "site/SYSTEM.DAT", {"-o", "site/SYSTEM.DAT", "SYSTEM.INI"}, "site/SYSTEM.DAT"},
      {"+a", "site", {"--set", "BAUDRATE=57600", "site/SYSTEM.INI"}, "site/SYSTEM.INI"},
      {"+a", "site/SYSTEM.INI", {"--set", "BAUDRATE=57600", "site/SYSTEM.INI"}, "site/SYSTEM.INI"},
      {"+i", "site/SYSTEM.INI", {"--set", "BAUDRATE=57600", "site/SYSTEM.INI"}, "site/SYSTEM.INI"},
      {"+a", "site", {"--beside", "site/SYSTEM.INI"}, "site/SYSTEM.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("chattr ") + c.flag + " " + c.marked + ", " + c.arguments.front());
    fs::create_directories(mount_point() / "site");
    write_file(mount_point() / "site/SYSTEM.DAT", "an earlier SYSTEM.DAT");
    write_file(mount_point() / "site/SYSTEM.INI", "BRIGHTNESS=7\n");
    ASSERT_TRUE(shell(std::string("chattr ") + c.flag + " mounted/" + c.marked));
    const Ended ended = run_in(mount_point(), converter(c.arguments));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(mount_point() / "site")) names.insert(utf8_name(entry.path().filename()));
    const std::string dat = read_file(mount_point() / "site/SYSTEM.DAT");
    const std::string ini = read_file(mount_point() / "site/SYSTEM.INI");
    ASSERT_TRUE(shell(std::string("chattr -ai mounted/site mounted/site/*")));
    fs::remove_all(mount_point() / "site");
    EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
    // --set tells it on standard error, as --check words it.
    const std::string said = shown(MessageId::DestinationNotPermitted, {c.destination});
    if (c.arguments.front() == "--set") {
      EXPECT_EQ(ended.output, "");
      EXPECT_EQ(ended.errors, c.destination + ": " + said);
    } else {
      EXPECT_EQ(ended.output, said);
    }
    EXPECT_EQ(names, (std::set<std::string>{"SYSTEM.DAT", "SYSTEM.INI"}));
    EXPECT_EQ(dat, "an earlier SYSTEM.DAT");
    EXPECT_EQ(ini, "BRIGHTNESS=7\n");
  }
}

// The root variant of one file that cannot be written among six: root may
// write a read-only file, but not an immutable one. Status -2, and none of
// the other five changes.
TEST_F(LoopMounted, AnImmutableFileAmongSixChangesNone) {
  if (!shell("command -v chattr >/dev/null")) GTEST_SKIP() << "skipped: no chattr here";
  std::vector<std::string> arguments = {"--set", "BAUDRATE=38400"};
  for (const char* name : {"s1.ini", "s2.ini", "s3.ini", "s4.ini", "s5.ini", "s6.ini"}) {
    write_file(mount_point() / name, "BAUDRATE=9600\n");
    arguments.emplace_back(name);
  }
  ASSERT_TRUE(shell("chattr +i mounted/s4.ini"));
  const Ended ended = run_in(mount_point(), converter(arguments));
  ASSERT_TRUE(shell("chattr -i mounted/s4.ini"));
  EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
  EXPECT_EQ(ended.output, "");
  EXPECT_EQ(ended.errors, "s4.ini: " + shown(MessageId::DestinationNotPermitted, {"s4.ini"}) +
                              shown(MessageId::SetNothingChanged, {"1", "6"}));
  for (const char* name : {"s1.ini", "s2.ini", "s3.ini", "s4.ini", "s5.ini", "s6.ini"}) {
    EXPECT_EQ(read_file(mount_point() / name), "BAUDRATE=9600\n") << name;
  }
  EXPECT_FALSE(has_temporary_file(mount_point()));
}

// A folder made append-only while the converter works in it takes the new
// file but lets it be neither renamed nor removed: it is named, for the
// user to delete.
TEST_F(LoopMounted, ANewFileThatCannotBeRemovedIsNamed) {
  if (!shell("command -v chattr >/dev/null")) GTEST_SKIP() << "skipped: no chattr here";
  write_file(mount_point() / "SYSTEM.INI", "BRIGHTNESS=7\n");
  fs::create_directories(mount_point() / "site");
  write_file(mount_point() / "site/SYSTEM.DAT", "an earlier SYSTEM.DAT");
  const Descriptor at(::open(mount_point().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Child child(converter({"-o", "site/SYSTEM.DAT", "SYSTEM.INI"}), at.get(), {}, true);
  if (!child.stop_before_syncing(is_temporary)) {
    const Ended ended = child.finish();
    if (ended.exited_with(Child::kNoTracing)) GTEST_SKIP() << "skipped: no ptrace here";
    FAIL() << "the converter synced no temporary file: " << ended.wait_status;
  }
  const bool marked = shell("chattr +a mounted/site");
  child.resume();
  const Ended ended = child.finish();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(mount_point() / "site")) {
    if (entry.path().filename() != "SYSTEM.DAT") left.push_back(utf8_name(entry.path().filename()));
  }
  const std::string contents = read_file(mount_point() / "site/SYSTEM.DAT");
  ASSERT_TRUE(marked);
  ASSERT_TRUE(shell("chattr -a mounted/site"));
  EXPECT_TRUE(ended.exited_with(kDestinationFailed)) << ended.wait_status;
  ASSERT_EQ(left.size(), 1U);
  EXPECT_TRUE(is_temporary(left[0])) << left[0];
  EXPECT_EQ(ended.output, shown(MessageId::DestinationNotPermitted, {"site/SYSTEM.DAT"}) +
                              shown(MessageId::TemporaryLeft, {left[0], "site/SYSTEM.DAT"}));
  EXPECT_EQ(contents, "an earlier SYSTEM.DAT");
}

// A frozen file system holds the converter in the very call that makes its
// temporary file, with the signal arriving meanwhile. A signal ignored when
// the converter started (nohup) stays ignored, and the run goes on.
TEST_F(LoopMounted, SignalWhileTheTemporaryFileIsMadeRemovesIt) {
  if (!shell("command -v fsfreeze >/dev/null")) GTEST_SKIP() << "skipped: no fsfreeze here";
  write_file(mount_point() / "SYSTEM.INI", "BRIGHTNESS=30\n");
  const struct {
    int signal_number;
    bool ignored;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(::strsignal(c.signal_number)) + (c.ignored ? ", ignored from the start" : ""));
    write_file(mount_point() / "SYSTEM.DAT", "an earlier SYSTEM.DAT");
    ASSERT_TRUE(shell("sync -f mounted && fsfreeze -f mounted"));
    const Descriptor at(::open(mount_point().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Child child(c.ignored ? after("trap '' HUP", {}) : converter({}), at.get());
    const bool held = child.waits_uninterruptibly();
    ::kill(child.pid(), c.signal_number);
    ASSERT_TRUE(shell("fsfreeze -u mounted"));
    ASSERT_TRUE(held) << "the converter did not wait on the frozen file system";
    const Ended ended = child.finish();
    EXPECT_EQ(ended.output, "");
    if (c.ignored) {
      EXPECT_TRUE(ended.exited_with(0)) << ended.wait_status;
      EXPECT_EQ(read_file(mount_point() / "SYSTEM.DAT"), default_container());
    } else {
      EXPECT_TRUE(ended.killed_by(c.signal_number)) << ended.wait_status;
      EXPECT_EQ(read_file(mount_point() / "SYSTEM.DAT"), "an earlier SYSTEM.DAT");
    }
    EXPECT_FALSE(has_temporary_file(mount_point()));
  }
}

}  // namespace
}  // namespace sysconv::testing

#endif  // _WIN32
