// Outputs made durable together under POSIX: one sync of each file system
// for all their new files, then the renames, then one sync of each
// directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/posix/atomic_output_state.hpp"

namespace sysconv {
namespace {

using posix::Descriptor;

// The descriptors a run needs besides the batch's: the standard ones, the
// working directory, a source, the directories a walk holds for a moment,
// a new file, and some to spare.
constexpr std::size_t kDescriptorsBesideTheBatch = 16;

// How many descriptors are open now: those the process was started with
// count against its limit too.
std::size_t open_descriptors() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 3;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(listing)) count += entry->d_name[0] != '.' ? 1 : 0;
  ::closedir(listing);
  return count > 0 ? count - 1 : 0;  // less the listing's own
}

// What an output may add to the descriptors a batch holds: a directory
// of its own (two, see Directories::Entry) and the lock of a file changed
// in place (one).
constexpr std::size_t kMostDescriptorsOfAnOutput = 3;

// How many descriptors the process may open beside those it holds now.
std::size_t descriptors_left() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const std::size_t taken = open_descriptors() + kDescriptorsBesideTheBatch;
  const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  return allowed > taken ? allowed - taken : 0;
}

// As many of those as the batch's own limits take.
std::size_t descriptors_allowed() {
  return std::min(descriptors_left(), 2 * OutputBatch::kMostDirectories + OutputBatch::kMostOutputs);
}

}  // namespace

void allow_most_open_files() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

DescriptorReserve::DescriptorReserve() {
  for (std::size_t i = 0; i < kDescriptorsBesideTheBatch; ++i) {
    const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;
    held_.push_back(fd);
  }
}

DescriptorReserve::~DescriptorReserve() {
  for (const int fd : held_) ::close(fd);
}

bool DescriptorReserve::ran_out() {
  if (errno == EMFILE || errno == ENFILE) return true;
  const int probe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    ::close(probe);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

// A batch's directories, each open once. A directory that may only be
// searched (a drop box) can be synced only through its file system: the
// batch keeps the descriptor of the first new file in it for that, since
// such a file may not be opened again for reading.
struct OutputBatch::Directories {
  struct Entry {
    std::uint64_t device;
    std::uint64_t inode;
    posix::SharedDirectory descriptor;
    Descriptor file_in_it;  // where the directory cannot be synced itself
    int syncs_through() const { return file_in_it.valid() ? file_in_it.get() : descriptor->get(); }
  };
  std::vector<Entry> entries;
  std::vector<std::size_t> entry_of_output;  // by output, its directory's entry
  std::size_t locks = 0;  // outputs that hold their file's lock
  std::size_t most_descriptors = descriptors_allowed();
  std::size_t descriptors() const { return 2 * entries.size() + locks; }

  // One sync for each file system the new files lie in, rather than one
  // for each file; false at the first that fails.
  bool sync_file_systems() const {
    std::vector<std::uint64_t> synced;
    for (const Entry& entry : entries) {
      if (std::find(synced.begin(), synced.end(), entry.device) != synced.end()) continue;
      if (::syncfs(entry.syncs_through()) != 0) return false;
      synced.push_back(entry.device);
    }
    return true;
  }

  // Then each directory once, for all the renames in it: an output put in
  // place (Done) in a directory whose sync fails is in place, but not
  // known to be durable.
  void sync_renames(std::vector<Commit>& results) const {
    std::vector<bool> renamed_into(entries.size(), false);
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i] == Commit::Done) renamed_into[entry_of_output[i]] = true;
    }
    std::vector<bool> durable(entries.size(), true);
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (renamed_into[e]) durable[e] = posix::sync_directory(entries[e].descriptor->get(), entries[e].syncs_through());
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (!durable[entry_of_output[i]] && results[i] == Commit::Done) results[i] = Commit::NotDurable;
    }
  }
};

OutputBatch::OutputBatch() : directories_(std::make_unique<Directories>()) {}
OutputBatch::~OutputBatch() = default;

bool OutputBatch::full() const {
  // A batch takes one output whatever the limit.
  return outputs_.size() == kMostOutputs || directories_->entries.size() == kMostDirectories ||
         (!outputs_.empty() && directories_->descriptors() + kMostDescriptorsOfAnOutput > directories_->most_descriptors);
}

Committed OutputBatch::add(std::unique_ptr<AtomicOutput> output, const Content& content) {
  AtomicOutput::State& state = *output->state_;
  auto& entries = directories_->entries;
  // Outputs reached the same way (most often, by names in the working
  // directory) hold the very same descriptor; a directory reached another
  // way is known by its identity.
  auto same = std::find_if(entries.begin(), entries.end(),
                           [&](const Directories::Entry& entry) { return entry.descriptor == state.directory; });
  // Its identity, asked of it once, most often when its source was opened.
  const std::optional<FileIdentity> identity = state.directory->identity();
  if (!identity) return {Commit::NotCreated, {}};
  if (same == entries.end()) {
    same = std::find_if(entries.begin(), entries.end(), [&](const Directories::Entry& entry) {
      return entry.device == identity->volume && entry.inode == identity->file;
    });
  }
  // Before the new file is made, so that a signal finds it through the
  // descriptor the batch keeps.
  if (same != entries.end()) state.directory = same->descriptor;
  const Commit written = state.write_new_file(content);
  if (written != Commit::Done) return state.ended(written);
  if (same == entries.end()) {
    Descriptor file_in_it;
    if (state.directory->may_only_be_searched()) file_in_it = std::move(state.file);
    entries.push_back({identity->volume, identity->file, state.directory, std::move(file_in_it)});
    same = entries.end() - 1;
  }
  directories_->entry_of_output.push_back(static_cast<std::size_t>(same - entries.begin()));
  // Closed at once, so that a batch holds at most two descriptors a
  // directory; the batch syncs the file through its file system.
  if (state.file.valid() && ::close(state.file.release()) != 0) {
    directories_->entry_of_output.pop_back();
    return state.ended(Commit::NotWritten);
  }
  if (state.held.valid()) ++directories_->locks;
  outputs_.push_back(std::move(output));
  return {Commit::Done, {}};
}

std::vector<Committed> OutputBatch::finish() {
  std::vector<Commit> results(outputs_.size(), Commit::NotWritten);
  if (directories_->sync_file_systems()) {
    for (std::size_t i = 0; i < outputs_.size(); ++i) results[i] = outputs_[i]->state_->put_in_place(true);
  }
  directories_->sync_renames(results);
  return ended(results);
}

std::vector<Committed> OutputBatch::finish_together(HeldSignals& signals) {
  std::vector<Commit> results(outputs_.size(), Commit::NotWritten);
  if (!directories_->sync_file_systems()) return ended(results);
  // Every file checked before the first is renamed.
  bool all_as_prepared = true;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    results[i] = outputs_[i]->state_->still_as_prepared();
    all_as_prepared = all_as_prepared && results[i] == Commit::Done;
  }
  if (!all_as_prepared) {
    for (Commit& result : results) result = result == Commit::Done ? Commit::Withheld : result;
    return ended(results);
  }
  // From the first rename to the last sync no signal splits the batch. A
  // rename that fails does not stop the others: each that is in place
  // needs no second run.
  signals.hold();
  for (std::size_t i = 0; i < outputs_.size(); ++i) results[i] = outputs_[i]->state_->rename();
  directories_->sync_renames(results);
  return ended(results);
}

std::vector<Committed> OutputBatch::ended(const std::vector<Commit>& results) {
  std::vector<Committed> committed;
  for (std::size_t i = 0; i < outputs_.size(); ++i) committed.push_back(outputs_[i]->state_->ended(results[i]));
  abandon();
  return committed;
}

void OutputBatch::abandon() {
  outputs_.clear();
  directories_->entries.clear();
  directories_->entry_of_output.clear();
  directories_->locks = 0;
}

}  // namespace sysconv
