// Converting files, alone or in a batch: each read as a settings document,
// written in the other form and put in place.
#include "driver/conversion.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "driver/run.hpp"
#include "driver/printed_messages.hpp"
#include "textform/ascii.hpp"
#include "textform/document.hpp"

namespace sysconv {
namespace {

#ifdef _WIN32
constexpr LineEnds kPlatformLineEnds = LineEnds::CrLf;
#else
constexpr LineEnds kPlatformLineEnds = LineEnds::Lf;
#endif

// A conversion up to its last step: the content to put in place, or the
// status it failed with, its messages told.
struct Prepared {
  int status = kSuccess;
  std::unique_ptr<AtomicOutput> destination;
  std::optional<FileIdentity> replaced;  // what the destination led to
  std::string content;
  bool no_setting = false;
};

int status_of(const Plan& plan, bool no_setting, Commit committed, MessageSink& messages) {
  switch (committed) {
    case Commit::Done:
      if (no_setting) messages.add(MessageId::NoSetting, {plan.source, plan.destination});
      return kSuccess;
    case Commit::NotCreated:
      messages.add(MessageId::DestinationOpen, {plan.destination});
      return kDestinationFailed;
    case Commit::NotWritten: break;
  }
  messages.add(MessageId::DestinationWrite, {plan.destination});
  return kDestinationFailed;
}

Prepared failed(int status) {
  Prepared prepared;
  prepared.status = status;
  return prepared;
}

Prepared prepare(const Plan& plan, MessageSink& messages) {
  const auto source = SourceFile::open(plan.source);
  if (!source) {
    messages.add(MessageId::SourceOpen, {plan.source});
    return failed(kSourceFailed);
  }
  Prepared prepared;
  prepared.destination = AtomicOutput::prepare(plan.destination);
  if (prepared.destination) {
    prepared.replaced = prepared.destination->replaces();
  } else if (const auto destination = locate(plan.destination)) {
    prepared.replaced = destination->file;
  }
  // Writing the destination first would destroy a source that is the same
  // file, whatever name leads to it.
  if (prepared.replaced == source->identity()) {
    messages.add(MessageId::SameFile, {plan.source});
    if (plan.source_form == Form::Binary) {
      const auto start = read_file_start(*source);
      if (start && holds_a_text_form(*start)) messages.add(MessageId::HintRenameFirst, {plan.source});
    }
    return failed(kDestinationFailed);
  }
  if (!prepared.destination) {
    messages.add(MessageId::DestinationOpen, {plan.destination});
    return failed(kDestinationFailed);
  }
  Record record;
  switch (read_document(plan.source_form, *source, plan.source, record, messages)) {
    case ReadStatus::Unreadable:
    case ReadStatus::Rejected: return failed(kSourceFailed);
    case ReadStatus::NoSetting: prepared.no_setting = true; break;
    case ReadStatus::Read: break;
  }
  prepared.content = document_bytes(other_form(plan.source_form), record, messages, kPlatformLineEnds);
  return prepared;
}

// The message and status of a conversion's last step.
int finish(const Plan& plan, bool no_setting, const Committed& committed, MessageSink& messages) {
  const int status = status_of(plan, no_setting, committed.result, messages);
  if (!committed.left_behind.empty()) {
    messages.add(MessageId::TemporaryLeft, {committed.left_behind, plan.destination});
  }
  return status;
}

}  // namespace

int convert_one(const Plan& plan, MessageSink& messages) {
  Prepared prepared = prepare(plan, messages);
  if (prepared.status != kSuccess) return prepared.status;
  return finish(plan, prepared.no_setting, prepared.destination->commit(prepared.content), messages);
}

ConversionBatch::ConversionBatch(std::span<const std::string> sources, ByteSink& output, MessageSink& errors)
    : sources_(sources), output_(output), errors_(errors) {
  for (const std::string& source : sources_) {
    plans_.push_back(plan_conversion(source));
    destinations_.push_back(plans_.back() ? locate(plans_.back()->destination) : std::nullopt);
  }
}

int ConversionBatch::run() {
  if (!refuse_shared_destinations()) return kDestinationFailed;
  for (std::size_t file = 0; file < sources_.size(); ++file) {
    if (plans_[file] && reads_a_waiting_destination(file)) settle();
    convert(file);
    if (batch_.full()) settle();
  }
  settle();
  return status_;
}

// Two files that would write one destination, by whatever names and links
// they lead there: nothing is converted.
bool ConversionBatch::refuse_shared_destinations() {
  PrintedMessages told(output_);
  for (std::size_t file = 0; file < plans_.size(); ++file) {
    if (!plans_[file]) continue;
    const auto [first, is_new] = writers_.emplace(place_of(file), file);
    if (!is_new) {
      told.add(MessageId::SameDestination, {sources_[first->second], sources_[file], plans_[file]->destination});
      return false;
    }
  }
  return true;
}

// Where a destination leads, as a key; by its name where it cannot be
// followed (a file there would fail anyway, with its own message).
ConversionBatch::Place ConversionBatch::place_of(std::size_t file) const {
  if (const auto& location = destinations_[file]) {
    return {location->directory.volume, location->directory.file, location->compared_name};
  }
  return {0, 0, plans_[file]->destination};
}

// A file that an earlier one of the batch writes, under whatever name, is
// read as that one left it, as it would be in a run of its own after it.
bool ConversionBatch::reads_a_waiting_destination(std::size_t file) const {
  if (reports_.empty()) return false;
  const std::optional<Location> source = locate(plans_[file]->source);
  if (!source) return false;
  const auto writer = writers_.find({source->directory.volume, source->directory.file, source->compared_name});
  if (writer != writers_.end() && writer->second >= batch_start_ && writer->second < file) return true;
  return source->file &&
         std::find(waiting_files_.begin(), waiting_files_.end(), *source->file) != waiting_files_.end();
}

class ConversionBatch::LastReport final : public MessageSink {
 public:
  explicit LastReport(ConversionBatch& batch) : batch_(batch) {}
  using MessageSink::add;
  void add(Message message) override { batch_.tell_last(message); }

 private:
  ConversionBatch& batch_;
};

void ConversionBatch::convert(std::size_t file) {
  reports_.emplace_back().file = file;
  if (!plans_[file]) {
    errors_.add(MessageId::NoExtension, {sources_[file]});
    reports_.back().status = kDestinationFailed;
    return;
  }
  LastReport told(*this);
  Prepared prepared;
  try {
    prepared = prepare(*plans_[file], told);
  } catch (const std::bad_alloc&) {
    // Unwound, so its new file is gone and its memory free: the file is
    // reported as a run of its own would be, and the others go on.
    told.add(MessageId::OutOfMemory);
    reports_.back().status = kDestinationFailed;
    return;
  }
  Report& report = reports_.back();
  report.status = prepared.status;
  if (prepared.status != kSuccess) return;
  const Committed added = batch_.add(std::move(prepared.destination), prepared.content);
  if (added.result != Commit::Done) {
    report.status = finish(*plans_[file], prepared.no_setting, added, told);
    return;
  }
  report.waiting = true;
  report.no_setting = prepared.no_setting;
  if (prepared.replaced) waiting_files_.push_back(*prepared.replaced);
}

void ConversionBatch::tell_last(const Message& message) {
  Report& report = reports_.back();
  std::string line = format(message);
  line.push_back('\n');
  if (report.named) {
    output_.write(line);
    return;
  }
  report.held += line;
  held_output_ += line.size();
  if (held_output_ <= kMostHeldOutput) return;
  settle_reports(reports_.size() - 1);
  print(reports_.back());
}

void ConversionBatch::settle_reports(std::size_t count) {
  const std::vector<Committed> results = batch_.finish();
  std::size_t next_result = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Report& report = reports_[i];
    if (report.waiting) {
      StringSink commit_messages;
      PrintedMessages told(commit_messages);
      report.status = finish(*plans_[report.file], report.no_setting, results[next_result++], told);
      report.held += commit_messages.data();
    }
    if (status_ == kSuccess) status_ = report.status;
    print(report);
  }
  reports_.erase(reports_.begin(), reports_.begin() + static_cast<std::ptrdiff_t>(count));
  held_output_ = 0;
  for (const Report& report : reports_) held_output_ += report.held.size();
  batch_start_ = reports_.empty() ? batch_start_ + count : reports_.front().file;
  waiting_files_.clear();
}

// Its messages after the line naming it, once.
void ConversionBatch::print(Report& report) {
  if (report.held.empty()) return;
  if (!report.named) {
    std::string heading;
    append_escaped(heading, sources_[report.file]);
    heading.append(":\n");
    output_.write(heading);
    report.named = true;
  }
  output_.write(report.held);
  report.held.clear();
}

}  // namespace sysconv
