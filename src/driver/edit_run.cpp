// --set: every file changed, or none. The run is a plan, carried out only
// once every file of it holds: each argument checked, then every file
// opened and locked (all of them, or none while another holds one), then
// each read, edited and written to its new file, and only then is the
// first one put in place. A dry run (-n) makes the same plan and tells
// what it would change instead.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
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
#include "text/writer.hpp"

namespace sysconv {
namespace {

// An edit's messages, where a read that failed because the file changed
// while it was read is told as that.
class EditMessages final : public MessageSink {
 public:
  EditMessages(MessageSink& to, const SourceFile& file) : to_(to), file_(file) {}
  using MessageSink::add;
  void add(Message message) override {
    // What another program did is told as that, never as a read or a plan
    // of this run's that failed.
    const bool failed = message.id == MessageId::SourceRead || message.id == MessageId::EditNotReadBack;
    if (failed && !file_.still_named()) {
      message = Message{MessageId::ReplacedMeanwhile, 0, {message.args[0]}};
    } else if (failed && !file_.unchanged_since_opened()) {
      message = Message{MessageId::ChangedMeanwhile, 0, {message.args[0]}};
    }
    to_.add(std::move(message));
  }

 private:
  MessageSink& to_;
  const SourceFile& file_;
};

// How often an edit opens its file again, where another run put a new file
// in its place between its opening and its lock.
constexpr int kMostReopenings = 3;

// How long a run waits, in all, for files that another run or program
// holds, and the longest pause between two tries at them.
constexpr std::chrono::milliseconds kLockDeadline{2000};
constexpr std::chrono::milliseconds kLongestPause{100};

// What is said of one file, held until the plan is made, so that the files
// are told in the order given whatever order they were opened in: every
// line on standard error, as --check words it ("FILE:LINE: message"; a
// message that names its file itself, "sysconv: FILE: ...", as it is),
// and on standard output what was asked for, a dry run's differences; or
// with --json the file's object on standard output. What is said of a file
// once its object is ended (that putting it in place failed) is kept for
// the run's last object.
class FileReport final : public MessageSink, public FindingSink {
 public:
  FileReport(std::string_view file, bool json) : file_(file) {
    if (json) {
      json_.emplace(out_, file);
    } else {
      lines_.emplace(err_, file);
    }
  }
  FileReport(const FileReport&) = delete;
  FileReport& operator=(const FileReport&) = delete;

  using MessageSink::add;
  void add(Message message) override {
    if (ended_) {
      late_.push_back(format(message));
    } else if (json_) {
      json_->add(std::move(message));
    } else if (stream_of(message.id) == MessageStream::Errors) {
      PrintedMessages(err_).add(std::move(message));
    } else {
      lines_->add(std::move(message));
    }
  }
  void add(Finding finding) override {
    if (json_) {
      json_->add(std::move(finding));
    } else {
      lines_->add(std::move(finding));
    }
  }
  JsonFile* json() { return json_ && !ended_ ? &*json_ : nullptr; }
  // Ends the file's JSON object with its status.
  void end(int status) {
    if (!json_ || ended_) return;
    json_->end(status);
    ended_ = true;
  }
  StringSink& out() { return out_; }
  std::string_view file() const { return file_; }
  // What was said of the file after its object ended.
  const std::vector<std::string>& late() const { return late_; }
  // Its lines so far, on their streams; held no more.
  void print(ByteSink& output, ByteSink& errors) {
    output.write(out_.data());
    errors.write(err_.data());
    out_ = StringSink();
    err_ = StringSink();
  }
  std::size_t held() const { return out_.data().size() + err_.data().size(); }

 private:
  std::string_view file_;
  StringSink out_;
  StringSink err_;
  std::optional<CheckLines> lines_;
  std::optional<JsonFile> json_;
  bool ended_ = false;
  std::vector<std::string> late_;
};

// At most this many bytes of reports are held; more, and what is held is
// printed at once, so that memory stays the same whatever the files say.
constexpr std::size_t kMostHeld = std::size_t{256} * 1024;

struct Edited {
  int status = kSuccess;
  bool changes = false;  // would change (a dry run), or waits in the batch
};

// A file of the plan while the run holds it: the file read, and the output
// that holds its locks and replaces it.
struct HeldFile {
  std::unique_ptr<SourceFile> source;
  std::unique_ptr<AtomicOutput> output;
};

class EditRun {
 public:
  EditRun(const Request& request, std::span<const Assignment> assignments, std::span<const SelectedKey> left_out,
          const Streams& streams)
      : request_(request), assignments_(assignments), left_out_(left_out), streams_(streams),
        files_(sources_of(request)) {}

  int run();

 private:
  Plan plan_of(std::size_t file) const {
    const std::string_view name = files_[file];
    return Plan{*form_of(name), std::string(name), std::string(name), {}, true};
  }
  // What stands in the way of holding every file, with its status.
  enum class Hold : std::uint8_t { Held, Busy, Failed, TooMany, Shared };
  // `status`: where it Failed, with what.
  Hold hold_one(std::size_t file, HeldFile& held, FileReport& report, int& status);
  // Every file opened and locked, or the status that refuses the run.
  std::optional<int> hold_every_file(std::vector<Edited>& edited);
  void let_go_of_every_file() {
    held_files_.clear();
    held_files_.resize(files_.size());
  }
  Edited edit(std::size_t file, HeldFile held, FileReport& report);
  void write_new_files(std::vector<Edited>& edited);
  void hold(std::size_t file, std::unique_ptr<FileReport> report);
  void print_held();
  void print_summary(std::size_t changed, std::size_t refused, int status);
  FileReport& report_of(std::size_t file);

  const Request& request_;
  std::span<const Assignment> assignments_;
  std::span<const SelectedKey> left_out_;  // --ignore
  const Streams& streams_;
  std::span<const std::string_view> files_;
  std::vector<HeldFile> held_files_;  // by file, while the run holds them
  // Of the files held, by identity and by where their names lead.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> held_identities_;
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::string>, std::size_t> held_places_;
  OutputBatch batch_;
  bool failed_ = false;  // a file of the plan cannot be changed
  // By file, in the order given: what each has said, not printed yet.
  std::vector<std::unique_ptr<FileReport>> reports_;
  std::size_t held_ = 0;
  // A file planned, whose new file is to be written once every file is.
  struct Planned {
    std::size_t file;
    std::unique_ptr<AtomicOutput> output;
    Content::Maker maker;
  };
  std::vector<Planned> planned_;
  std::vector<std::size_t> waiting_;  // the files whose new files wait in the batch, in its order
};

FileReport& EditRun::report_of(std::size_t file) {
  if (!reports_[file]) reports_[file] = std::make_unique<FileReport>(files_[file], request_.json);
  return *reports_[file];
}

// Opens one file and takes its locks. A file that another run put in its
// place between the opening and the lock is opened again, a few times.
EditRun::Hold EditRun::hold_one(std::size_t file, HeldFile& held, FileReport& report, int& status) {
  const Plan plan = plan_of(file);
  errno = 0;
  held.source = SourceFile::open(plan.source);
  if (held.source == nullptr) {
    if (DescriptorReserve::ran_out()) return Hold::TooMany;
    report.add(MessageId::SourceOpen, {plan.source});
    status = kSourceFailed;
    return Hold::Failed;
  }
  // One file is one file, whatever its names: a second name of a file
  // held already would wait for its own lock.
  const FileIdentity identity = held.source->identity();
  const Location& place = held.source->location();
  const auto [same_file, new_file] = held_identities_.try_emplace({identity.volume, identity.file}, file);
  const auto [same_place, new_place] =
      held_places_.try_emplace({place.directory.volume, place.directory.file, place.compared_name}, file);
  if (!new_file || !new_place) {
    const std::size_t other = !new_file ? same_file->second : same_place->second;
    PrintedMessages(streams_.output).add(MessageId::SameDestination, {files_[other], files_[file], files_[file]});
    return Hold::Shared;
  }
  errno = 0;
  AtomicOutput::Ready ready = AtomicOutput::prepare_in_place(*held.source);
  for (int again = 0; ready.refusal == OutputRefusal::Replaced && again < kMostReopenings; ++again) {
    held.source = held.source->reopen();
    if (held.source == nullptr) break;
    errno = 0;
    ready = AtomicOutput::prepare_in_place(*held.source);
  }
  if (ready.output) {
    held.output = std::move(ready.output);
    return Hold::Held;
  }
  if (DescriptorReserve::ran_out()) return Hold::TooMany;
  if (ready.refusal == OutputRefusal::Busy) return Hold::Busy;
  status = status_of(plan, ready.refusal, report);
  return Hold::Failed;
}

// All locks or none: where another run or program holds any file, every
// file this run holds is let go, and after a random pause the run tries
// again, within one deadline for the whole run. So two runs never wait for
// each other in a circle, whatever order they name their files in. A file
// that cannot be changed for another reason ends the trying: the run will
// change nothing anyway.
std::optional<int> EditRun::hold_every_file(std::vector<Edited>& edited) {
  const auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
  std::minstd_rand pauses(std::random_device{}());
  std::vector<std::size_t> busy;
  std::vector<std::size_t> failed;
  for (int attempt = 0;; ++attempt) {
    busy.clear();
    failed.clear();
    held_identities_.clear();
    held_places_.clear();
    let_go_of_every_file();
    {
      const DescriptorReserve reserve;
      for (std::size_t file = 0; file < files_.size(); ++file) {
        switch (hold_one(file, held_files_[file], report_of(file), edited[file].status)) {
          case Hold::Held: break;
          case Hold::Busy: busy.push_back(file); break;
          case Hold::Failed: failed.push_back(file); break;
          case Hold::TooMany:
            // As many as are held now fit, with what the rest of the run
            // needs kept free beside them.
            held_files_.clear();
            PrintedMessages(streams_.errors).add(MessageId::SetTooManyFiles, {file, files_.size()});
            return kMisused;
          case Hold::Shared: held_files_.clear(); return kMisused;
        }
      }
    }
    if (busy.empty() || !failed.empty() || std::chrono::steady_clock::now() >= deadline) break;
    let_go_of_every_file();
    const std::int64_t longest = std::min<std::int64_t>(kLongestPause.count(), std::int64_t{5} << std::min(attempt, 5));
    const auto pause = std::chrono::milliseconds(1 + static_cast<std::int64_t>(pauses() % static_cast<unsigned>(longest)));
    const auto left = deadline - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, left));
  }
  for (const std::size_t file : failed) held_files_[file] = {};
  for (const std::size_t file : busy) {
    held_files_[file] = {};
    status_of(plan_of(file), OutputRefusal::Busy, report_of(file));
    edited[file].status = kSourceFailed;
  }
  return std::nullopt;
}

// One file of the plan, its locks held: read, checked and edited; its new
// file written into the batch while every file so far can be changed.
Edited EditRun::edit(std::size_t file, HeldFile held, FileReport& report) {
  const Plan plan = plan_of(file);
  std::unique_ptr<SourceFile> source = std::move(held.source);
  if (JsonFile* json = report.json()) json->form(plan.source_form);
  EditMessages messages(report, *source);
  // What --check finds in the file as it is, beyond what the edit's own
  // reading says; and the record as it is, for the differences.
  Record before;
  {
    IgnoredMessages said_by_the_edit;
    const ReadStatus read =
        read_document(plan.source_form, *source, plan.source, before, said_by_the_edit, &report,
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
  std::vector<RowDifference> rows = edit->changes();
  leave_out(rows, left_out_);
  if (JsonFile* json = report.json()) json->member("differences", json_differences(rows, before, edit->result()));
  if (request_.dry_run) {
    if (!report.json()) write_differences(report.out(), plan.source, before, plan.source, edit->result(), rows);
    return {rows.empty() ? kSuccess : kFound, !rows.empty()};
  }
  // Once a file cannot be changed, no file is: the others are only read,
  // to tell what stands in the way of each.
  if (failed_) return {kSuccess};
  // A run of many files makes its new files only once every file is
  // planned; holding every plan till then would cost memory with each
  // file (a SYSTEM.DAT's is 3 KiB), so each is planned again from its
  // file, still locked, as its new file is made. One file keeps its plan.
  if (files_.size() > 1) edit.reset();
  Content::Maker maker = [name = plan.source, form = plan.source_form, assignments = assignments_, edit,
                          opened = std::shared_ptr<SourceFile>(std::move(source)), &report](ByteSink& sink) mutable {
    if (!opened) {  // made once only
      report.add(MessageId::SourceRead, {name});
      return false;
    }
    EditMessages said(report, *opened);
    if (!edit) {
      // Said once already, as the file was planned.
      IgnoredMessages again;
      edit = opened->rewind()
                 ? std::make_shared<const DocumentEdit>(
                       DocumentEdit::plan(form, *opened, name, assignments, kPlatformLineEnds, again))
                 : nullptr;
    }
    // A plan that differs now is of a file changed meanwhile, which the
    // write tells as it tells a file it cannot read to the end.
    const bool written = edit != nullptr && edit->write(*opened, name, sink, said);
    if (edit == nullptr) said.add(MessageId::SourceRead, {name});
    edit.reset();
    // Closed before the new file is renamed over it: Windows renames over
    // no file that is still open. The output holds the file's lock.
    opened.reset();
    return written;
  };
  planned_.push_back({file, std::move(held.output), std::move(maker)});
  return {kSuccess, true};
}

// Once every file is planned and none is refused, each new file is
// written: a run refused for any file makes no file at all, and touches no
// folder. One file alone is written, synced, compared and renamed in one
// step at the end, as a conversion is.
void EditRun::write_new_files(std::vector<Edited>& edited) {
  if (files_.size() == 1) return;
  for (Planned& planned : planned_) {
    const Committed added = batch_.add(std::move(planned.output), Content(planned.maker));
    if (added.result == Commit::Done) {
      waiting_.push_back(planned.file);
      continue;
    }
    edited[planned.file].status = tell_committed(plan_of(planned.file), false, false, added, *reports_[planned.file]);
    failed_ = true;
    batch_.abandon();
    waiting_.clear();
    return;
  }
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
  if (!named) return kMisused;
  if (files_.size() > OutputBatch::kMostTogether) {
    PrintedMessages(streams_.errors).add(MessageId::SetTooManyFiles, {OutputBatch::kMostTogether, files_.size()});
    return kMisused;
  }
  allow_most_open_files();
  reports_.resize(files_.size());
  std::vector<Edited> edited(files_.size());
  if (const std::optional<int> refused = hold_every_file(edited)) return *refused;
  failed_ = std::any_of(edited.begin(), edited.end(), [](const Edited& e) { return e.status < 0; });

  for (std::size_t file = 0; file < files_.size(); ++file) {
    std::unique_ptr<FileReport> report = std::move(reports_[file]);
    if (held_files_[file].source) edited[file] = edit(file, std::move(held_files_[file]), *report);
    // Its object is whole now, so that printing what is held never splits
    // one; what putting it in place says later goes to the run's last
    // object.
    report->end(edited[file].status);
    if (edited[file].status < 0 && !failed_) {
      // Nothing is put in place: no new file is made, and the locks go.
      failed_ = true;
      planned_.clear();
    }
    hold(file, std::move(report));
  }
  held_files_.clear();  // every lock the plan does not hold is let go
  if (!failed_ && !request_.dry_run) write_new_files(edited);
  if (failed_) planned_.clear();

  RunStatus status;
  std::size_t failures = 0;
  std::size_t changing = 0;
  std::size_t changed = 0;
  HeldSignals signals;
  if (files_.size() == 1 && !planned_.empty()) {
    const Committed committed = planned_.front().output->commit(Content(planned_.front().maker));
    edited[0].status = tell_committed(plan_of(0), false, false, committed, *reports_[0]);
    changing = 1;
    changed = committed.result == Commit::Done || committed.result == Commit::NotDurable ? 1 : 0;
  }
  if (!failed_ && !request_.dry_run && files_.size() > 1) {
    const std::vector<Committed> results = batch_.finish_together(signals);
    for (std::size_t i = 0; i < results.size(); ++i) {
      const std::size_t file = waiting_[i];
      ++changing;
      if (results[i].result == Commit::Withheld) continue;
      const int put = tell_committed(plan_of(file), false, false, results[i], *reports_[file]);
      // A file in place whose sync failed is changed all the same.
      if (put == kSuccess || results[i].result == Commit::NotDurable) ++changed;
      edited[file].status = put;
    }
  }
  for (std::size_t file = 0; file < files_.size(); ++file) {
    status.add(edited[file].status);
    failures += edited[file].status < 0 ? 1 : 0;
  }
  const bool partly = changed > 0 && changed < changing;
  // A signal that came during the renames ends the run now, unless the
  // renames were partly made: then the line that says so goes first.
  if (!partly) signals.release();
  print_held();
  if (request_.json) {
    std::size_t would_change = 0;
    for (const Edited& file : edited) would_change += request_.dry_run && file.changes ? 1 : 0;
    print_summary(request_.dry_run ? would_change : changed, failures, status.value());
  }
  if (changed > 0 && !streams_.data.all_written()) {
    // What was said on standard output is lost: the last line says what is
    // known of the files.
    PrintedMessages told(streams_.errors);
    told.add(MessageId::StandardOutputWrite);
    if (partly) {
      told.add(MessageId::SetPartlyChanged, {changed, changing});
    } else {
      told.add(MessageId::SetChangedUntold, {changed, files_.size()});
    }
    return kDestinationFailed;
  }
  // With --json the last object says it all.
  if (request_.json || files_.size() < 2 || failures == 0) return status.value();
  // Where every file changed, its own line says what is not known of it.
  if (changed == changing && changed > 0) return status.value();
  if (changed > 0) {
    PrintedMessages(streams_.errors).add(MessageId::SetPartlyChanged, {changed, changing});
  } else if (!request_.dry_run) {
    PrintedMessages(streams_.errors).add(MessageId::SetNothingChanged, {failures, files_.size()});
  }
  return status.value();
}

// The run's last JSON object: how many files it was given, how many it
// changed (a dry run: would change), how many cannot be changed as asked,
// what was said of files once their objects had ended, and the status.
void EditRun::print_summary(std::size_t changed, std::size_t refused, int status) {
  std::string text = "{\"files\":";
  append_decimal(text, static_cast<long long>(files_.size()));
  text.append(request_.dry_run ? ",\"would_change\":" : ",\"changed\":");
  append_decimal(text, static_cast<long long>(changed));
  text.append(",\"refused\":");
  append_decimal(text, static_cast<long long>(refused));
  bool any_late = false;
  for (const auto& report : reports_) {
    for (const std::string& message : report->late()) {
      text.append(any_late ? "," : ",\"failed\":[");
      any_late = true;
      text.append("{\"file\":");
      append_json_string(text, report->file());
      text.append(",\"message\":");
      append_json_string(text, message);
      text.push_back('}');
    }
  }
  if (any_late) text.push_back(']');
  text.append(",\"status\":");
  append_decimal(text, status);
  text.append("}\n");
  streams_.output.write(text);
}

}  // namespace

int set_settings(const Request& request, const Streams& streams) {
  // Every assignment is checked before any file is touched.
  const auto assignments = read_assignments(request.assignments);
  if (const auto* refused = std::get_if<std::vector<Message>>(&assignments)) {
    PrintedMessages told(streams.errors);
    for (const Message& message : *refused) told.add(message);
    return kMisused;
  }
  const auto ignoring = selected_keys(request.ignored, streams);
  if (!ignoring) return kMisused;
  const auto& assigned = std::get<std::vector<Assignment>>(assignments);
  // A dry run shows every change the real run would make: it leaves out
  // no setting that the assignments change.
  for (const Assignment& assignment : assigned) {
    const SettingRow& row = assignment.target;
    if (!selects(*ignoring, *row.setting, row.row)) continue;
    PrintedMessages(streams.errors)
        .add(MessageId::SetIgnoresAssigned, {key_of(*row.setting, row.row), assignment.key + "=" + assignment.value});
    return kMisused;
  }
  EditRun run(request, assigned, *ignoring, streams);
  return run.run();
}

}  // namespace sysconv
