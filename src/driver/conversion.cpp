// A run's conversions, alone or in a batch: each file read as a settings
// document, converted, and put in place.
#include "driver/conversion.hpp"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "document/document.hpp"
#include "driver/printed_messages.hpp"
#include "driver/run.hpp"

namespace sysconv {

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
    case Commit::Withheld: return kSuccess;  // the others of its batch say why
    case Commit::NotDurable:
      messages.add(MessageId::DestinationNotDurable, {plan.destination});
      return kDestinationFailed;
    case Commit::NotWritten: break;
  }
  messages.add(MessageId::DestinationWrite, {plan.destination});
  return kDestinationFailed;
}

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

std::optional<Plan> ConvertJob::plan(std::string_view source) const {
  return plan_conversion(source, output_, how_.beside);
}

Prepared ConvertJob::prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& messages) const {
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
    messages.add(MessageId::StrictHeldBack, {plan.destination});
    return failed(kFound);
  }
  return prepared;
}

int tell_committed(const Plan& plan, bool no_setting, bool binary_form, const Committed& committed, MessageSink& messages) {
  const int status = status_of(plan, no_setting, committed.result, messages);
  if (status == kSuccess && binary_form) messages.add(MessageId::HintBinaryForm, {plan.source});
  if (!committed.left_behind.empty()) {
    messages.add(MessageId::TemporaryLeft, {committed.left_behind, plan.destination});
  }
  return status;
}

int run_one(const Job& job, const Plan& plan, ConversionLines& told) {
  Prepared prepared = job.prepare(plan, SourceFile::open(plan.source), told);
  if (prepared.status != kSuccess || prepared.unchanged) return prepared.status;
  return tell_committed(plan, prepared.no_setting, prepared.binary_form, prepared.destination->commit(prepared.content()),
                told);
}

int run_to(const Job& job, const Plan& plan, DataOutput& data, ConversionLines& told) {
  // Before anything is read: the bytes would reach nobody.
  if (data.closed()) {
    told.add(MessageId::StandardOutputClosed);
    return kDestinationFailed;
  }
  Prepared prepared = job.prepare(plan, SourceFile::open(plan.source), told);
  if (prepared.status != kSuccess) return prepared.status;
  if (!prepared.content().write_to(data)) return kSourceFailed;
  return tell_committed(plan, prepared.no_setting, prepared.binary_form,
                {data.all_written() ? Commit::Done : Commit::NotWritten, {}}, told);
}

Place Place::of(const std::optional<Location>& location, std::string_view name, std::size_t file) {
  const auto index = static_cast<std::uint32_t>(file);
  if (!location) return {0, 0, std::hash<std::string_view>{}(name), index, std::nullopt};
  return {location->directory.volume, location->directory.file, std::hash<std::string_view>{}(location->compared_name),
          index, location->file};
}

void Destinations::add(std::size_t file, std::string destination) {
  places_.push_back(Place::of(locate(destination), destination, file));
  any_exists_ = any_exists_ || places_.back().existing.has_value();
  if (names_.size() <= file) names_.resize(file + 1);
  names_[file] = std::move(destination);
}

void Destinations::sort() {
  std::sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) {
    return std::tie(a.volume, a.directory, a.name_hash, a.file) < std::tie(b.volume, b.directory, b.name_hash, b.file);
  });
}

std::optional<std::string> Destinations::destination_of(std::size_t file) const {
  if (file >= names_.size() || names_[file].empty()) return std::nullopt;
  return names_[file];
}

// By whatever names and links they lead there.
std::optional<std::tuple<std::size_t, std::size_t, std::string>> Destinations::shared() const {
  for (std::size_t i = 0; i + 1 < places_.size(); ++i) {
    if (places_[i].key() != places_[i + 1].key()) continue;
    // The same hash: the same destination, unless the names differ.
    const std::string first = *destination_of(places_[i].file);
    const std::string second = *destination_of(places_[i + 1].file);
    const auto a = locate(first);
    const auto b = locate(second);
    const bool same = a && b ? a->same_place(*b) : !a && !b && first == second;
    if (same) return std::tuple{std::size_t{places_[i].file}, std::size_t{places_[i + 1].file}, second};
  }
  std::vector<const Place*> by_file;
  for (const Place& place : places_) {
    if (place.existing) by_file.push_back(&place);
  }
  const auto identity = [](const Place* place) { return std::tie(place->existing->volume, place->existing->file); };
  std::sort(by_file.begin(), by_file.end(), [&](const Place* a, const Place* b) {
    return std::tie(a->existing->volume, a->existing->file, a->file) < std::tie(b->existing->volume, b->existing->file, b->file);
  });
  for (std::size_t i = 0; i + 1 < by_file.size(); ++i) {
    if (identity(by_file[i]) != identity(by_file[i + 1])) continue;
    return std::tuple{std::size_t{by_file[i]->file}, std::size_t{by_file[i + 1]->file},
                      *destination_of(by_file[i + 1]->file)};
  }
  return std::nullopt;
}

std::optional<std::size_t> Destinations::writer_of(const Location& location, std::size_t reader) const {
  const Place wanted = Place::of(location, {}, 0);
  auto at = std::lower_bound(places_.begin(), places_.end(), wanted,
                             [](const Place& a, const Place& b) { return a.key() < b.key(); });
  for (; at != places_.end() && at->key() == wanted.key(); ++at) {
    if (at->file == reader) continue;
    const auto destination = locate(*destination_of(at->file));
    if (destination && destination->same_place(location)) return at->file;
  }
  return std::nullopt;
}

ConversionBatch::ConversionBatch(std::span<const std::string_view> sources, const Job& job, ByteSink& output,
                                 MessageSink& errors)
    : sources_(sources), job_(job), output_(output), errors_(errors) {}

// Each file after every file that reads what it writes: a file's depth is
// the length of the chain of writers behind its source (0 where no file of
// the run writes it), and deeper files go first. A chain that comes round
// to itself is cut where it does.
std::vector<std::uint32_t> ConversionBatch::order(const Destinations& destinations) const {
  const std::size_t count = sources_.size();
  constexpr std::uint32_t kNoWriter = UINT32_MAX;
  std::vector<std::uint32_t> writer(count, kNoWriter);
  // A source is a file that exists: where no destination does, none is a
  // source, and none need be looked for.
  for (std::size_t file = 0; file < count && destinations.any_exists(); ++file) {
    // Where the source leads, links followed, as it is opened.
    if (const std::optional<Location> source = locate(std::string(sources_[file])); source && source->file) {
      if (const auto found = destinations.writer_of(*source, file)) writer[file] = static_cast<std::uint32_t>(*found);
    }
  }
  constexpr std::uint32_t kUnknown = UINT32_MAX;
  std::vector<std::uint32_t> depth(count, kUnknown);
  std::vector<std::uint32_t> chain;
  for (std::size_t file = 0; file < count; ++file) {
    chain.clear();
    std::uint32_t at = static_cast<std::uint32_t>(file);
    // Up the chain to a file whose depth is known or has no writer.
    while (depth[at] == kUnknown && writer[at] != kNoWriter && chain.size() <= count) {
      chain.push_back(at);
      at = writer[at];
      if (std::find(chain.begin(), chain.end(), at) != chain.end()) break;
    }
    std::uint32_t below = depth[at] == kUnknown ? 0 : depth[at];
    if (depth[at] == kUnknown) depth[at] = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (*it == at) continue;
      depth[*it] = ++below;
    }
  }
  std::vector<std::uint32_t> files(count);
  for (std::size_t file = 0; file < count; ++file) files[file] = static_cast<std::uint32_t>(file);
  std::stable_sort(files.begin(), files.end(), [&](std::uint32_t a, std::uint32_t b) { return depth[a] > depth[b]; });
  return files;
}

int ConversionBatch::run() {
  statuses_.assign(sources_.size(), kSuccess);
  {
    const Destinations destinations(sources_.size(), [&](std::size_t file) -> std::optional<std::string> {
      const std::optional<Plan> plan = plan_of(file);
      if (!plan) return std::nullopt;
      return plan->destination;
    });
    if (const auto shared = destinations.shared()) {
      const auto& [first, second, name] = *shared;
      PrintedMessages(output_).add(MessageId::SameDestination, {sources_[first], sources_[second], name});
      return kMisused;
    }
    for (const std::uint32_t file : order(destinations)) {
      convert(file);
      if (batch_.full()) settle();
    }
  }
  settle();
  // The status of the first file that failed in the order given, whatever
  // order they were converted in.
  RunStatus status;
  for (const int file_status : statuses_) status.add(file_status);
  return status.value();
}

class ConversionBatch::LastReport final : public ConversionLines {
 public:
  explicit LastReport(ConversionBatch& batch) : batch_(batch) {}

 private:
  void line(std::string text) override { batch_.tell_last(std::move(text)); }
  ConversionBatch& batch_;
};

void ConversionBatch::convert(std::size_t file) {
  const std::optional<Plan> plan = plan_of(file);
  if (!plan) {
    errors_.add(MessageId::NoExtension, {sources_[file]});
    statuses_[file] = kMisused;
    return;
  }
  reports_.emplace_back().file = file;
  LastReport told(*this);
  told.send_errors_to(&errors_);
  Prepared prepared;
  try {
    prepared = job_.prepare(*plan, SourceFile::open(plan->source), told);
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
    report.status = tell_committed(*plan, prepared.no_setting, prepared.binary_form, added, told);
    return;
  }
  report.waiting = true;
  report.no_setting = prepared.no_setting;
  report.binary_form = prepared.binary_form;
}

// Each line names its file, so that it reads alone wherever it stands.
void ConversionBatch::tell_last(std::string line) {
  Report& report = reports_.back();
  std::string named;
  append_escaped(named, sources_[report.file]);
  named.append(": ").append(line);
  report.held += named;
  held_output_ += named.size();
  if (held_output_ > kMostHeldOutput) print_held();
}

void ConversionBatch::print_held() {
  std::vector<Report*> in_order;
  for (Report& report : reports_) in_order.push_back(&report);
  std::stable_sort(in_order.begin(), in_order.end(), [](const Report* a, const Report* b) { return a->file < b->file; });
  for (Report* report : in_order) {
    output_.write(report->held);
    report->held.clear();
  }
  held_output_ = 0;
}

void ConversionBatch::settle() {
  const std::vector<Committed> results = batch_.finish();
  std::size_t next_result = 0;
  for (Report& report : reports_) {
    if (report.waiting) {
      StringSink commit_messages;
      PrintedMessages told(commit_messages);
      report.status = tell_committed(*plan_of(report.file), report.no_setting, report.binary_form, results[next_result++], told);
      std::string_view lines = commit_messages.data();
      for (std::size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1)) {
        append_escaped(report.held, sources_[report.file]);
        report.held.append(": ").append(lines.substr(0, end + 1));
      }
    }
    statuses_[report.file] = report.status;
  }
  print_held();
  reports_.clear();
}

}  // namespace sysconv
