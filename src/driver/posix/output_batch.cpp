// Outputs made durable together under POSIX: one sync of each file system
// for all their new files, then the renames, then one sync of each
// directory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "driver/posix/atomic_output_state.hpp"

namespace sysconv {

// A batch's directories, each with the first output added in it, whose new
// file stands for it where the directory cannot be synced itself.
struct OutputBatch::Directories {
  struct Entry {
    dev_t device;
    ino_t inode;
    posix::SharedDirectory descriptor;
    const AtomicOutput::State* first;
  };
  std::vector<Entry> entries;
};

OutputBatch::OutputBatch() : directories_(std::make_unique<Directories>()) {}
OutputBatch::~OutputBatch() = default;

bool OutputBatch::full() const {
  return outputs_.size() == kMostOutputs || directories_->entries.size() == kMostDirectories;
}

Commit OutputBatch::add(std::unique_ptr<AtomicOutput> output, std::string_view content) {
  AtomicOutput::State& state = *output->state_;
  auto& entries = directories_->entries;
  // Outputs reached the same way (most often, by names in the working
  // directory) hold the very same descriptor; a directory reached another
  // way is known by its identity.
  auto same = std::find_if(entries.begin(), entries.end(),
                           [&](const Directories::Entry& entry) { return entry.descriptor == state.directory; });
  struct stat status {};
  if (same == entries.end()) {
    if (::fstat(state.directory->get(), &status) != 0) return Commit::NotCreated;
    same = std::find_if(entries.begin(), entries.end(), [&](const Directories::Entry& entry) {
      return entry.device == status.st_dev && entry.inode == status.st_ino;
    });
  }
  // Before the new file is made, so that a signal finds it through the
  // descriptor the batch keeps.
  if (same != entries.end()) state.directory = same->descriptor;
  Commit written = state.write_new_file(content);
  // Closed at once, so that a batch holds one descriptor a directory; the
  // batch syncs the file through its file system.
  if (written == Commit::Done && ::close(state.file.release()) != 0) written = Commit::NotWritten;
  if (written != Commit::Done) return written;
  if (same == entries.end()) entries.push_back({status.st_dev, status.st_ino, state.directory, &state});
  outputs_.push_back(std::move(output));
  return written;
}

std::vector<Commit> OutputBatch::finish() {
  // One sync for each file system the new files lie in, rather than one
  // for each file.
  std::vector<dev_t> synced;
  bool all_synced = true;
  for (const Directories::Entry& entry : directories_->entries) {
    if (std::find(synced.begin(), synced.end(), entry.device) != synced.end()) continue;
    if (!entry.first->sync_file_system(entry.first->temporary)) all_synced = false;
    synced.push_back(entry.device);
  }
  std::vector<Commit> results;
  for (const auto& output : outputs_) results.push_back(all_synced ? output->state_->put_in_place(true) : Commit::NotWritten);
  // Then each directory once, for all the renames in it.
  std::vector<const posix::Descriptor*> directories_synced;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const AtomicOutput::State& state = *outputs_[i]->state_;
    if (results[i] != Commit::Done || std::find(directories_synced.begin(), directories_synced.end(),
                                                state.directory.get()) != directories_synced.end()) {
      continue;
    }
    directories_synced.push_back(state.directory.get());
    if (state.sync_directory()) continue;
    // Every file of this directory is in place but may not be durable.
    for (std::size_t j = i; j < outputs_.size(); ++j) {
      if (outputs_[j]->state_->directory == state.directory) results[j] = Commit::NotWritten;
    }
  }
  outputs_.clear();
  directories_->entries.clear();
  return results;
}

}  // namespace sysconv
