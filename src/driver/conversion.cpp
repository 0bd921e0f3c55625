// Converting files, alone or in a batch: each read as a settings document,
// written in the other form and put in place.
#include "driver/conversion.hpp"

#include <algorithm>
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
  prepared.replaced = prepared.destination ? prepared.destination->replaces() : identity_of(plan.destination);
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
int finish(const Plan& plan, bool no_setting, Commit committed, MessageSink& messages) {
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

// A file name as the file system compares it.
std::string name_key(std::string_view name) {
  std::string key(name);
#ifdef _WIN32
  for (char& c : key) c = fold(c);  // Windows file names ignore letter case
#endif
  return key;
}

}  // namespace

int convert_one(const Plan& plan, MessageSink& messages) {
  Prepared prepared = prepare(plan, messages);
  if (prepared.status != kSuccess) return prepared.status;
  return finish(plan, prepared.no_setting, prepared.destination->commit(prepared.content), messages);
}

ConversionBatch::ConversionBatch(std::span<const std::string> sources, ByteSink& output, MessageSink& errors)
    : sources_(sources), output_(output), errors_(errors) {
  for (const std::string& source : sources_) plans_.push_back(plan_conversion(source));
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

// Two files that would write one destination: nothing is converted.
bool ConversionBatch::refuse_shared_destinations() {
  PrintedMessages told(output_);
  for (std::size_t file = 0; file < plans_.size(); ++file) {
    if (!plans_[file]) continue;
    const auto [first, is_new] = writers_.emplace(name_key(plans_[file]->destination), file);
    if (!is_new) {
      told.add(MessageId::SameDestination, {sources_[first->second], sources_[file], plans_[file]->destination});
      return false;
    }
  }
  return true;
}

// A file that an earlier one of the batch writes is read as that one left
// it, as it would be in a run of its own after it.
bool ConversionBatch::reads_a_waiting_destination(std::size_t file) const {
  const Plan& plan = *plans_[file];
  const auto writer = writers_.find(name_key(plan.source));
  if (writer != writers_.end() && writer->second >= batch_start_ && writer->second < file) return true;
  if (waiting_files_.empty()) return false;
  const auto source = identity_of(plan.source);
  return source && std::find(waiting_files_.begin(), waiting_files_.end(), *source) != waiting_files_.end();
}

void ConversionBatch::convert(std::size_t file) {
  Report& report = reports_.emplace_back();
  report.file = file;
  if (!plans_[file]) {
    errors_.add(MessageId::NoExtension, {sources_[file]});
    report.status = kDestinationFailed;
    return;
  }
  PrintedMessages told(report.printed);
  Prepared prepared = prepare(*plans_[file], told);
  report.status = prepared.status;
  if (prepared.status != kSuccess) return;
  const Commit added = batch_.add(std::move(prepared.destination), prepared.content);
  if (added != Commit::Done) {
    report.status = finish(*plans_[file], prepared.no_setting, added, told);
    return;
  }
  report.waiting = true;
  report.no_setting = prepared.no_setting;
  if (prepared.replaced) waiting_files_.push_back(*prepared.replaced);
}

// Puts the batch's new files in place, then tells each file's messages in
// the order of the files.
void ConversionBatch::settle() {
  const std::vector<Commit> results = batch_.finish();
  std::size_t next_result = 0;
  for (Report& report : reports_) {
    if (report.waiting) {
      PrintedMessages told(report.printed);
      report.status = finish(*plans_[report.file], report.no_setting, results[next_result++], told);
    }
    if (status_ == kSuccess) status_ = report.status;
    if (report.printed.data().empty()) continue;
    std::string heading;
    append_escaped(heading, sources_[report.file]);
    heading.append(":\n");
    output_.write(heading);
    output_.write(report.printed.data());
  }
  if (!reports_.empty()) batch_start_ = reports_.back().file + 1;
  reports_.clear();
  waiting_files_.clear();
}

}  // namespace sysconv
