// A run's work on its files, alone or in a batch: each read as a settings
// document, converted or changed, and put in place.
#include "driver/conversion.hpp"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "driver/run.hpp"
#include "driver/printed_messages.hpp"
#include "syntax/ascii.hpp"
#include "document/document.hpp"
#include "document/edit.hpp"

namespace sysconv {
namespace {

#ifdef _WIN32
constexpr LineEnds kPlatformLineEnds = LineEnds::CrLf;
#else
constexpr LineEnds kPlatformLineEnds = LineEnds::Lf;
#endif

int status_of(const Plan& plan, bool no_setting, Commit committed, MessageSink& messages) {
  switch (committed) {
    case Commit::Done:
      if (no_setting) messages.add(MessageId::NoSetting, {plan.source, plan.destination});
      return kSuccess;
    case Commit::NotCreated:
      messages.add(MessageId::DestinationOpen, {plan.destination});
      return kDestinationFailed;
    case Commit::NotMade: return kSourceFailed;  // the maker said why
    case Commit::NotPermitted:
      messages.add(MessageId::DestinationNotPermitted, {plan.destination});
      return kDestinationFailed;
    case Commit::Replaced:
      messages.add(MessageId::ReplacedMeanwhile, {plan.destination});
      return plan.in_place ? kSourceFailed : kDestinationFailed;
    case Commit::Changed:
      messages.add(MessageId::ChangedMeanwhile, {plan.destination});
      return kSourceFailed;
    case Commit::NotWritten: break;
  }
  messages.add(MessageId::DestinationWrite, {plan.destination});
  return kDestinationFailed;
}

// The message and status of a destination that is refused before anything
// is made.
int status_of(const Plan& plan, OutputRefusal refusal, MessageSink& messages) {
  switch (refusal) {
    case OutputRefusal::NotPermitted:
      messages.add(MessageId::DestinationNotPermitted, {plan.destination});
      return kDestinationFailed;
    case OutputRefusal::Busy:
      messages.add(MessageId::FileLocked, {plan.source});
      return kSourceFailed;
    case OutputRefusal::Replaced:
      messages.add(MessageId::ReplacedMeanwhile, {plan.source});
      return kSourceFailed;
    case OutputRefusal::None:
    case OutputRefusal::CannotOpen: break;
  }
  messages.add(MessageId::DestinationOpen, {plan.destination});
  return kDestinationFailed;
}

Prepared failed(int status) {
  Prepared prepared;
  prepared.status = status;
  return prepared;
}

// The source opened (nullptr where it did not open) and the destination
// made ready: where it leads, and whether it can be written.
bool prepare_destination(const Plan& plan, SourceFile* opened, Prepared& prepared, ConversionLines& messages) {
  if (opened == nullptr) {
    messages.add(MessageId::SourceOpen, {plan.source});
    prepared = failed(kSourceFailed);
    return false;
  }
  SourceFile& source = *opened;
  OutputRefusal refusal = OutputRefusal::None;
  if (plan.to_standard_output()) {
    prepared.replaced = standard_output_file();
  } else {
    // Beside the source, through the directory its walk opened: never by
    // walking its path again, which may lead elsewhere by now.
    AtomicOutput::Ready ready = plan.beside_source.empty() ? AtomicOutput::prepare(plan.destination)
                                                           : AtomicOutput::prepare_beside(source, plan.beside_source);
    refusal = ready.refusal;
    prepared.destination = std::move(ready.output);
    if (prepared.destination) {
      prepared.replaced = prepared.destination->replaces();
    } else if (const auto destination = locate(plan.destination)) {
      prepared.replaced = destination->file;
    }
  }
  // Writing the destination first would destroy a source that is the same
  // file, whatever name leads to it.
  if (prepared.replaced == source.identity()) {
    messages.add(MessageId::SameFile, {plan.source});
    if (plan.source_form == Form::Binary) {
      const auto start = read_file_start(source);
      if (start && holds_a_text_form(*start)) messages.add(MessageId::HintRenameFirst, {plan.source});
    }
    prepared = failed(kDestinationFailed);
    return false;
  }
  if (!prepared.destination && !plan.to_standard_output()) {
    prepared = failed(status_of(plan, refusal, messages));
    return false;
  }
  return true;
}

// An edit's messages, where a read that failed because the file changed
// while it was read is told as that.
class EditMessages final : public MessageSink {
 public:
  EditMessages(MessageSink& to, const SourceFile& file) : to_(to), file_(file) {}
  using MessageSink::add;
  void add(Message message) override {
    if (message.id == MessageId::SourceRead && !file_.same_as_opened()) message.id = MessageId::ChangedMeanwhile;
    to_.add(std::move(message));
  }

 private:
  MessageSink& to_;
  const SourceFile& file_;
};

// How often an edit opens its file again, where another run put a new file
// in its place while this one waited for its lock.
constexpr int kMostReopenings = 3;

}  // namespace

std::optional<Plan> ConvertJob::plan(std::string_view source) const {
  return plan_conversion(source, output_, how_.beside);
}

Prepared ConvertJob::prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& messages,
                             Waiting) const {
  Prepared prepared;
  if (!prepare_destination(plan, source.get(), prepared, messages)) return prepared;
  Record record;
  messages.said_anything();
  // A text form is read through a keeper of its first bytes, so that one
  // that is a SYSTEM.DAT can be told as such.
  StartKeepingSource keeper(*source);
  ByteSource& read = plan.source_form == Form::Text ? static_cast<ByteSource&>(keeper) : *source;
  // What the check finds beyond the conversion's own messages is said too,
  // each as one more line.
  switch (read_document(plan.source_form, read, plan.source, record, messages, &messages, Findings::Unsaid)) {
    case ReadStatus::Unreadable:
    case ReadStatus::Rejected: return failed(kSourceFailed);
    case ReadStatus::NoSetting:
      prepared.no_setting = true;
      prepared.binary_form = keeper.length() && holds_a_system_dat(keeper.start(), *keeper.length());
      break;
    case ReadStatus::Read: break;
  }
  prepared.bytes = document_bytes(other_form(plan.source_form), record, messages, kPlatformLineEnds);
  const bool said = messages.said_anything();
  if (how_.strict && (said || prepared.no_setting)) {
    // Nothing is written, so the check's words for a text without settings.
    if (prepared.no_setting) messages.add(MessageId::CheckNoSetting);
    if (prepared.binary_form) messages.add(MessageId::HintBinaryForm, {plan.source});
    return failed(kFound);
  }
  return prepared;
}

std::optional<Plan> EditJob::plan(std::string_view source) const {
  const std::optional<Form> form = form_of(source);
  if (!form) return std::nullopt;
  return Plan{*form, std::string(source), std::string(source), {}, true};
}

Prepared EditJob::prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& told,
                          Waiting waiting) const {
  if (source == nullptr) {
    told.add(MessageId::SourceOpen, {plan.source});
    return failed(kSourceFailed);
  }
  // Replaced in place, in the directory where its walk led, its lock held
  // until it is: where another run put a new file there while this one
  // waited for the lock, that file is the one read.
  const bool wait = waiting == Waiting::ForIt;
  AtomicOutput::Ready ready = AtomicOutput::prepare_in_place(*source, wait);
  for (int again = 0; ready.refusal == OutputRefusal::Replaced && again < kMostReopenings; ++again) {
    source = source->reopen();
    if (source == nullptr) break;
    ready = AtomicOutput::prepare_in_place(*source, wait);
  }
  if (!wait && ready.refusal == OutputRefusal::Busy) {
    Prepared busy = failed(kSourceFailed);
    busy.held_elsewhere = true;
    return busy;
  }
  if (!ready.output) return failed(status_of(plan, ready.refusal, told));
  Prepared prepared;
  prepared.destination = std::move(ready.output);
  prepared.replaced = source->identity();
  EditMessages messages(told, *source);
  // Planned in passes over the file, and streamed into the new file from
  // another, never held whole. Each pass reads through the same handle, so
  // a file put in its place meanwhile is not mistaken for it.
  auto edit = std::make_shared<const DocumentEdit>(
      DocumentEdit::plan(plan.source_form, *source, plan.source, assignments_, kPlatformLineEnds, messages));
  switch (edit->status()) {
    case EditStatus::Unreadable:
    case EditStatus::Refused: return failed(kSourceFailed);
    case EditStatus::Unchanged:
      prepared.unchanged = true;
      return prepared;
    case EditStatus::Changes: break;
  }
  prepared.maker = [name = plan.source, edit, file = std::shared_ptr<SourceFile>(std::move(source)),
                    &told](ByteSink& sink) mutable {
    if (!file) {  // made once only
      told.add(MessageId::SourceRead, {name});
      return false;
    }
    EditMessages said(told, *file);
    const bool written = edit->write(*file, name, sink, said);
    // Closed before the new file is renamed over it: Windows renames over
    // no file that is still open. The output holds the file's lock.
    file.reset();
    return written;
  };
  return prepared;
}

namespace {

// The message and status of a file's last step.
int finish(const Plan& plan, const Prepared& prepared, const Committed& committed, MessageSink& messages) {
  const int status = status_of(plan, prepared.no_setting, committed.result, messages);
  if (status == kSuccess && prepared.binary_form) messages.add(MessageId::HintBinaryForm, {plan.source});
  if (!committed.left_behind.empty()) {
    messages.add(MessageId::TemporaryLeft, {committed.left_behind, plan.destination});
  }
  return status;
}

}  // namespace

int run_one(const Job& job, const Plan& plan, ConversionLines& told) {
  Prepared prepared = job.prepare(plan, SourceFile::open(plan.source), told, Waiting::ForIt);
  if (prepared.status != kSuccess || prepared.unchanged) return prepared.status;
  return finish(plan, prepared, prepared.destination->commit(prepared.content()), told);
}

int run_to(const Job& job, const Plan& plan, DataOutput& data, ConversionLines& told) {
  // Before anything is read: the bytes would reach nobody.
  if (data.closed()) {
    told.add(MessageId::StandardOutputClosed);
    return kDestinationFailed;
  }
  Prepared prepared = job.prepare(plan, SourceFile::open(plan.source), told, Waiting::ForIt);
  if (prepared.status != kSuccess) return prepared.status;
  if (!prepared.content().write_to(data)) return kSourceFailed;
  return finish(plan, prepared, {data.all_written() ? Commit::Done : Commit::NotWritten, {}}, told);
}

FileBatch::FileBatch(std::span<const std::string_view> sources, const Job& job, ByteSink& output, MessageSink& errors)
    : sources_(sources), job_(job), output_(output), errors_(errors) {}

int FileBatch::run() {
  if (!refuse_shared_destinations()) return kDestinationFailed;
  for (std::size_t file = 0; file < sources_.size(); ++file) {
    convert(file);
    if (batch_.full()) settle();
  }
  settle();
  return status_;
}

FileBatch::Place FileBatch::place_of(const std::optional<Location>& location, std::string_view name,
                                                 std::size_t file) {
  const auto index = static_cast<std::uint32_t>(file);
  if (!location) return {0, 0, std::hash<std::string_view>{}(name), index};
  return {location->directory.volume, location->directory.file, std::hash<std::string_view>{}(location->compared_name),
          index};
}

// Two files that would write one destination, by whatever names and links
// they lead there: nothing is converted.
bool FileBatch::refuse_shared_destinations() {
  places_.reserve(sources_.size());
  for (std::size_t file = 0; file < sources_.size(); ++file) {
    if (const auto plan = plan_of(file)) places_.push_back(place_of(locate(plan->destination), plan->destination, file));
  }
  std::sort(places_.begin(), places_.end(),
            [](const Place& a, const Place& b) { return std::tie(a.volume, a.directory, a.name_hash, a.file) <
                                                        std::tie(b.volume, b.directory, b.name_hash, b.file); });
  for (std::size_t i = 0; i + 1 < places_.size(); ++i) {
    if (places_[i].key() != places_[i + 1].key()) continue;
    // The same hash: the same destination, unless the names differ.
    const Plan first = *plan_of(places_[i].file);
    const Plan second = *plan_of(places_[i + 1].file);
    const auto a = locate(first.destination);
    const auto b = locate(second.destination);
    const bool same = a && b ? a->same_place(*b) : !a && !b && first.destination == second.destination;
    if (!same) continue;
    PrintedMessages told(output_);
    told.add(MessageId::SameDestination,
             {sources_[places_[i].file], sources_[places_[i + 1].file], second.destination});
    return false;
  }
  return true;
}

std::optional<std::size_t> FileBatch::writer_of(const Location& location, std::size_t first,
                                                      std::size_t last) const {
  const Place wanted = place_of(location, {}, 0);
  auto at = std::lower_bound(places_.begin(), places_.end(), wanted,
                             [](const Place& a, const Place& b) { return a.key() < b.key(); });
  for (; at != places_.end() && at->key() == wanted.key(); ++at) {
    if (at->file < first || at->file >= last) continue;
    const auto destination = locate(plan_of(at->file)->destination);
    if (destination && destination->same_place(location)) return at->file;
  }
  return std::nullopt;
}

// A file that an earlier one of the batch writes, under whatever name, is
// read as that one left it, as it would be in a run of its own after it:
// whether the source (or, where it did not open, its name) leads to one of
// the current batch's destinations.
bool FileBatch::reads_a_waiting_destination(std::size_t file, const SourceFile* source) const {
  if (reports_.size() < 2) return false;  // the file itself is the one report
  std::optional<Location> found;
  if (source == nullptr) found = locate(std::string(sources_[file]));
  const Location* location = source != nullptr ? &source->location() : found ? &*found : nullptr;
  if (location == nullptr) return false;
  if (writer_of(*location, batch_start_, file)) return true;
  return location->file &&
         std::find(waiting_files_.begin(), waiting_files_.end(), *location->file) != waiting_files_.end();
}

class FileBatch::LastReport final : public ConversionLines {
 public:
  explicit LastReport(FileBatch& batch) : batch_(batch) {}

 private:
  void line(std::string text) override { batch_.tell_last(std::move(text)); }
  FileBatch& batch_;
};

void FileBatch::convert(std::size_t file) {
  reports_.emplace_back().file = file;
  const std::optional<Plan> plan = plan_of(file);
  if (!plan) {
    errors_.add(MessageId::NoExtension, {sources_[file]});
    reports_.back().status = kDestinationFailed;
    return;
  }
  LastReport told(*this);
  told.send_errors_to(&errors_);
  Prepared prepared;
  try {
    std::unique_ptr<SourceFile> source = SourceFile::open(plan->source);
    if (reads_a_waiting_destination(file, source.get())) {
      source.reset();
      settle_reports(reports_.size() - 1);
      source = SourceFile::open(plan->source);
    }
    // A file that another run holds is waited for only once this batch
    // holds none: the other may be waiting for one of them.
    prepared = job_.prepare(*plan, std::move(source), told, batch_.empty() ? Waiting::ForIt : Waiting::NotNow);
    if (prepared.held_elsewhere) {
      settle_reports(reports_.size() - 1);
      prepared = job_.prepare(*plan, SourceFile::open(plan->source), told, Waiting::ForIt);
    }
  } catch (const std::bad_alloc&) {
    // Unwound, so its new file is gone and its memory free: the file is
    // reported as a run of its own would be, and the others go on.
    told.add(MessageId::OutOfMemory);
    reports_.back().status = kDestinationFailed;
    return;
  }
  Report& report = reports_.back();
  report.status = prepared.status;
  if (prepared.status != kSuccess || prepared.unchanged) return;
  const Committed added = batch_.add(std::move(prepared.destination), prepared.content());
  if (added.result != Commit::Done) {
    report.status = finish(*plan, prepared, added, told);
    return;
  }
  report.waiting = true;
  report.no_setting = prepared.no_setting;
  report.binary_form = prepared.binary_form;
  if (prepared.replaced) waiting_files_.push_back(*prepared.replaced);
}

void FileBatch::tell_last(std::string line) {
  Report& report = reports_.back();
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

void FileBatch::settle_reports(std::size_t count) {
  const std::vector<Committed> results = batch_.finish();
  std::size_t next_result = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Report& report = reports_[i];
    if (report.waiting) {
      StringSink commit_messages;
      PrintedMessages told(commit_messages);
      Prepared said;
      said.no_setting = report.no_setting;
      said.binary_form = report.binary_form;
      report.status = finish(*plan_of(report.file), said, results[next_result++], told);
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
void FileBatch::print(Report& report) {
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
