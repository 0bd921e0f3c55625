// Outputs of one run under Windows, which has no sync of a whole volume for
// a user: each is put in place and written through as it comes.
#include "driver/windows/atomic_output_state.hpp"

namespace sysconv {

// A batch keeps no directories open.
struct OutputBatch::Directories {};

OutputBatch::OutputBatch() = default;
OutputBatch::~OutputBatch() = default;

bool OutputBatch::full() const { return outputs_.size() == kMostOutputs; }

Committed OutputBatch::add(std::unique_ptr<AtomicOutput> output, const Content& content) {
  Committed committed = output->commit(content);
  if (committed.result == Commit::Done) outputs_.push_back(std::move(output));
  return committed;
}

std::vector<Committed> OutputBatch::finish() {
  std::vector<Committed> results(outputs_.size(), Committed{Commit::Done, {}});
  outputs_.clear();
  return results;
}

}  // namespace sysconv
