// --get, --diff and --set: each file read as a settings document, by the
// same rules as a conversion reads it.
#include "driver/fleet_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "driver/conversion.hpp"
#include "driver/files.hpp"
#include "driver/printed_messages.hpp"
#include "document/document.hpp"
#include "document/assignment.hpp"
#include "document/differences.hpp"
#include "document/key_selection.hpp"

namespace sysconv {
namespace {

// A file's settings as a conversion of it would read them; what is said
// about the file goes to standard error, each line naming the file, as a
// check names it. The status of a file that cannot be read.
std::variant<Record, int> read_settings(std::string_view name, const Streams& streams) {
  CheckLines said(streams.errors, name);
  const std::optional<Form> form = form_of(name);
  if (!form) {
    PrintedMessages(streams.errors).add(MessageId::NoExtension, {name});
    return kDestinationFailed;
  }
  const std::unique_ptr<SourceFile> source = SourceFile::open(std::string(name));
  if (!source) {
    said.add(MessageId::SourceOpen, {name});
    return kSourceFailed;
  }
  Record record;
  StartKeepingSource keeper(*source);
  switch (read_document(*form, keeper, name, record, said)) {
    case ReadStatus::Unreadable:
    case ReadStatus::Rejected: return kSourceFailed;
    case ReadStatus::NoSetting:
      said.add(MessageId::CheckNoSetting);
      if (keeper.length() && holds_a_system_dat(keeper.start(), *keeper.length())) {
        said.add(MessageId::HintBinaryForm, {name});
      }
      break;
    case ReadStatus::Read: break;
  }
  return record;
}

void keep_first_failure(int& status, int next) {
  if (status == kSuccess) status = next;
}

}  // namespace

int get_settings(const Request& request, const Streams& streams) {
  const auto keys = parse_key_selection(request.keys);
  if (const auto* refused = std::get_if<Message>(&keys)) {
    PrintedMessages(streams.errors).add(*refused);
    return kDestinationFailed;
  }
  const std::span<const std::string_view> files = sources_of(request);
  int status = kSuccess;
  for (const std::string_view file : files) {
    const auto read = read_settings(file, streams);
    if (const int* failed = std::get_if<int>(&read)) {
      keep_first_failure(status, *failed);
      continue;
    }
    CheckLines said(streams.errors, file);
    std::string lines;
    for (const std::string& line : selected_lines(std::get<std::vector<SelectedKey>>(keys), std::get<Record>(read), said)) {
      // With several files each line names its own, as grep names them.
      if (files.size() > 1) append_escaped(lines, file), lines.push_back(':');
      append_escaped(lines, line);
      lines.push_back('\n');
    }
    streams.output.write(lines);
  }
  return status;
}

int diff_settings(const Request& request, const Streams& streams) {
  const std::span<const std::string_view> files = sources_of(request);
  const auto before = read_settings(files[0], streams);
  std::variant<Record, int> after = Record{};
  if (files.size() > 1) after = read_settings(files[1], streams);
  int status = kSuccess;
  if (const int* failed = std::get_if<int>(&before)) keep_first_failure(status, *failed);
  if (const int* failed = std::get_if<int>(&after)) keep_first_failure(status, *failed);
  if (status != kSuccess) return status;
  const std::string_view after_name = files.size() > 1 ? files[1] : std::string_view("the built-in defaults");
  const bool differ = write_differences(streams.output, files[0], std::get<Record>(before), after_name,
                                        std::get<Record>(after));
  return differ ? kFound : kSuccess;
}

int set_settings(const Request& request, const Streams& streams) {
  // Every assignment is checked before any file is touched.
  const auto assignments = read_assignments(request.assignments);
  if (const auto* refused = std::get_if<std::vector<Message>>(&assignments)) {
    PrintedMessages told(streams.errors);
    for (const Message& message : *refused) told.add(message);
    return kDestinationFailed;
  }
  const EditJob job(std::get<std::vector<Assignment>>(assignments));
  const std::span<const std::string_view> files = sources_of(request);
  PrintedMessages told_errors(streams.errors);
  if (files.size() > 1) return FileBatch(files, job, streams.output, told_errors).run();
  const std::optional<Plan> plan = job.plan(files.front());
  if (!plan) {
    told_errors.add(MessageId::NoExtension, {files.front()});
    return kDestinationFailed;
  }
  PrintedMessages told(streams.output);
  told.send_errors_to(&told_errors);
  return run_one(job, *plan, told);
}

}  // namespace sysconv
