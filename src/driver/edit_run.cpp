// --set: every file changed, or none. The run is a plan, carried out only
// once every file of it holds: each argument checked, then each file
// locked, read, edited and written to its new file, and only then is the
// first one put in place. A dry run (-n) makes the same plan and tells
// what it would change instead.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "document/assignment.hpp"
#include "document/differences.hpp"
#include "document/document.hpp"
#include "document/edit.hpp"
#include "document/key_selection.hpp"
#include "driver/conversion.hpp"
#include "driver/files.hpp"
#include "driver/fleet_commands.hpp"
#include "driver/json.hpp"
#include "driver/printed_messages.hpp"

namespace sysconv {
namespace {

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

// What is said of one file, held until the plan is made, so that the files
// are told in the order given whatever order they were locked in: its
// report on standard output (lines that begin with its name where the run
// has several files), and its findings and refusals on standard error. A
// dry run, whose standard output carries the differences, tells all of it
// on standard error as --check words it, or in the file's JSON object.
class FileReport final : public ConversionLines {
 public:
  enum Shape : std::uint8_t { Report, DryRun, Json };
  FileReport(std::string_view file, bool named, Shape shape) : file_(file), named_(named) {
    errors_told_.emplace(err_);
    send_errors_to(&*errors_told_);
    if (shape == Json) json_.emplace(out_, file);
    if (shape == DryRun) report_lines_.emplace(err_, file);
    if (shape != Json) finding_lines_.emplace(err_, file);
  }
  FileReport(const FileReport&) = delete;
  FileReport& operator=(const FileReport&) = delete;

  using ConversionLines::add;
  void add(Message message) override {
    if (json_) {
      json_->add(std::move(message));
    } else if (report_lines_ && stream_of(message.id) == MessageStream::Report) {
      report_lines_->add(std::move(message));
    } else {
      ConversionLines::add(std::move(message));
    }
  }
  // What the check finds beyond the edit's own messages: as --check words it.
  FindingSink& findings() {
    if (json_) return *json_;
    return *finding_lines_;
  }
  JsonFile* json() { return json_ ? &*json_ : nullptr; }
  StringSink& out() { return out_; }
  // Its lines so far, on their streams; held no more.
  void print(ByteSink& output, ByteSink& errors) {
    output.write(out_.data());
    errors.write(err_.data());
    out_ = StringSink();
    err_ = StringSink();
  }
  std::size_t held() const { return out_.data().size() + err_.data().size(); }

 private:
  void line(std::string text) override {
    if (!named_) {
      out_.write(text);
      return;
    }
    std::string named;
    append_escaped(named, file_);
    named.append(": ").append(text);
    out_.write(named);
  }

  std::string_view file_;
  bool named_;
  StringSink out_;
  StringSink err_;
  std::optional<PrintedMessages> errors_told_;
  std::optional<CheckLines> report_lines_;   // a dry run's
  std::optional<CheckLines> finding_lines_;
  std::optional<JsonFile> json_;
};

// At most this many bytes of reports are held; more, and what is held is
// printed at once, so that memory stays the same whatever the files say.
constexpr std::size_t kMostHeld = std::size_t{256} * 1024;

struct Edited {
  int status = kSuccess;
  bool changes = false;  // would change (a dry run), or waits in the batch
};

class EditRun {
 public:
  EditRun(const Request& request, std::span<const Assignment> assignments, std::span<const SelectedKey> ignored,
          const Streams& streams)
      : request_(request), assignments_(assignments), ignored_(ignored), streams_(streams),
        files_(sources_of(request)) {}

  int run();

 private:
  Plan plan_of(std::size_t file) const {
    const std::string_view name = files_[file];
    return Plan{*form_of(name), std::string(name), std::string(name), {}, true};
  }
  std::vector<std::size_t> lock_order(std::size_t& directories) const;
  Edited edit(std::size_t file, FileReport& report);
  void hold(std::size_t file, std::unique_ptr<FileReport> report);
  void print_held();

  const Request& request_;
  std::span<const Assignment> assignments_;
  std::span<const SelectedKey> ignored_;
  const Streams& streams_;
  std::span<const std::string_view> files_;
  OutputBatch batch_;
  bool failed_ = false;  // a file of the plan cannot be changed
  // By file, in the order given: what each has said, not printed yet.
  std::vector<std::unique_ptr<FileReport>> reports_;
  std::size_t held_ = 0;
  std::vector<std::size_t> waiting_;  // the files whose new files wait in the batch, in its order
  std::unique_ptr<AtomicOutput> alone_;  // the output of a run of one file
  Content::Maker alone_maker_;
};

// The files in the order their locks are taken: by the files themselves,
// as every run takes them, so that two runs over the same files in other
// orders never wait for each other in a circle. Counts the directories
// they lie in.
std::vector<std::size_t> EditRun::lock_order(std::size_t& directories) const {
  std::vector<std::tuple<bool, FileIdentity, std::size_t>> found;
  std::vector<FileIdentity> folders;
  for (std::size_t file = 0; file < files_.size(); ++file) {
    const std::optional<Location> location = locate(std::string(files_[file]));
    if (location && location->file) {
      found.emplace_back(false, *location->file, file);
      folders.push_back(location->directory);
    } else {
      found.emplace_back(true, FileIdentity{0, 0}, file);  // it will not open: last
    }
  }
  const auto key = [](const auto& entry) {
    const auto& [missing, identity, file] = entry;
    return std::tuple{missing, identity.volume, identity.file, file};
  };
  std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  const auto folder_key = [](const FileIdentity& id) { return std::tuple{id.volume, id.file}; };
  std::sort(folders.begin(), folders.end(),
            [&](const FileIdentity& a, const FileIdentity& b) { return folder_key(a) < folder_key(b); });
  directories = static_cast<std::size_t>(std::unique(folders.begin(), folders.end()) - folders.begin());
  std::vector<std::size_t> order;
  for (const auto& [missing, identity, file] : found) order.push_back(file);
  return order;
}

// One file of the plan: locked, read, checked and edited; its new file
// written into the batch while every file so far can be changed.
Edited EditRun::edit(std::size_t file, FileReport& report) {
  const Plan plan = plan_of(file);
  std::unique_ptr<SourceFile> source = SourceFile::open(plan.source);
  if (source == nullptr) {
    report.add(MessageId::SourceOpen, {plan.source});
    return {kSourceFailed};
  }
  // Replaced in place, in the directory where its walk led, its lock held
  // until every file is: where another run put a new file there while
  // this one waited for the lock, that file is the one read.
  AtomicOutput::Ready ready = AtomicOutput::prepare_in_place(*source, true);
  for (int again = 0; ready.refusal == OutputRefusal::Replaced && again < kMostReopenings; ++again) {
    source = source->reopen();
    if (source == nullptr) break;
    ready = AtomicOutput::prepare_in_place(*source, true);
  }
  if (!ready.output) return {status_of(plan, ready.refusal, report)};
  if (JsonFile* json = report.json()) json->form(plan.source_form);
  EditMessages messages(report, *source);
  // What --check finds in the file as it is, beyond what the edit's own
  // reading says; and the record as it is, for the differences.
  Record before;
  {
    IgnoredMessages said_by_the_edit;
    const ReadStatus read =
        read_document(plan.source_form, *source, plan.source, before, said_by_the_edit, &report.findings(),
                      Findings::Unsaid);
    if (read == ReadStatus::Unreadable || !source->rewind()) {
      messages.add(MessageId::SourceRead, {plan.source});
      return {kSourceFailed};
    }
  }
  // Planned in passes over the file, and streamed into the new file from
  // another, never held whole. Each pass reads through the same handle, so
  // a file put in its place meanwhile is not mistaken for it.
  auto edit = std::make_shared<const DocumentEdit>(
      DocumentEdit::plan(plan.source_form, *source, plan.source, assignments_, kPlatformLineEnds, messages));
  switch (edit->status()) {
    case EditStatus::Unreadable:
    case EditStatus::Refused: return {kSourceFailed};
    case EditStatus::Unchanged: return {kSuccess};
    case EditStatus::Changes: break;
  }
  if (request_.dry_run) {
    std::vector<RowDifference> rows = edit->changes();
    std::erase_if(rows, [&](const RowDifference& row) { return selects(ignored_, *row.setting, row.row); });
    if (JsonFile* json = report.json()) {
      json->member("differences", json_differences(rows, before, edit->result()));
    } else {
      write_differences(report.out(), plan.source, before, plan.source, edit->result(), rows);
    }
    return {rows.empty() ? kSuccess : kFound, !rows.empty()};
  }
  // Once a file cannot be changed, no file is: the others are only read,
  // to tell what stands in the way of each.
  if (failed_) return {kSuccess};
  Content::Maker maker = [name = plan.source, edit, opened = std::shared_ptr<SourceFile>(std::move(source)),
                          &report](ByteSink& sink) mutable {
    if (!opened) {  // made once only
      report.add(MessageId::SourceRead, {name});
      return false;
    }
    EditMessages said(report, *opened);
    const bool written = edit->write(*opened, name, sink, said);
    // Closed before the new file is renamed over it: Windows renames over
    // no file that is still open. The output holds the file's lock.
    opened.reset();
    return written;
  };
  if (files_.size() == 1) {
    // One file alone is all or nothing as it is: it is written, synced,
    // compared and renamed in one step at the end, as a conversion is.
    alone_ = std::move(ready.output);
    alone_maker_ = std::move(maker);
    return {kSuccess, true};
  }
  const Committed added = batch_.add(std::move(ready.output), Content(maker));
  if (added.result != Commit::Done) return {finish(plan, false, false, added, report)};
  waiting_.push_back(file);
  return {kSuccess, true};
}

void EditRun::hold(std::size_t file, std::unique_ptr<FileReport> report) {
  held_ += report->held();
  reports_[file] = std::move(report);
  if (held_ > kMostHeld) print_held();
}

void EditRun::print_held() {
  for (auto& report : reports_) {
    if (report) report->print(streams_.output, streams_.errors);
  }
  held_ = 0;
}

int EditRun::run() {
  // Every name first: a file without a "." refuses the run before any
  // file is read.
  bool named = true;
  for (const std::string_view file : files_) {
    if (form_of(file)) continue;
    PrintedMessages(streams_.errors).add(MessageId::NoExtension, {file});
    named = false;
  }
  if (!named) return kDestinationFailed;
  const Destinations destinations(files_.size(),
                                  [&](std::size_t file) { return std::optional(plan_of(file).destination); });
  if (const auto shared = destinations.shared()) {
    const auto& [first, second, name] = *shared;
    PrintedMessages(streams_.output).add(MessageId::SameDestination, {files_[first], files_[second], name});
    return kDestinationFailed;
  }
  std::size_t directories = 0;
  const std::vector<std::size_t> order = lock_order(directories);
  if (!request_.dry_run) {
    allow_most_open_files();
    const std::size_t most = OutputBatch::most_together(directories);
    if (files_.size() > most) {
      PrintedMessages(streams_.errors).add(MessageId::SetTooManyFiles, {most, files_.size()});
      return kDestinationFailed;
    }
  }

  reports_.resize(files_.size());
  std::vector<Edited> edited(files_.size());
  for (const std::size_t file : order) {
    const FileReport::Shape shape = request_.json ? FileReport::Json
                                    : request_.dry_run ? FileReport::DryRun
                                                       : FileReport::Report;
    auto report = std::make_unique<FileReport>(files_[file], files_.size() > 1, shape);
    edited[file] = edit(file, *report);
    // A dry run's object is whole now, so that printing what is held never
    // splits one.
    if (JsonFile* json = report->json()) json->end(edited[file].status);
    if (edited[file].status < 0 && !failed_) {
      failed_ = true;
      // Nothing is put in place: the new files made so far go, and so do
      // their locks.
      batch_.abandon();
      waiting_.clear();
    }
    hold(file, std::move(report));
  }

  RunStatus status;
  std::size_t failures = 0;
  std::size_t changing = 0;
  std::size_t changed = 0;
  if (alone_) edited[0].status = finish(plan_of(0), false, false, alone_->commit(Content(alone_maker_)), *reports_[0]);
  if (!failed_ && !request_.dry_run) {
    const std::vector<Committed> results = batch_.finish_together();
    for (std::size_t i = 0; i < results.size(); ++i) {
      const std::size_t file = waiting_[i];
      ++changing;
      if (results[i].result == Commit::Withheld) continue;
      const int put = finish(plan_of(file), false, false, results[i], *reports_[file]);
      // A file in place whose sync failed is changed all the same.
      if (put == kSuccess || results[i].result == Commit::NotDurable) ++changed;
      edited[file].status = put;
    }
  }
  for (std::size_t file = 0; file < files_.size(); ++file) {
    status.add(edited[file].status);
    failures += edited[file].status < 0 ? 1 : 0;
  }
  print_held();
  if (files_.size() < 2 || failures == 0) return status.value();
  // Where every file changed, its own line says what is not known of it.
  if (changed == changing && changed > 0) return status.value();
  if (changed > 0) {
    PrintedMessages(streams_.errors).add(MessageId::SetPartlyChanged, {changed, changing});
  } else if (!request_.dry_run) {
    PrintedMessages(streams_.errors).add(MessageId::SetNothingChanged, {failures, files_.size()});
  }
  return status.value();
}

}  // namespace

int set_settings(const Request& request, const Streams& streams) {
  // Every assignment is checked before any file is touched.
  const auto assignments = read_assignments(request.assignments);
  if (const auto* refused = std::get_if<std::vector<Message>>(&assignments)) {
    PrintedMessages told(streams.errors);
    for (const Message& message : *refused) told.add(message);
    return kDestinationFailed;
  }
  auto ignoring = parse_key_selection(request.ignored);
  if (const auto* refused = std::get_if<Message>(&ignoring)) {
    PrintedMessages(streams.errors).add(*refused);
    return kDestinationFailed;
  }
  EditRun run(request, std::get<std::vector<Assignment>>(assignments), std::get<std::vector<SelectedKey>>(ignoring),
              streams);
  return run.run();
}

}  // namespace sysconv
