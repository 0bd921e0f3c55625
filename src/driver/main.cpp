// The entry point: standard descriptors, signals and standard output around one run.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "config/messages.hpp"
#include "driver/run.hpp"
#include "driver/files.hpp"
#include "driver/printed_messages.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "driver/windows/text.hpp"
#include "driver/windows/wildcards.hpp"
#endif

namespace {

// Standard output as the run found it: closed when the program started,
// and whether a write to it failed since. Every write is checked, and a
// failure told once, at the end.
struct OutputState {
  bool closed = false;  // it then leads to the null device: nobody reads what is written
  bool failed = false;
  bool told = false;    // by the run itself: a failed -o -
};

class StandardStream final : public sysconv::ByteSink {
 public:
  // `state` for standard output, nullptr for standard error.
  StandardStream(std::FILE* stream, OutputState* state) : stream_(stream), state_(state) {
#ifdef _WIN32
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode)) console_ = handle;
#endif
  }

  void write(std::string_view bytes) override {
    if (state_ != nullptr && state_->closed) {
      state_->failed = state_->failed || !bytes.empty();
      return;
    }
    bool written = true;
#ifdef _WIN32
    // A console shows UTF-16, whatever its code page; a pipe or a file gets
    // the UTF-8 bytes through the text stream, with its CR LF.
    if (console_ != nullptr) {
      const std::wstring text = sysconv::windows::utf16_of(bytes);
      DWORD shown = 0;
      written = ::WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &shown, nullptr) &&
                shown == text.size();
    } else
#endif
    {
      written = std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
    }
    if (!written && state_ != nullptr) state_->failed = true;
  }

 private:
  std::FILE* stream_;
  OutputState* state_;
#ifdef _WIN32
  HANDLE console_ = nullptr;
#endif
};

// Standard output byte for byte, for the converted bytes of `-o -`.
class StandardData final : public sysconv::DataOutput {
 public:
  explicit StandardData(OutputState& state) : state_(state) {}
  void write(std::string_view bytes) override {
    if (!binary_) {
#ifdef _WIN32
      // A text stream would turn each "\n" of a SYSTEM.DAT into "\r\n".
      _setmode(_fileno(stdout), _O_BINARY);
#endif
      binary_ = true;
    }
    written_ = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && written_;
  }
  // Where they did not all go out, the run tells it: these bytes, or the
  // lines written to standard output before them.
  bool all_written() override {
    const bool all = std::fflush(stdout) == 0 && written_ && !std::ferror(stdout) && !state_.failed;
    if (!all) state_.failed = state_.told = true;
    return all;
  }
  bool closed() const override { return state_.closed; }

 private:
  OutputState& state_;
  bool binary_ = false;
  bool written_ = true;
};

int convert(const std::vector<std::string>& arguments) {
  // Before anything is opened: otherwise the source or the new file could
  // become standard output and take the messages.
  OutputState state;
  if (!sysconv::reserve_standard_descriptors(state.closed)) return sysconv::kDestinationFailed;
  // Output nobody reads and a file size limit are failures the run handles:
  // it goes on, or reports and cleans up. Dying of their signals would leave
  // the temporary file behind.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  StandardStream output(stdout, &state);
  StandardStream errors(stderr, nullptr);
  StandardData data(state);
  int status = sysconv::kDestinationFailed;
  try {
    status = sysconv::run_command_line(arguments, {output, errors, data});
  } catch (const std::bad_alloc&) {
    // Unwound to here, so the temporary file is gone and its memory free.
    sysconv::PrintedMessages(output).add(sysconv::MessageId::OutOfMemory);
  }
  // What the run printed and nobody got is a failure of the run, whatever
  // it did to its files.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) state.failed = true;
  if (state.failed) {
    if (!state.told) sysconv::PrintedMessages(errors).add(sysconv::MessageId::StandardOutputWrite);
    status = sysconv::kDestinationFailed;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that a name outside the ANSI code page reaches the
// converter intact.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(sysconv::windows::utf8_of(argv[i]));
  return convert(sysconv::windows::expand_wildcards(arguments));
}
#else
int main(int argc, char** argv) {
  return convert(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
