// Runs the converter under Windows: its command line quoted for the C runtime,
// its output read through pipes, its full 32-bit exit code.
#include <windows.h>

#include <climits>
#include <stdexcept>
#include <thread>

#include "process.hpp"

namespace sysconv::testing {
namespace {

// Measures with a first call and fills with a second. Empty text returns early because
// MultiByteToWideChar fails on a length of 0, which would be reported here as bad UTF-8.
std::wstring utf16_of(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length == 0) throw std::invalid_argument("argument is not UTF-8: " + utf8);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return wide;
}

// Quoted so that the child's C runtime splits the command line back into
// exactly these arguments; no shell is involved.
void append_argument(std::wstring& line, const std::wstring& argument) {
  // Quoted even where no blank calls for it, so an empty argument still arrives as one.
  line += L" \"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special to the C runtime only before a quote. There each is doubled and one
    // more escapes the quote, so one backslash and a quote become three backslashes and a quote;
    // before other characters they stay as counted.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(2 * backslashes, L'\\');
  line.push_back(L'"');
}

// Reads until ReadFile fails, as it does once no write end is open, or gives 0 bytes. Closes the
// handle it is given.
std::string drain(HANDLE pipe) {
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  ::CloseHandle(pipe);
  return data;
}

// What a text-mode stream reads from the bytes.
std::string as_text(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before LF is dropped: CR CR LF becomes CR LF, and a lone CR stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  return text;
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// Both ends are created inheritable; the read end is then taken back, so that the child inherits
// just the end it writes to.
Pipe child_writes_to(SECURITY_ATTRIBUTES& inheritable) {
  Pipe pipe;
  if (!::CreatePipe(&pipe.read, &pipe.write, &inheritable, 0)) throw std::runtime_error("CreatePipe");
  ::SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

}  // namespace

int shown_status(int returned) { return returned; }

bool file_size_limits_supported() { return false; }

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& working_directory, const RunOptions& options) {
  if (options.no_file_space) throw std::logic_error("no file size limits on Windows");
  const std::wstring program_path = std::filesystem::absolute(program).wstring();
  std::wstring line = L"\"" + program_path + L"\"";
  for (const auto& argument : arguments) {
    if (options.unquoted) {
      line += L" " + utf16_of(argument);
    } else {
      append_argument(line, utf16_of(argument));
    }
  }

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Pipe out;
  Pipe err;
  PROCESS_INFORMATION process{};
  // Wine under load now and then fails to start a process (error 1359,
  // an internal error) that starts the next time; a real failure repeats.
  for (int attempt = 1;; ++attempt) {
    // Each attempt needs new pipes, as a failed one closes all its handles.
    out = child_writes_to(inheritable);
    err = child_writes_to(inheritable);
    const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                         OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
    // is on so that the three standard handles reach the child.
    const BOOL started = ::CreateProcessW(program_path.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, working_directory.wstring().c_str(), &startup,
                                          &process);
    // Kept before the CloseHandle calls, which could replace the error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(out.write);
    ::CloseHandle(err.write);
    ::CloseHandle(nothing);
    // The parent's write ends are closed by now, so the reads below can come to an end; the read
    // ends stay open for them.
    if (started) break;
    ::CloseHandle(out.read);
    ::CloseHandle(err.read);
    if (attempt == 3) throw std::runtime_error("CreateProcessW failed with error " + std::to_string(error));
    ::Sleep(200);
  }
  ::CloseHandle(process.hThread);

  RunResult result{};
  std::string errors;
  // Standard error gets its own thread, so that the child cannot block on one full pipe while the
  // other is being read. The join must come before errors is used.
  std::thread error_reader([&errors, &err] { errors = drain(err.read); });
  result.output_bytes = drain(out.read);
  error_reader.join();
  result.output = as_text(result.output_bytes);
  result.errors = as_text(errors);

  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  // The full 32-bit code, so -1 comes back as -1.
  result.status = static_cast<int>(code);
  return result;
}

}  // namespace sysconv::testing
