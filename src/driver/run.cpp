// One run: the command line, the conversions or checks it asks for, their
// messages and the exit status.
#include "driver/run.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "driver/command_line.hpp"
#include "driver/conversion.hpp"
#include "driver/files.hpp"
#include "driver/fleet_commands.hpp"
#include "driver/printed_messages.hpp"
#include "document/document.hpp"

namespace sysconv {
namespace {

// 0 when nothing was found, 1 when something was, or the status a
// conversion of the file fails with before it could be read.
int check_one(std::string_view name, ByteSink& output, MessageSink& errors) {
  const std::optional<Plan> plan = plan_conversion(name);
  if (!plan) {
    errors.add(MessageId::NoExtension, {name});
    return kDestinationFailed;
  }
  CheckLines lines(output, name);
  const auto source = SourceFile::open(plan->source);
  if (!source) {
    lines.add(MessageId::SourceOpen, {plan->source});
    return kSourceFailed;
  }
  Record record;
  StartKeepingSource keeper(*source);
  switch (read_document(plan->source_form, keeper, plan->source, record, lines, &lines)) {
    case ReadStatus::Unreadable:
    case ReadStatus::Rejected: return kSourceFailed;
    case ReadStatus::NoSetting:
      if (keeper.length() && holds_a_system_dat(keeper.start(), *keeper.length())) {
        lines.add(MessageId::HintBinaryForm, {plan->source});
      }
      break;
    case ReadStatus::Read: break;
  }
  return lines.any() ? 1 : 0;
}

// Where the guide and the key reference are on this platform.
#ifdef _WIN32
#define SYSCONV_GUIDES "The guide: README.txt beside sysconv.exe; every key: settings.md beside it.\n"
#else
#define SYSCONV_GUIDES "The manual: man sysconv; every key: /usr/share/doc/sysconv/settings.md.\n"
#endif

constexpr std::string_view kUsage =
    "Usage: sysconv [--beside] [--strict] [FILE.INI | FILE]...\n"
    "       sysconv -o NAME|- FILE\n"
    "       sysconv --check [FILE]...\n"
    "       sysconv --get KEY[,KEY]... FILE...\n"
    "       sysconv --set KEY=VALUE [--set KEY=VALUE]... FILE...\n"
    "       sysconv --diff FILE [OTHER]\n"
    "Converts a hearing-test terminal's settings between their text form and\nSYSTEM.DAT, and reads, changes and compares them.\n"
    "\n"
    "  sysconv              compiles SYSTEM.INI into SYSTEM.DAT\n"
    "  sysconv NAME.INI     compiles NAME.INI into NAME.DAT in this directory\n"
    "  sysconv FILE         decompiles FILE (not .INI) into SYSTEM.INI.decompiled\n"
    "  sysconv A B ...      converts each file as if it were given alone\n"
    "\n"
    "Options:\n"
    "  -o, --output NAME    write the one file's result to NAME (- : standard output)\n"
    "  --beside             write each result in its source's directory\n"
    "  --strict             write no file about which anything is said (status 1)\n"
    "  --check              write nothing; print every problem as FILE:LINE: message\n"
    "  --get KEY[,KEY]...   print those settings of each file (FILE:KEY=VALUE)\n"
    "  --set KEY=VALUE      change a setting in each file, in place; repeat for more\n"
    "  --diff FILE [OTHER]  print the settings unlike OTHER's or the defaults\n"
    "  -h, --help, /?       print this help\n"
    "  --version            print the version\n"
    "  --                   end the options: the arguments after it are files\n"
    "\n"
    "For a fleet: sysconv --set BAUDRATE=57600 sites/*/SYSTEM.DAT\n"
    "             sysconv --get BAUDRATE sites/*/SYSTEM.DAT\n"
    "\n"
    "Exit status: 0 done (with --check: nothing found; --diff: the same settings);\n"
    "1 --check found something, --strict held a file back, --diff found differences;\n"
    "-1 (255) a source missing, unreadable or not a SYSTEM.DAT; -2 (254) a bad\n"
    "command line or a destination that cannot be written.\n" SYSCONV_GUIDES;

#undef SYSCONV_GUIDES

}  // namespace

int run_command_line(std::span<const std::string> arguments, const Streams& streams) {
  ByteSink& output = streams.output;
  PrintedMessages told_errors(streams.errors);
  const auto parsed = parse_command_line(arguments);
  if (const auto* misuse = std::get_if<Message>(&parsed)) {
    told_errors.add(*misuse);
    return kDestinationFailed;
  }
  const Request& request = std::get<Request>(parsed);
  switch (request.action) {
    case Action::Help: output.write(kUsage); return kSuccess;
    case Action::Version: output.write("sysconv " SYSCONV_VERSION "\n"); return kSuccess;
    case Action::Check: {
      int status = kSuccess;
      for (const std::string_view file : sources_of(request)) {
        const int checked = check_one(file, output, told_errors);
        if (status == kSuccess || (status == 1 && checked < 0)) status = checked;
      }
      return status;
    }
    case Action::Get: return get_settings(request, streams);
    case Action::Diff: return diff_settings(request, streams);
    case Action::Set: return set_settings(request, streams);
    case Action::Convert: break;
  }
  const std::span<const std::string_view> sources = sources_of(request);
  const ConvertJob job(request.conversion, request.output);
  if (sources.size() > 1) return FileBatch(sources, job, output, told_errors).run();
  const std::optional<Plan> plan = job.plan(sources.front());
  if (!plan) {
    told_errors.add(MessageId::NoExtension, {sources.front()});
    return kDestinationFailed;
  }
  if (plan->to_standard_output()) return run_to(job, *plan, streams.data, told_errors);
  PrintedMessages told(output);
  return run_one(job, *plan, told);
}

}  // namespace sysconv
