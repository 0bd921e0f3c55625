// What a run does to its files, one alone or several in a batch, each
// exactly as if it were given alone, their new files made durable
// together: converting them, or changing settings in them in place.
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
#include "driver/command_line.hpp"
#include "driver/files.hpp"
#include "driver/printed_messages.hpp"
#include "driver/run.hpp"
#include "document/assignment.hpp"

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
  // Not waited for (Waiting::NotNow): another run holds the file. Nothing
  // is said; it is to be prepared again, waiting.
  bool held_elsewhere = false;
  Content content() const { return maker ? Content(maker) : Content(bytes); }
};

// Whether a file that another run holds is waited for a moment: not by a
// batch whose own new files wait to be put in place, since that run may be
// waiting for them in turn.
enum class Waiting : std::uint8_t { ForIt, NotNow };

// What a run does to each of its files, up to the new file to put in place.
class Job {
 public:
  virtual ~Job() = default;
  // The plan for a source, nullopt for a name without a ".".
  virtual std::optional<Plan> plan(std::string_view source) const = 0;
  // With the source opened already (nullptr where it failed to open).
  virtual Prepared prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& told,
                           Waiting waiting) const = 0;
};

// Converting into the other form.
class ConvertJob final : public Job {
 public:
  ConvertJob(const Conversion& how, std::optional<std::string> output) : how_(how), output_(std::move(output)) {}
  std::optional<Plan> plan(std::string_view source) const override;
  Prepared prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& told,
                   Waiting waiting) const override;

 private:
  Conversion how_;
  std::optional<std::string> output_;
};

// Changing settings in a file in place, in its own form (--set).
class EditJob final : public Job {
 public:
  explicit EditJob(std::span<const Assignment> assignments) : assignments_(assignments) {}
  std::optional<Plan> plan(std::string_view source) const override;
  Prepared prepare(const Plan& plan, std::unique_ptr<SourceFile> source, ConversionLines& told,
                   Waiting waiting) const override;

 private:
  std::span<const Assignment> assignments_;
};

// Does the job to one file and puts the result in place; its messages go
// to `told`. Returns the exit status.
int run_one(const Job& job, const Plan& plan, ConversionLines& told);

// Does the job to one file onto `data` (standard output), its messages to
// `told`.
int run_to(const Job& job, const Plan& plan, DataOutput& data, ConversionLines& told);

// Several files, each as if it were given alone. Each file's messages
// follow a line naming it; the new files are written as they come and made
// durable together, a batch of outputs at a time, before any is reported
// converted.
class FileBatch {
 public:
  FileBatch(std::span<const std::string_view> sources, const Job& job, ByteSink& output, MessageSink& errors);
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // 0 when every file converted, else the status of the first that failed.
  int run();

 private:
  // What a file of the current batch has said and how it ended, told in
  // the order of the files once the batch is settled.
  struct Report {
    std::size_t file;  // its place among the sources
    std::string held;  // its messages, as lines, not told yet
    int status = 0;
    bool waiting = false;     // its new file waits in the batch
    bool no_setting = false;  // and holds the built-in defaults
    bool binary_form = false;  // read from a text form that is a SYSTEM.DAT
    bool named = false;       // the line naming it is printed
  };
  // The messages of the file being converted, the last report.
  class LastReport;

  // At most this many bytes of messages are held for the files of a batch;
  // more, and the files before the one that says them are settled at once,
  // and that one's messages printed as they come, so that memory stays the
  // same whatever the files say.
  static constexpr std::size_t kMostHeldOutput = std::size_t{256} * 1024;

  // Where a file's destination leads, kept small, since a run holds one
  // for every file it is given: its directory and a hash of its name as
  // compared (the name itself is looked up again where two hashes meet).
  struct Place {
    std::uint64_t volume = 0;  // 0 and 0: where it cannot be followed, by its name
    std::uint64_t directory = 0;
    std::uint64_t name_hash = 0;
    std::uint32_t file = 0;  // its place among the sources
    auto key() const { return std::tie(volume, directory, name_hash); }
  };
  static Place place_of(const std::optional<Location>& location, std::string_view name, std::size_t file);
  // The file among `first` to `last` (not included) whose destination is
  // where `location` leads, if any.
  std::optional<std::size_t> writer_of(const Location& location, std::size_t first, std::size_t last) const;
  std::optional<Plan> plan_of(std::size_t file) const { return job_.plan(sources_[file]); }

  // The steps of a run, in their order.
  bool refuse_shared_destinations();
  bool reads_a_waiting_destination(std::size_t file, const SourceFile* source) const;
  void convert(std::size_t file);
  void settle() { settle_reports(reports_.size()); }

  void tell_last(std::string line);
  // Puts the batch's new files in place and tells the first `count`
  // reports; the others stay.
  void settle_reports(std::size_t count);
  void print(Report& report);

  std::span<const std::string_view> sources_;
  const Job& job_;
  ByteSink& output_;
  MessageSink& errors_;
  std::vector<Place> places_;  // of each destination, sorted by key
  OutputBatch batch_;
  std::size_t batch_start_ = 0;  // the first file of the current batch
  std::vector<Report> reports_;
  std::size_t held_output_ = 0;  // in all reports
  std::vector<FileIdentity> waiting_files_;  // the current batch's destinations that exist
  int status_ = 0;
};

}  // namespace sysconv
