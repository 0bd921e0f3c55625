// Replacing a file whole or not at all under POSIX: the destination's links
// resolved step by step, a new file beside it, the replacing rename.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>

#include "driver/posix/atomic_output_state.hpp"
#include "driver/posix/attributes.hpp"
#include "driver/posix/source_handle.hpp"

namespace sysconv {
namespace {

using posix::Descriptor;
using posix::identity_from;

// A name nobody can guess or plant in advance: 64 bits from the system's
// random source, fetched for many names at a time. nullopt where the
// source fails.
std::optional<std::string> random_temporary_name() {
  static unsigned char bits[8 * 256];
  static std::size_t used = sizeof bits;
  if (used == sizeof bits) {
    std::size_t held = 0;
    while (held < sizeof bits) {
      const ssize_t got = ::getrandom(bits + held, sizeof bits - held, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      held += static_cast<std::size_t>(got);
    }
    used = 0;
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".sysconv-";
  for (std::size_t i = 0; i < 8; ++i) {
    const unsigned char byte = bits[used++];
    name.push_back(kHex[byte >> 4]);
    name.push_back(kHex[byte & 0xFU]);
  }
  return name + ".tmp";
}

// Tries a new name as often as one is taken already.
constexpr int kTemporaryNameAttempts = 100;

}  // namespace

AtomicOutput::AtomicOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicOutput::~AtomicOutput() {
  if (!state_->created) return;
  ::unlinkat(state_->directory->get(), state_->temporary.c_str(), 0);
  state_->created_no_more();
}

namespace {

// What stands in the way of renaming a new file over `target` in
// `directory`; `existing` is its status where it exists. Asked, not
// opened, so that the old file sees no writer before its replacement is
// ready; the directory is asked first, so that a folder that forbids
// changes gets no new file at all.
// Whether the file itself is to be asked (a destination) or is opened for
// writing next, which answers the same questions (in place).
enum class Asked : std::uint8_t { FileToo, ByOpening };

OutputRefusal replaceable(const posix::Directory& directory, const std::string& target, const struct stat* existing,
                          Asked asked = Asked::FileToo) {
  if (directory.forbids_changes()) return OutputRefusal::NotPermitted;
  if (!directory.takes_new_files()) return OutputRefusal::CannotOpen;
  if (existing == nullptr) return OutputRefusal::None;
  if (!S_ISREG(existing->st_mode)) return OutputRefusal::CannotOpen;
  if (asked == Asked::FileToo) {
    if (posix::append_only_or_immutable(directory.get(), target.c_str())) return OutputRefusal::NotPermitted;
    if (::faccessat(directory.get(), target.c_str(), W_OK, AT_EACCESS) != 0) {
      return errno == EPERM ? OutputRefusal::NotPermitted : OutputRefusal::CannotOpen;
    }
  }
  // The rename would fail with EPERM after all the work.
  if (existing->st_uid != posix::effective_user() && directory.keeps_others_files()) return OutputRefusal::NotPermitted;
  return OutputRefusal::None;
}

// Locks on the whole file, held by the open file description and never
// waited for: an open file description lock for writing, which conflicts
// with the same lock of another run and with the record locks of other
// programs, and an exclusive flock, which conflicts with the flock of a
// shell script. Neither keeps anyone from reading. A file system without
// such locks is edited without them; the comparison before the rename
// still holds there.
enum class Lock : std::uint8_t { Taken, Busy, Unavailable };

Lock lock_whole_file(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return Lock::Busy;
    break;  // no such lock here: the flock may still be
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Lock::Busy : Lock::Unavailable;
  }
  return Lock::Taken;
}

OutputRefusal refusal_of_opening(int error) {
  switch (error) {
    case ENOENT:
    case ELOOP: return OutputRefusal::Replaced;  // gone, or a link now
    case EPERM: return OutputRefusal::NotPermitted;
    case EAGAIN: return OutputRefusal::Busy;  // a lease another program holds
    default: return OutputRefusal::CannotOpen;
  }
}

}  // namespace

OutputRefusal AtomicOutput::State::find_target(posix::SharedDirectory found, posix::LinkWalk& links) {
  bool exists = false;
  struct stat existing {};
  if (!links.follow(found, target, &exists, &existing)) return OutputRefusal::CannotOpen;
  const OutputRefusal refusal = replaceable(*found, target, exists ? &existing : nullptr);
  if (refusal != OutputRefusal::None) return refusal;
  if (exists) replaced = identity_from(existing);
  directory = std::move(found);
  return OutputRefusal::None;
}

AtomicOutput::Ready AtomicOutput::prepare(const std::string& destination) {
  auto state = std::make_unique<State>();
  posix::LinkWalk links;
  posix::SharedDirectory found;
  if (!links.walk(posix::working_directory(), destination, found, state->target) || state->target.empty()) {
    return {nullptr, OutputRefusal::CannotOpen};
  }
  const OutputRefusal refusal = state->find_target(std::move(found), links);
  if (refusal != OutputRefusal::None) return {nullptr, refusal};
  return {std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state))), OutputRefusal::None};
}

AtomicOutput::Ready AtomicOutput::prepare_beside(const SourceFile& source, const std::string& name) {
  auto state = std::make_unique<State>();
  state->target = name;
  posix::LinkWalk links;
  const OutputRefusal refusal = state->find_target(source.handle_->walked, links);
  if (refusal != OutputRefusal::None) return {nullptr, refusal};
  state->check_target = true;
  return {std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state))), OutputRefusal::None};
}

AtomicOutput::Ready AtomicOutput::prepare_in_place(const SourceFile& source) {
  auto state = std::make_unique<State>();
  state->directory = source.handle_->directory;
  state->target = source.location().name;
  state->replaced = source.identity();
  state->check_target = true;
  const int directory = state->directory->get();
  const char* target = state->target.c_str();
  const auto leads_to_source = [&] {
    struct stat status {};
    return ::fstatat(directory, target, &status, AT_SYMLINK_NOFOLLOW) == 0 && identity_from(status) == source.identity();
  };
  struct stat existing {};
  if (::fstatat(directory, target, &existing, AT_SYMLINK_NOFOLLOW) != 0 || identity_from(existing) != source.identity()) {
    return {nullptr, OutputRefusal::Replaced};
  }
  // Opening the file for writing next answers whether the user may write
  // it and whether the system forbids it (append-only or immutable: EPERM).
  if (const OutputRefusal refusal = replaceable(*state->directory, state->target, &existing, Asked::ByOpening);
      refusal != OutputRefusal::None) {
    return {nullptr, refusal};
  }
  // For writing, since only a writer may take a lock for writing; nothing
  // is written to it. It is also what the new file's owner, mode and
  // attributes are read from: the file read, never a name opened again.
  state->held = Descriptor(::openat(directory, target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!state->held.valid()) return {nullptr, refusal_of_opening(errno)};
  if (::fstat(state->held.get(), &state->held_status) != 0 || identity_from(state->held_status) != source.identity()) {
    return {nullptr, OutputRefusal::Replaced};
  }
  if (lock_whole_file(state->held.get()) == Lock::Busy) return {nullptr, OutputRefusal::Busy};
  // A run that held the lock may have put a new file in its place
  // meanwhile, which is then the one to read.
  if (!leads_to_source() || !source.unchanged_since_opened()) return {nullptr, OutputRefusal::Replaced};
  state->held_seen = source.seen();
  return {std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state))), OutputRefusal::None};
}

std::optional<FileIdentity> AtomicOutput::replaces() const { return state_->replaced; }

namespace {

// The destination found when the output was prepared, opened now to read
// what its replacement keeps; one the user may write but not read is
// opened for writing, unchanged. Anything but that very file (another
// renamed over it, a link, a folder) is Replaced: its owner and mode are
// never given to a new file of this run. Gone since: nothing to keep.
Commit open_replaced(int directory, const std::string& target, FileIdentity replaced, Descriptor& old) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  old = Descriptor(::openat(directory, target.c_str(), O_RDONLY | kFlags));
  if (!old.valid() && errno == EACCES) old = Descriptor(::openat(directory, target.c_str(), O_WRONLY | kFlags));
  if (!old.valid()) {
    if (errno == ENOENT) return Commit::Done;
    return errno == ELOOP || errno == ENXIO || errno == EISDIR ? Commit::Replaced : Commit::NotCreated;
  }
  struct stat status {};
  if (::fstat(old.get(), &status) != 0) return Commit::NotCreated;
  if (!S_ISREG(status.st_mode) || identity_from(status) != replaced) return Commit::Replaced;
  return Commit::Done;
}

}  // namespace

std::optional<std::pair<uid_t, gid_t>> AtomicOutput::State::made_as() const {
  const std::optional<gid_t> group = directory->group_of_new_files();
  if (!group) return std::nullopt;
  return std::pair{posix::effective_user(), *group};
}

Commit AtomicOutput::State::write_new_file(const Content& content) {
  const int directory_fd = directory->get();
  // What the new file keeps comes from the file it replaces as prepared:
  // in place the locked descriptor of the file read, else the destination
  // found then, opened now. One that was not there when prepared is not
  // looked for: one made since is replaced as if it had come just after
  // the look.
  Descriptor opened_old;
  if (replaced && !held.valid()) {
    if (const Commit found = open_replaced(directory_fd, target, *replaced, opened_old); found != Commit::Done) {
      return found;
    }
  }
  // In place, the status of the file read as it was locked: a change to
  // it since is refused before the rename anyway.
  const int old = held.valid() ? held.get() : opened_old.get();
  struct stat old_status = held_status;
  if (!held.valid() && old >= 0 && ::fstat(old, &old_status) != 0) return Commit::NotCreated;

  posix::install_removal_handlers();
  // Private until it is complete and has the old file's owner and mode,
  // whatever stands at the destination's name meanwhile; a new destination
  // gets what creating a file gives (the umask, a default ACL).
  const mode_t mode = old >= 0 ? 0600 : 0666;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.valid(); ++attempt) {
    const std::optional<std::string> name = random_temporary_name();
    if (!name) return Commit::NotCreated;
    temporary = *name;
    // Armed before the file is made, so that a signal at any moment after
    // finds it: removing a name not made yet is harmless, and nobody else
    // can have a random name ready.
    removal = posix::arm_removal(directory_fd, temporary);
    if (removal == nullptr) return Commit::NotCreated;
    file = Descriptor(::openat(directory_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    if (file.valid()) break;
    const int error = errno;
    posix::disarm_removal(removal);
    removal = nullptr;
    if (error == EPERM) return Commit::NotPermitted;
    if (error != EEXIST) return Commit::NotCreated;
  }
  if (!file.valid()) return Commit::NotCreated;
  created = true;

  const int fd = file.get();
  posix::DescriptorSink sink(fd);
  const bool made = content.write_to(sink);
  if (!sink.written()) return Commit::NotWritten;
  if (!made) return Commit::NotMade;
  if (old >= 0 &&
      (!posix::copy_attributes(old, fd, directory->gives_an_acl()) ||
       !posix::keep_ownership_and_mode(fd, old_status, made_as()))) {
    return Commit::NotWritten;
  }
  return Commit::Done;
}

Commit AtomicOutput::State::still_as_prepared() const {
  if (!check_target) return Commit::Done;
  struct stat now {};
  if (::fstatat(directory->get(), target.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT && !replaced ? Commit::Done : Commit::Replaced;
  }
  // A file made where there was none is replaced as if it had come just
  // after the look.
  if (!replaced) return Commit::Done;
  if (!S_ISREG(now.st_mode) || identity_from(now) != *replaced) return Commit::Replaced;
  if (!held.valid()) return Commit::Done;
  return posix::seen_now(held.get()) == held_seen ? Commit::Done : Commit::Changed;
}

// In a batch the new file's content is on disk already, by a sync of its
// whole file system, and its directory is synced once for all the files it
// takes; alone, both are synced here.
Commit AtomicOutput::State::put_in_place(bool in_a_batch) {
  if (!in_a_batch && ::fsync(file.get()) != 0) return Commit::NotWritten;
  // As late as can be: what changes between this look and the rename
  // cannot be seen.
  if (const Commit found = still_as_prepared(); found != Commit::Done) return found;
  if (const Commit renamed = rename(); renamed != Commit::Done || in_a_batch) return renamed;
  // Its directory is synced by a batch.
  return posix::sync_directory(directory->get(), file.get()) && ::close(file.release()) == 0 ? Commit::Done
                                                                                               : Commit::NotDurable;
}

Commit AtomicOutput::State::rename() {
  if (::renameat(directory->get(), temporary.c_str(), directory->get(), target.c_str()) != 0) {
    return errno == EPERM ? Commit::NotPermitted : Commit::NotWritten;
  }
  created_no_more();
  return Commit::Done;
}

std::string AtomicOutput::State::remove_new_file() {
  if (!created) return {};
  const bool removed = ::unlinkat(directory->get(), temporary.c_str(), 0) == 0 || errno == ENOENT;
  created_no_more();
  return removed ? std::string() : temporary;
}

Committed AtomicOutput::commit(const Content& content) {
  const Commit written = state_->write_new_file(content);
  return state_->ended(written == Commit::Done ? state_->put_in_place(false) : written);
}

}  // namespace sysconv
