// One run of the converter, from the command line to the exit status.
#pragma once

#include <span>
#include <string>

#include "config/stream.hpp"

namespace sysconv {

enum ExitStatus : int {
  kSuccess = 0,
  kFound = 1,               // found something, held a file back, or found it different
  kSourceFailed = -1,       // source missing, unreadable or rejected
  kDestinationFailed = -2,  // a destination cannot be written, or standard output
  // A command line that asks for what this program does not do, or cannot
  // do as asked: a bad argument or option, a key or assignment refused,
  // two names for one file, more files than it may hold. The same status.
  kMisused = -2,
};

// The one rule by which every mode makes its exit status of its files'
// statuses: the status of the first file that failed (-1 or -2), if any
// did; else 1 if any was found wanting, held back or different (or, in a
// dry run, would change); else 0.
class RunStatus {
 public:
  void add(int status) {
    if (value_ >= 0 && (status < 0 || status > value_)) value_ = status;
  }
  int value() const { return value_; }

 private:
  int value_ = kSuccess;
};

// Standard output as the converted bytes of `-o -` go to it: byte for
// byte, in binary mode on Windows.
class DataOutput : public ByteSink {
 public:
  // Whether everything written so far went out.
  virtual bool all_written() = 0;
  // Whether standard output was closed when the program started (it then
  // leads to the null device), so that nobody would get the bytes.
  virtual bool closed() const = 0;
};

// The streams of a run: messages about files go to `output`, a command line
// that asks for nothing this program does is told on `errors`, and
// converted bytes asked for on standard output go to `data`, their
// messages then to `errors`.
struct Streams {
  ByteSink& output;
  ByteSink& errors;
  DataOutput& data;
};

// `arguments` excludes the program's name.
int run_command_line(std::span<const std::string> arguments, const Streams& streams);

}  // namespace sysconv
