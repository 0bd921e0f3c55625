// The file system under Windows: the source, the destination behind its
// links, the replacing move and what the new file keeps.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "driver/files.hpp"
#include "driver/windows_text.hpp"

namespace sysconv {
namespace {

using windows::utf16_of;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool write_all(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) return false;
    content.remove_prefix(written);
  }
  return true;
}

// A link is written through: its target is the file that gets replaced. One
// that leads nowhere or in a loop is refused (none), rather than replaced
// by a file of its own.
std::optional<std::wstring> resolve_links(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  const HANDLE target =
      ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(target, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  if (length >= resolved.size()) {
    resolved.resize(length);
    length = ::GetFinalPathNameByHandleW(target, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  }
  ::CloseHandle(target);
  if (length == 0 || length >= resolved.size()) return std::nullopt;
  resolved.resize(length);
  return resolved;
}

std::uint64_t size_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// The one temporary file Ctrl-C may have to remove. The console's handler
// runs on a thread of its own; the file is opened to allow its deletion.
wchar_t pending_removal[32768];
std::atomic<bool> removal_armed{false};

BOOL WINAPI remove_temporary_file(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) &&
      removal_armed.exchange(false)) {
    ::DeleteFileW(pending_removal);
  }
  return FALSE;  // on to the default handler, which ends the process
}

std::wstring directory_of(const std::wstring& path) {
  const std::size_t end = path.find_last_of(L"/\\:");
  if (end == std::wstring::npos) return {};
  return path.substr(0, end + 1);
}

}  // namespace

// Windows starts no process with a closed standard handle that a file
// opened later could take over: handles are not reused by number.
bool reserve_standard_descriptors() { return true; }

struct SourceFile::Handle {
  HANDLE file;
  FILETIME written;
  std::uint64_t bytes_read = 0;
  bool reached_end = false;
};

SourceFile::SourceFile(std::unique_ptr<Handle> handle, std::uint64_t length, FileIdentity identity)
    : handle_(std::move(handle)), length_(length), identity_(identity) {}

SourceFile::~SourceFile() { ::CloseHandle(handle_->file); }

std::unique_ptr<SourceFile> SourceFile::open(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all; a
  // device or a pipe opens and is refused by its type.
  const HANDLE file = ::CreateFileW(utf16_of(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(file);
    return nullptr;
  }
  return std::unique_ptr<SourceFile>(new SourceFile(std::make_unique<Handle>(Handle{file, info.ftLastWriteTime}),
                                                    size_of(info), identity_from(info)));
}

std::optional<std::size_t> SourceFile::read(std::span<char> buffer) {
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1U << 30));
  DWORD got = 0;
  if (!::ReadFile(handle_->file, buffer.data(), wanted, &got, nullptr)) return std::nullopt;
  handle_->bytes_read += got;
  if (got == 0 && wanted != 0) handle_->reached_end = true;
  return got;
}

std::optional<std::uint64_t> SourceFile::expected_size() const {
  return length_ - std::min(handle_->bytes_read, length_);
}

bool SourceFile::read_as_opened() const {
  const Handle& h = *handle_;
  if (h.reached_end ? h.bytes_read != length_ : h.bytes_read > length_) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(h.file, &info) && size_of(info) == length_ &&
         ::CompareFileTime(&info.ftLastWriteTime, &h.written) == 0;
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  const HANDLE file = ::CreateFileW(utf16_of(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  return identity_from(info);
}

struct AtomicOutput::State {
  std::wstring target;
  std::optional<FileIdentity> replaced;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool created = false;
};

AtomicOutput::AtomicOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicOutput::~AtomicOutput() {
  if (!state_->created) return;
  if (state_->file != INVALID_HANDLE_VALUE) ::CloseHandle(state_->file);
  ::DeleteFileW(state_->temporary.c_str());
  removal_armed = false;
}

std::unique_ptr<AtomicOutput> AtomicOutput::prepare(const std::string& destination) {
  auto state = std::make_unique<State>();
  const auto target = resolve_links(utf16_of(destination));
  if (!target) return nullptr;
  state->target = *target;
  const DWORD attributes = ::GetFileAttributesW(state->target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Checked by itself: an administrator could open a read-only file for
    // writing, and the replacing rename would then fail on it.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return nullptr;
    // Opened without truncation: only asks whether it could be written.
    // Windows has no plain question for this short of evaluating the ACL.
    const HANDLE probe = ::CreateFileW(state->target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return nullptr;
    const bool regular = ::GetFileType(probe) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    if (regular && ::GetFileInformationByHandle(probe, &info)) state->replaced = identity_from(info);
    ::CloseHandle(probe);
    if (!regular) return nullptr;
  }
  // Whether a file may be added there, asked of the directory itself: the
  // new file is made only once there is content for it.
  const std::wstring folder = directory_of(state->target);
  const HANDLE directory = ::CreateFileW(folder.empty() ? L"." : folder.c_str(), FILE_ADD_FILE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return nullptr;
  ::CloseHandle(directory);
  return std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state)));
}

std::optional<FileIdentity> AtomicOutput::replaces() const { return state_->replaced; }

Commit AtomicOutput::commit(std::string_view content) {
  State& s = *state_;
  const DWORD attributes = ::GetFileAttributesW(s.target.c_str());
  static const bool handler_installed = ::SetConsoleCtrlHandler(remove_temporary_file, TRUE);
  (void)handler_installed;
  const std::wstring stem = directory_of(s.target) + L".sysconv-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
  for (int attempt = 0; attempt < 100 && s.file == INVALID_HANDLE_VALUE; ++attempt) {
    s.temporary = stem + std::to_wstring(attempt) + L".tmp";
    if (s.temporary.size() >= std::size(pending_removal)) return Commit::NotCreated;
    s.file = ::CreateFileW(s.temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (s.file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return Commit::NotCreated;
    }
  }
  if (s.file == INVALID_HANDLE_VALUE) return Commit::NotCreated;
  s.created = true;
  std::copy(s.temporary.c_str(), s.temporary.c_str() + s.temporary.size() + 1, pending_removal);
  removal_armed = true;

  // The replacement stays hidden or a system file as the old one was; it is
  // new content, so it is marked for archiving again.
  const DWORD kept = attributes != INVALID_FILE_ATTRIBUTES
                         ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)
                         : 0;
  if (kept != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = kept | FILE_ATTRIBUTE_ARCHIVE;
    if (!::SetFileInformationByHandle(s.file, FileBasicInfo, &basic, sizeof basic)) return Commit::NotWritten;
  }
  const bool written = write_all(s.file, content) && ::FlushFileBuffers(s.file);
  const bool closed = ::CloseHandle(s.file);
  s.file = INVALID_HANDLE_VALUE;
  // Write-through: the move returns only once it is on the disk.
  if (!written || !closed ||
      !::MoveFileExW(s.temporary.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Commit::NotWritten;
  }
  s.created = false;
  removal_armed = false;
  return Commit::Done;
}

// Windows has no sync of a whole volume for a user, so each output is put
// in place and written through as it comes, and a batch keeps no
// directories open.
struct OutputBatch::Directories {};

OutputBatch::OutputBatch() = default;
OutputBatch::~OutputBatch() = default;

bool OutputBatch::full() const { return outputs_.size() == kMostOutputs; }

Commit OutputBatch::add(std::unique_ptr<AtomicOutput> output, std::string_view content) {
  const Commit committed = output->commit(content);
  if (committed == Commit::Done) outputs_.push_back(std::move(output));
  return committed;
}

std::vector<Commit> OutputBatch::finish() {
  std::vector<Commit> results(outputs_.size(), Commit::Done);
  outputs_.clear();
  return results;
}

}  // namespace sysconv
