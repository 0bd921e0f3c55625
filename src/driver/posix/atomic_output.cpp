// Replacing a file whole or not at all under POSIX: the destination's links
// resolved step by step, a new file beside it, the replacing rename.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "driver/posix/atomic_output_state.hpp"
#include "driver/posix/attributes.hpp"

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

std::unique_ptr<AtomicOutput> AtomicOutput::prepare(const std::string& destination) {
  auto state = std::make_unique<State>();
  posix::LinkWalk links;
  posix::SharedDirectory found;
  bool exists = false;
  struct stat existing {};
  if (!links.walk(posix::working_directory(), destination, found, state->target) || state->target.empty() ||
      !links.follow(found, state->target, &exists, &existing)) {
    return nullptr;
  }
  const int directory = found->get();
  // Asked, not opened, so that the old file sees no writer before its
  // replacement is ready.
  if (!found->takes_new_files()) return nullptr;
  if (exists && (!S_ISREG(existing.st_mode) || ::faccessat(directory, state->target.c_str(), W_OK, AT_EACCESS) != 0)) {
    return nullptr;
  }
  if (exists) state->replaced = identity_from(existing);
  state->directory = std::move(found);
  return std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state)));
}

std::optional<FileIdentity> AtomicOutput::replaces() const { return state_->replaced; }

Commit AtomicOutput::State::write_new_file(const Content& content) {
  const int directory_fd = directory->get();
  // The attributes come from the file as it is now, just before it goes. A
  // file the user may write but not read is opened for writing, unchanged.
  // One that was not there when prepared is not looked for: one made since
  // is replaced as if it had come just after the look.
  Descriptor old;
  struct stat old_status {};
  if (replaced) {
    old = Descriptor(::openat(directory_fd, target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!old.valid() && errno == EACCES) {
      old = Descriptor(::openat(directory_fd, target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    if (old.valid() ? ::fstat(old.get(), &old_status) != 0 || !S_ISREG(old_status.st_mode) : errno != ENOENT) {
      return Commit::NotCreated;
    }
  }

  posix::install_removal_handlers();
  // Private until it is complete; a new destination gets what creating a
  // file gives (the umask, a default ACL).
  const mode_t mode = old.valid() ? 0600 : 0666;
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
    if (error != EEXIST) return Commit::NotCreated;
  }
  if (!file.valid()) return Commit::NotCreated;
  created = true;

  const int fd = file.get();
  posix::DescriptorSink sink(fd);
  const bool made = content.write_to(sink);
  if (!sink.written()) return Commit::NotWritten;
  if (!made) return Commit::NotMade;
  if (old.valid() && (!posix::copy_attributes(old.get(), fd, directory->gives_an_acl()) ||
                      !posix::keep_ownership_and_mode(fd, old_status))) {
    return Commit::NotWritten;
  }
  return Commit::Done;
}

// In a batch the new file's content is on disk already, by a sync of its
// whole file system, and its directory is synced once for all the files it
// takes; alone, both are synced here.
Commit AtomicOutput::State::put_in_place(bool in_a_batch) {
  if ((!in_a_batch && ::fsync(file.get()) != 0) ||
      ::renameat(directory->get(), temporary.c_str(), directory->get(), target.c_str()) != 0) {
    return Commit::NotWritten;
  }
  created_no_more();
  if (in_a_batch) return Commit::Done;  // its directory is synced by the batch
  return posix::sync_directory(directory->get(), file.get()) && ::close(file.release()) == 0 ? Commit::Done
                                                                                               : Commit::NotWritten;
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
