// One run: the command line, the conversions or checks it asks for, their messages and the exit status.
#include "driver/conversion.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>
#include <string_view>

#include "config/container.hpp"
#include "config/messages.hpp"
#include "driver/command_line.hpp"
#include "driver/files.hpp"
#include "textform/ascii.hpp"
#include "textform/check.hpp"
#include "textform/reader.hpp"
#include "textform/writer.hpp"

namespace sysconv {
namespace {

// The file's first bytes, as many as the container reader can use.
std::optional<std::string> read_container_start(SourceFile& source) {
  std::string bytes(kContainerSize, '\0');
  std::size_t held = 0;
  while (held < bytes.size()) {
    const auto got = source.read(std::span<char>(bytes).subspan(held));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    held += *got;
  }
  bytes.resize(held);
  return bytes;
}

// Whether a file's first bytes hold settings of a text form: a file meant
// to be compiled under a name that has it decompiled, such as SYSTEM.INI.txt
// (Windows hides the extension Notepad adds) or SYSTEM.INI.BAK.
bool holds_a_text_form(std::string_view start) {
  Record scratch;
  StringSink ignored;
  return read_text_form(start, scratch, ignored) == ReadOutcome::Complete;
}



// A SYSTEM.DAT's record, or the status of a file that cannot be read as
// one, its messages told: the same for a conversion and a check.
int read_binary_source(SourceFile& source, const Plan& plan, Record& record, ByteSink& output) {
  const auto start = read_container_start(source);
  if (!start || !source.read_as_opened()) {
    message::emit(output, message::kSourceRead, {plan.source});
    return kSourceFailed;
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(start->data()), start->size());
  if (read_container(bytes, source.length(), record, output) == ContainerVerdict::Rejected) {
    if (holds_a_text_form(*start)) message::emit(output, message::kHintTextForm, {plan.source});
    return kSourceFailed;
  }
  return kSuccess;
}

// A conversion up to its last step: the content to put in place, or the
// status it failed with, its messages told.
struct Prepared {
  int status = kSuccess;
  std::unique_ptr<AtomicOutput> destination;
  std::optional<FileIdentity> replaced;  // what the destination led to
  std::string content;
  bool no_setting = false;
};

Prepared prepare(const Plan& plan, ByteSink& output) {
  Prepared prepared;
  const auto fail = [&](int status) {
    prepared.status = status;
    prepared.destination.reset();
    return std::move(prepared);
  };
  const auto source = SourceFile::open(plan.source);
  if (!source) {
    message::emit(output, message::kSourceOpen, {plan.source});
    return fail(kSourceFailed);
  }
  prepared.destination = AtomicOutput::prepare(plan.destination);
  prepared.replaced = prepared.destination ? prepared.destination->replaces() : identity_of(plan.destination);
  // Writing the destination first would destroy a source that is the same
  // file, whatever name leads to it.
  if (prepared.replaced == source->identity()) {
    message::emit(output, message::kSameFile, {plan.source});
    if (plan.direction == Direction::BinaryToText) {
      const auto start = read_container_start(*source);
      if (start && holds_a_text_form(*start)) message::emit(output, message::kHintRenameFirst, {plan.source});
    }
    return fail(kDestinationFailed);
  }
  if (!prepared.destination) {
    message::emit(output, message::kDestinationOpen, {plan.destination});
    return fail(kDestinationFailed);
  }

  Record record;
  if (plan.direction == Direction::TextToBinary) {
    const ReadOutcome outcome = read_text_form(*source, record, output);
    if (outcome == ReadOutcome::SourceError || !source->read_as_opened()) {
      message::emit(output, message::kSourceRead, {plan.source});
      return fail(kSourceFailed);
    }
    prepared.no_setting = outcome == ReadOutcome::NoSetting;
    StringSink file;
    write_container(file, record);
    prepared.content = file.take();
  } else {
    if (const int status = read_binary_source(*source, plan, record, output); status != kSuccess) return fail(status);
    prepared.content = platform_text(text_form_of(record, output));
  }
  return prepared;
}

// The message and status of a conversion's last step.
int finish(const Plan& plan, bool no_setting, Commit committed, ByteSink& output) {
  switch (committed) {
    case Commit::Done:
      if (no_setting) message::emit(output, message::kNoSetting, {plan.source, plan.destination});
      return kSuccess;
    case Commit::NotCreated:
      message::emit(output, message::kDestinationOpen, {plan.destination});
      return kDestinationFailed;
    case Commit::NotWritten: break;
  }
  message::emit(output, message::kDestinationWrite, {plan.destination});
  return kDestinationFailed;
}

int convert_one(const Plan& plan, ByteSink& output) {
  Prepared prepared = prepare(plan, output);
  if (prepared.status != kSuccess) return prepared.status;
  return finish(plan, prepared.no_setting, prepared.destination->commit(prepared.content), output);
}

// A file name as the file system compares it.
std::string name_key(std::string_view name) {
  std::string key(name);
#ifdef _WIN32
  for (char& c : key) c = fold(c);  // Windows file names ignore letter case
#endif
  return key;
}

// Several files, each as if it were given alone. Each file's messages follow
// a line naming it; the new files are made durable together, a batch at a
// time, before any is reported converted.
int convert_several(const std::vector<std::string>& sources, ByteSink& output, ByteSink& errors) {
  std::vector<std::optional<Plan>> plans;
  for (const std::string& source : sources) plans.push_back(plan_conversion(source));
  std::map<std::string, std::size_t> writers;  // of each destination, the first file
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (!plans[i]) continue;
    const auto [first, is_new] = writers.emplace(name_key(plans[i]->destination), i);
    if (!is_new) {
      message::emit(output, message::kSameDestination, {sources[first->second], sources[i], plans[i]->destination});
      return kDestinationFailed;
    }
  }

  struct Done {
    std::size_t file;  // its place among the sources
    StringSink messages;
    int status = kSuccess;
  };
  // A file whose new content waits in the batch, no longer held here.
  struct Waiting {
    std::size_t done;  // its place in `done`
    bool no_setting;
  };
  int status = kSuccess;
  std::vector<Done> done;
  std::vector<Waiting> waiting;
  std::size_t batch_start = 0;  // the first source of the batch
  std::vector<FileIdentity> waiting_files;  // the batch's destinations that exist
  OutputBatch batch;
  const auto settle = [&](std::size_t next) {
    const std::vector<Commit> results = batch.finish();
    for (std::size_t k = 0; k < results.size(); ++k) {
      Done& file = done[waiting[k].done];
      file.status = finish(*plans[file.file], waiting[k].no_setting, results[k], file.messages);
    }
    waiting.clear();
    waiting_files.clear();
    for (Done& file : done) {
      if (status == kSuccess) status = file.status;
      if (file.messages.data().empty()) continue;
      message::emit(output, "%s:\n", {sources[file.file]});
      output.write(file.messages.data());
    }
    done.clear();
    batch_start = next;
  };
  // A file that an earlier one of the batch writes is read as that one left
  // it, as it would be in a run of its own after it.
  const auto written_before = [&](std::size_t i) {
    const Plan& plan = *plans[i];
    const auto writer = writers.find(name_key(plan.source));
    if (writer != writers.end() && writer->second >= batch_start && writer->second < i) return true;
    if (waiting_files.empty()) return false;
    const auto source = identity_of(plan.source);
    return source && std::find(waiting_files.begin(), waiting_files.end(), *source) != waiting_files.end();
  };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (plans[i] && written_before(i)) settle(i);
    Done& file = done.emplace_back();
    file.file = i;
    if (!plans[i]) {
      message::emit(errors, message::kNoExtension, {sources[i]});
      file.status = kDestinationFailed;
    } else {
      Prepared prepared = prepare(*plans[i], file.messages);
      file.status = prepared.status;
      if (prepared.status == kSuccess) {
        const Commit added = batch.add(std::move(prepared.destination), prepared.content);
        if (added == Commit::Done) {
          waiting.push_back({done.size() - 1, prepared.no_setting});
          if (prepared.replaced) waiting_files.push_back(*prepared.replaced);
        } else {
          file.status = finish(*plans[i], prepared.no_setting, added, file.messages);
        }
      }
    }
    if (batch.full() || i + 1 == sources.size()) settle(i + 1);
  }
  return status;
}

// FILE:LINE: finding, or FILE: finding for the file as a whole.
void report(ByteSink& output, std::string_view file, const Finding& finding) {
  if (finding.line == 0) {
    message::emit(output, "%s: %s\n", {file, message::Escaped{finding.message}});
  } else {
    message::emit(output, "%s:%d: %s\n", {file, finding.line, message::Escaped{finding.message}});
  }
}

// The messages a failed read prints, as findings of the file.
class FileLines final : public ByteSink {
 public:
  FileLines(ByteSink& output, std::string_view file) : output_(output), file_(file) {}
  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::size_t end = std::min(bytes.find('\n'), bytes.size());
      report(output_, file_, Finding{0, nullptr, std::string(bytes.substr(0, end))});
      bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
  }

 private:
  ByteSink& output_;
  std::string_view file_;
};

// 0 when nothing was found, 1 when something was, or the status a
// conversion of the file fails with before it could be read.
int check_one(const std::string& name, ByteSink& output, ByteSink& errors) {
  const std::optional<Plan> plan = plan_conversion(name);
  if (!plan) {
    message::emit(errors, message::kNoExtension, {name});
    return kDestinationFailed;
  }
  FileLines lines(output, name);
  const auto source = SourceFile::open(plan->source);
  if (!source) {
    message::emit(lines, message::kSourceOpen, {plan->source});
    return kSourceFailed;
  }
  std::vector<Finding> findings;
  if (plan->direction == Direction::TextToBinary) {
    auto found = check_text_form(*source);
    if (!found || !source->read_as_opened()) {
      message::emit(lines, message::kSourceRead, {plan->source});
      return kSourceFailed;
    }
    findings = std::move(*found);
  } else {
    Record record;
    if (const int status = read_binary_source(*source, *plan, record, lines); status != kSuccess) return status;
    findings = check_record(record);
  }
  for (const Finding& finding : findings) report(output, name, finding);
  return findings.empty() ? 0 : 1;
}

constexpr std::string_view kUsage =
    "Usage: sysconv [FILE.INI | FILE]...\n"
    "       sysconv -o NAME FILE\n"
    "       sysconv --check [FILE]...\n"
    "Converts a hearing-test terminal's settings between the text form and SYSTEM.DAT.\n"
    "\n"
    "  sysconv              compiles SYSTEM.INI into SYSTEM.DAT\n"
    "  sysconv NAME.INI     compiles NAME.INI into NAME.DAT in this directory\n"
    "  sysconv FILE         decompiles FILE (any other extension) into SYSTEM.INI.decompiled\n"
    "  sysconv A B ...      converts each file as if it were given alone\n"
    "\n"
    "Options:\n"
    "  -o, --output NAME    write the one file's result to NAME\n"
    "  --check              write nothing; print every problem as FILE:LINE: message\n"
    "  -h, --help, /?       print this help\n"
    "  --version            print the version\n"
    "  --                   end the options: the arguments after it are files\n"
    "\n"
    "Exit status: 0 converted (or, with --check, nothing found); 1 --check found\n"
    "something; -1 (255) a source missing, unreadable or not a SYSTEM.DAT; -2 (254)\n"
    "a bad command line or a destination that cannot be written.\n"
    "The manual: man sysconv; every key: docs/settings.md.\n";

}  // namespace

int run_command_line(std::span<const std::string> arguments, ByteSink& output, ByteSink& errors) {
  const auto parsed = parse_command_line(arguments);
  if (const auto* misuse = std::get_if<Misuse>(&parsed)) {
    errors.write(misuse->message + "\n");
    return kDestinationFailed;
  }
  const Request& request = std::get<Request>(parsed);
  switch (request.action) {
    case Action::Help: output.write(kUsage); return kSuccess;
    case Action::Version: output.write("sysconv " SYSCONV_VERSION "\n"); return kSuccess;
    case Action::Check: {
      int status = kSuccess;
      for (const std::string& file : sources_of(request)) {
        const int checked = check_one(file, output, errors);
        if (status == kSuccess || (status == 1 && checked < 0)) status = checked;
      }
      return status;
    }
    case Action::Convert: break;
  }
  const std::vector<std::string> sources = sources_of(request);
  if (sources.size() > 1) return convert_several(sources, output, errors);
  const std::optional<Plan> plan = plan_conversion(sources.front(), request.output);
  if (!plan) {
    message::emit(errors, message::kNoExtension, {sources.front()});
    return kDestinationFailed;
  }
  return convert_one(*plan, output);
}

}  // namespace sysconv
