// Converting files: one alone, and several in one run, each exactly as if
// it were given alone, their new files made durable together.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/messages.hpp"
#include "config/stream.hpp"
#include "driver/command_line.hpp"
#include "driver/files.hpp"

namespace sysconv {

// Converts the file of `plan` and puts the result in place; its messages go
// to `messages`. Returns the exit status.
int convert_one(const Plan& plan, MessageSink& messages);

// Several files, each as if it were given alone. Each file's messages
// follow a line naming it; the new files are written as they come and made
// durable together, a batch of outputs at a time, before any is reported
// converted.
class ConversionBatch {
 public:
  ConversionBatch(std::span<const std::string> sources, ByteSink& output, MessageSink& errors);
  ConversionBatch(const ConversionBatch&) = delete;
  ConversionBatch& operator=(const ConversionBatch&) = delete;

  // 0 when every file converted, else the status of the first that failed.
  int run();

 private:
  // What a file of the current batch has said and how it ended, told once
  // the batch is settled.
  struct Report {
    std::size_t file;  // its place among the sources
    StringSink printed;
    int status = 0;
    bool waiting = false;     // its new file waits in the batch
    bool no_setting = false;  // and holds the built-in defaults
  };

  // The steps of a run, in their order.
  bool refuse_shared_destinations();
  bool reads_a_waiting_destination(std::size_t file) const;
  void convert(std::size_t file);
  void settle();

  std::span<const std::string> sources_;
  ByteSink& output_;
  MessageSink& errors_;
  std::vector<std::optional<Plan>> plans_;
  std::map<std::string, std::size_t> writers_;  // of each destination name, the first file
  OutputBatch batch_;
  std::size_t batch_start_ = 0;  // the first file of the current batch
  std::vector<Report> reports_;
  std::vector<FileIdentity> waiting_files_;  // the current batch's destinations that exist
  int status_ = 0;
};

}  // namespace sysconv
