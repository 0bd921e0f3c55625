// One run: the command line, the conversions or checks it asks for, their
// messages and the exit status.
#include "driver/run.hpp"

#include <memory>
#include <optional>
#include <string>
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

// Adjacent literals join into one string, whose last line ends in "\n" so that the text of
// guides() can follow it directly. The closing paragraph restates ExitStatus from run.hpp, with -1
// and -2 also given as the 255 and 254 a shell sees; a change to either has to be made in both.
constexpr std::string_view kUsage =
    "Usage: sysconv [--beside] [--strict] [FILE.INI | FILE]...\n"
    "       sysconv -o NAME|- FILE\n"
    "       sysconv --check [--json] [FILE]...\n"
    "       sysconv --get KEY[,KEY]... [--values | --json] FILE...\n"
    "       sysconv --set KEY=VALUE [--set KEY=VALUE]... [-n [--json]] FILE...\n"
    "       sysconv --diff [--ignore KEY[,KEY]...] [--json] STANDARD [FILE]...\n"
    "Converts a hearing-test terminal's settings between their text form and\nSYSTEM.DAT, and reads, changes and "
    "compares them.\n"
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
    "  --get KEY[,KEY]...   print those settings of each file (KEY=VALUE, with\n"
    "                       several files FILE:KEY=VALUE);\n"
    "                       repeat for more; a key with rows gives every row\n"
    "  --values             with --get: only the values, one a line\n"
    "  --set KEY=VALUE      change a setting in each file, in place; repeat for more;\n"
    "                       every file is changed, or none\n"
    "  -n, --dry-run        with --set: print what would change, and change nothing\n"
    "  --diff STANDARD [FILE]...\n"
    "                       print where each FILE's settings differ from STANDARD's\n"
    "                       (with STANDARD alone: from the built-in defaults)\n"
    "  --ignore KEY[,KEY]...  with --diff or -n: leave those settings out\n"
    "  --json               with --check, --get, --diff or --set: one JSON object per\n"
    "                       file and line, for programs (--set: and one for the run)\n"
    "  -h, --help, /?       print this help\n"
    "  --version            print the version\n"
    "  --                   end the options: the arguments after it are files\n"
    "\n"
    "For a fleet: sysconv --set BAUDRATE=57600 sites/*/SYSTEM.DAT\n"
    "             sysconv --get BAUDRATE sites/*/SYSTEM.DAT\n"
    "             sysconv --diff --ignore TERM_NAME standard.ini sites/*/SYSTEM.DAT\n"
    "\n"
    "Exit status, in every mode: 0 done, nothing found, no difference; 1 something\n"
    "found, a file held back or different (-n: something to change); -1 (255) a\n"
    "source missing, unreadable or not a SYSTEM.DAT; -2 (254) a bad command line\n"
    "or a destination that cannot be written.\n";

// Where the guide and the key reference are.
std::string guides() {
#ifdef _WIN32
  // Fixed text: under Windows no path is looked up here.
  return "The guide: README.txt beside sysconv.exe; every key: settings.md beside it.\n";
#else
  // The path is worked out at run time from where the program lies. For a build tree,
  // /src/build/sysconv loses its last two parts and gives /src/docs/settings.md. Where neither
  // place tried holds the file, the directory compiled in is named without a look at whether the
  // file is there.
  return "The manual: man sysconv; every key: " + installed_document("settings.md") + ".\n";
#endif
}

}  // namespace

// Parsing yields either a misuse message or a request. Every action but Convert returns from
// within the switch; a conversion goes on below it, as a batch for several sources, else to
// standard output or to a file. The value returned is the run's exit status.
int run_command_line(std::span<const std::string> arguments, const Streams& streams) {
  ByteSink& output = streams.output;
  PrintedMessages told_errors(streams.errors);
  // Kept for the whole run, since `misuse` and `request` point into it.
  const auto parsed = parse_command_line(arguments);
  if (const auto* misuse = std::get_if<Message>(&parsed)) {
    told_errors.add(*misuse);
    return kMisused;
  }
  // Reached only when no Message is held; std::get would throw if the variant held anything but a
  // Request.
  const Request& request = std::get<Request>(parsed);
  switch (request.action) {
    case Action::Help: output.write(std::string(kUsage) + guides()); return kSuccess;
    case Action::Version: output.write("sysconv " SYSCONV_VERSION "\n"); return kSuccess;
    case Action::Check: return check_files(request, streams);
    case Action::Get: return get_settings(request, streams);
    case Action::Diff: return diff_settings(request, streams);
    case Action::Set: return set_settings(request, streams);
    // The one action that leaves the switch.
    case Action::Convert: break;
  }
  // Must hold at least one name: the size test below singles out only more than one, and front()
  // on an empty span is undefined.
  const std::span<const std::string_view> sources = sources_of(request);
  const ConvertJob job(request.conversion, request.output);
  if (sources.size() > 1) return ConversionBatch(sources, job, output, told_errors).run();
  // No plan means the name does not say which way to convert it; that counts as a misuse of the
  // command line, so it is told on the error stream with status -2.
  const std::optional<Plan> plan = job.plan(sources.front());
  if (!plan) {
    told_errors.add(MessageId::NoExtension, {sources.front()});
    return kMisused;
  }
  // The messages take the error stream here, because a line of text among the converted bytes
  // would spoil them.
  if (plan->to_standard_output()) return run_to(job, *plan, streams.data, told_errors);
  // With the result going to a file, standard output is free for the messages.
  PrintedMessages told(output);
  return run_one(job, *plan, told);
}

}  // namespace sysconv
