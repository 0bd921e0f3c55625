// What a run does to its files, one alone or several in a batch, each
// exactly as if it were given alone, their new files made durable
// together; every source is read before any destination of the run is
// replaced.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/messages.hpp"
#include "config/stream.hpp"
#include "document/document.hpp"
#include "driver/command_line.hpp"
#include "driver/files.hpp"
#include "driver/printed_messages.hpp"
#include "driver/run.hpp"

namespace sysconv {

// One file's work up to its last step: what is to be put in place and
// where, or the status it failed with, its messages told.
struct Prepared {
  int status = kSuccess;
  std::unique_ptr<AtomicOutput> destination;
  std::optional<FileIdentity> replaced;  // what the destination led to
  std::string bytes;                     // the new file, or its maker:
  Content::Maker maker;
  bool no_setting = false;  // a text form without a setting
  bool unchanged = false;   // nothing to write: the file holds what it is to hold
  bool binary_form = false;  // which holds a SYSTEM.DAT
  Content content() const { return maker ? Content(maker) : Content(bytes); }
};

// A prepared that failed with `status`.
Prepared failed(int status);

// The line ends of a text this program writes: the platform's.
#ifdef _WIN32
inline constexpr LineEnds kPlatformLineEnds = LineEnds::CrLf;
#else
inline constexpr LineEnds kPlatformLineEnds = LineEnds::Lf;
#endif

// The message and status of a file put in place (or not), `no_setting`
// where it holds the built-in defaults since its text had no setting.
int status_of(const Plan& plan, bool no_setting, Commit committed, MessageSink& messages);
// The message and status of a destination that is refused before anything
// is made.
int status_of(const Plan& plan, OutputRefusal refusal, MessageSink& messages);

// What a run does to each of its files, up to the new file to put in place.
class Job {
 public:
  virtual ~Job() = default;
  // The plan for a source, nullopt for a name without a ".".
  virtual std::optional<Plan> plan(std::string_view source) const = 0;
  // With the source opened already (nullptr where it failed to open).
  virtual Prepared prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& told) const = 0;
};

// Converting into the other form.
class ConvertJob final : public Job {
 public:
  ConvertJob(const Conversion& how, std::optional<std::string> output) : how_(how), output_(std::move(output)) {}
  std::optional<Plan> plan(std::string_view source) const override;
  Prepared prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& told) const override;

 private:
  Conversion how_;
  std::optional<std::string> output_;
};

// The source opened (nullptr where it did not open) and the destination
// made ready: where it leads, and whether it can be written. False, told,
// with `prepared` failed, where it cannot be.
bool prepare_destination(const Plan& plan, SourceFile* opened, Prepared& prepared, ConversionLines& messages);

// The message and status of a file's last step, `no_setting` and
// `binary_form` as prepared.
int tell_committed(const Plan& plan, bool no_setting, bool binary_form, const Committed& committed, MessageSink& messages);

// Does the job to one file and puts the result in place; its messages go
// to `told`. Returns the exit status.
int run_one(const Job& job, const Plan& plan, ConversionLines& told);

// Does the job to one file onto `data` (standard output), its messages to
// `told`.
int run_to(const Job& job, const Plan& plan, DataOutput& data, ConversionLines& told);

// Where a file's destination or source leads, kept small, since a run
// holds one for every file it is given: its directory and a hash of its
// name as compared (the name itself is looked up again where two hashes
// meet).
struct Place {
  std::uint64_t volume = 0;  // 0 and 0: where it cannot be followed, by its name
  std::uint64_t directory = 0;
  std::uint64_t name_hash = 0;
  std::uint32_t file = 0;  // its place among the sources
  std::optional<FileIdentity> existing;  // the file there now, by which two names of one file meet
  auto key() const { return std::tie(volume, directory, name_hash); }
  static Place of(const std::optional<Location>& location, std::string_view name, std::size_t file);
};

// The destinations of a run's files, where each leads: two files that
// would write one are found before anything is read, and a source that a
// file of the run writes is known by its writer.
class Destinations {
 public:
  // `destination_of` gives each file's destination, nullopt for a file
  // without one.
  template <class DestinationOf>
  Destinations(std::size_t files, DestinationOf destination_of) {
    for (std::size_t file = 0; file < files; ++file) {
      if (std::optional<std::string> destination = destination_of(file)) add(file, std::move(*destination));
    }
    sort();
  }
  // The first two files that would write one destination, and its name:
  // one name, however reached, or two names of one file (a hard link).
  std::optional<std::tuple<std::size_t, std::size_t, std::string>> shared() const;
  // Whether any destination is a file that exists now.
  bool any_exists() const { return any_exists_; }
  // The file whose destination is where `location` leads, other than
  // `reader`.
  std::optional<std::size_t> writer_of(const Location& location, std::size_t reader) const;

 private:
  void add(std::size_t file, std::string destination);
  void sort();
  std::optional<std::string> destination_of(std::size_t file) const;
  std::vector<Place> places_;  // sorted by key
  bool any_exists_ = false;
  // Each file's destination, in the order of the files; empty for none.
  std::vector<std::string> names_;
};

// Several files converted, each as if it were given alone, in one plan:
// what each file will be and in which order, checked before anything is
// read (two files for one destination are refused), then carried out a
// batch of outputs at a time. A file whose source another file of the run
// writes is read before that file is put in place, so that the order of
// the arguments changes nothing. Each message is one line that begins with
// the file's name; the new files of a batch are made durable together
// before any of them is reported converted.
class ConversionBatch {
 public:
  ConversionBatch(std::span<const std::string_view> sources, const Job& job, ByteSink& output, MessageSink& errors);
  ConversionBatch(const ConversionBatch&) = delete;
  ConversionBatch& operator=(const ConversionBatch&) = delete;

  // The run's status, by the one status rule.
  int run();

 private:
  // What a file of the current batch has said and how it ended, told in
  // the order of the files once the batch is settled.
  struct Report {
    std::size_t file;  // its place among the sources
    std::string held;  // its messages, as lines, not told yet
    int status = 0;
    bool waiting = false;      // its new file waits in the batch
    bool no_setting = false;   // and holds the built-in defaults
    bool binary_form = false;  // read from a text form that is a SYSTEM.DAT
  };
  // The messages of the file being converted, the last report.
  class LastReport;

  // At most this many bytes of messages are held for the files of a batch;
  // more, and what is held is printed at once, so that memory stays the
  // same whatever the files say.
  static constexpr std::size_t kMostHeldOutput = std::size_t{256} * 1024;

  std::optional<Plan> plan_of(std::size_t file) const { return job_.plan(sources_[file]); }
  // The order the files are converted in: a file that reads what another
  // writes before that one.
  std::vector<std::uint32_t> order(const Destinations& destinations) const;
  void convert(std::size_t file);
  void tell_last(std::string line);
  void print_held();
  // Puts the batch's new files in place and tells its reports.
  void settle();

  std::span<const std::string_view> sources_;
  const Job& job_;
  ByteSink& output_;
  MessageSink& errors_;
  OutputBatch batch_;
  std::vector<Report> reports_;
  std::size_t held_output_ = 0;  // in all reports
  std::vector<int> statuses_;     // of each file, in the order given
};

}  // namespace sysconv
