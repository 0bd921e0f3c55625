// Converting files: one alone, and several in one run, each exactly as if
// it were given alone, their new files made durable together.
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

namespace sysconv {

// Converts the file of `plan` and puts the result in place; its messages,
// and what it finds beyond them, go to `told`. Returns the exit status.
int convert_one(const Plan& plan, const Conversion& how, ConversionLines& told);

// Converts the file of `plan` onto `data` (standard output), its messages
// to `told`.
int convert_to(const Plan& plan, const Conversion& how, DataOutput& data, ConversionLines& told);

// Several files, each as if it were given alone. Each file's messages
// follow a line naming it; the new files are written as they come and made
// durable together, a batch of outputs at a time, before any is reported
// converted.
class ConversionBatch {
 public:
  ConversionBatch(std::span<const std::string_view> sources, const Conversion& how, ByteSink& output,
                  MessageSink& errors);
  ConversionBatch(const ConversionBatch&) = delete;
  ConversionBatch& operator=(const ConversionBatch&) = delete;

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
  std::optional<Plan> plan_of(std::size_t file) const {
    return plan_conversion(sources_[file], std::nullopt, how_.beside);
  }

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
  Conversion how_;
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
