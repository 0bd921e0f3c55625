// Runs the converter as its own process, the way a user's shell would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sysconv::testing {

struct RunOptions {
  // Starts the process with no room to write files (a file size limit of
  // 0, with the signal for exceeding it ignored). Only where the platform
  // has such a limit.
  bool no_file_space = false;
  // Starts the process allowed this many open files at most (0: as it
  // comes), where the platform has such a limit.
  unsigned most_open_files = 0;
  // Windows only: the arguments go on the command line as they are, as
  // typed into cmd without quotes (none may hold a blank or a quote).
  bool unquoted = false;
};

struct RunResult {
  int status;               // as the platform reports it: 255 for -1 under POSIX
  std::string output;       // standard output read as text: CR LF is "\n" on Windows
  std::string errors;       // standard error, read the same way
  std::string output_bytes; // standard output byte for byte
};

// The exit status the platform shows for a status the program returns.
int shown_status(int returned);

bool file_size_limits_supported();

#ifndef _WIN32
// Everything a descriptor gives until its end or an error; the descriptor
// stays open.
std::string read_to_end(int fd);
#endif

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& working_directory, const RunOptions& options = {});

}  // namespace sysconv::testing
