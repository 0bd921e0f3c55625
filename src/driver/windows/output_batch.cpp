// Outputs of one run under Windows, which has no sync of a whole volume for
// a user: each is put in place and written through as it comes.
#include "driver/windows/atomic_output_state.hpp"

namespace sysconv {

// A batch keeps no directories open.
struct OutputBatch::Directories {};

OutputBatch::OutputBatch() = default;
OutputBatch::~OutputBatch() = default;

bool OutputBatch::full() const { return outputs_.size() == kMostOutputs; }

Commit OutputBatch::add(std::unique_ptr<AtomicOutput> output, std::string_view content) {
  const Commit committed = output->commit(content);
  if (committed == Commit::Done) outputs_.push_back(std::move(output));
  return committed;
}

std::vector<Commit> OutputBatch::finish() {
  std::vector<Commit> results(outputs_.size(), Commit::Done);
  outputs_.clear();
  return results;
}

}  // namespace sysconv
