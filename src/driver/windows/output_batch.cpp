// Outputs of one run under Windows, which has no sync of a whole volume for
// a user: each new file is written and flushed as it comes, and all are
// put in place (each rename written through) when the batch finishes.
#include <algorithm>

#include "driver/windows/atomic_output_state.hpp"

namespace sysconv {

// A batch keeps no directories open beside its outputs' own.
struct OutputBatch::Directories {};

OutputBatch::OutputBatch() = default;
OutputBatch::~OutputBatch() = default;

void allow_most_open_files() {}

// Windows sets no small limit on the handles a process holds.
DescriptorReserve::DescriptorReserve() = default;
DescriptorReserve::~DescriptorReserve() = default;
bool DescriptorReserve::ran_out() { return false; }

bool OutputBatch::full() const { return outputs_.size() == kMostOutputs; }

Committed OutputBatch::add(std::unique_ptr<AtomicOutput> output, const Content& content) {
  AtomicOutput::State& state = *output->state_;
  const Commit written = state.write_new_file(content);
  if (written != Commit::Done) return {written, state.remove_new_file()};
  outputs_.push_back(std::move(output));
  return {Commit::Done, {}};
}

std::vector<Committed> OutputBatch::finish() {
  std::vector<Committed> results;
  for (const auto& output : outputs_) {
    AtomicOutput::State& state = *output->state_;
    const Commit result = state.put_in_place(false);
    results.push_back({result, result == Commit::Done ? std::string() : state.remove_new_file()});
  }
  outputs_.clear();
  return results;
}

std::vector<Committed> OutputBatch::finish_together(HeldSignals& signals) {
  std::vector<Commit> checked;
  for (const auto& output : outputs_) checked.push_back(output->state_->still_as_prepared());
  const bool all_as_prepared =
      std::all_of(checked.begin(), checked.end(), [](Commit result) { return result == Commit::Done; });
  std::vector<Committed> results;
  if (all_as_prepared) signals.hold();
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    AtomicOutput::State& state = *outputs_[i]->state_;
    // A rename that fails does not stop the others.
    const Commit result = !all_as_prepared ? (checked[i] == Commit::Done ? Commit::Withheld : checked[i])
                                           : state.put_in_place(true);
    results.push_back({result, result == Commit::Done ? std::string() : state.remove_new_file()});
  }
  outputs_.clear();
  return results;
}

void OutputBatch::abandon() { outputs_.clear(); }

}  // namespace sysconv
