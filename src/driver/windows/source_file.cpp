// The source under Windows: a file on disk opened for reading, which must
// stay as it was while it is read; and the standard handles.
#include "driver/files.hpp"
#include "driver/windows/handle.hpp"
#include "driver/windows/text.hpp"

namespace sysconv {

using windows::identity_from;
using windows::kShareAll;
using windows::size_of;
using windows::utf16_of;

// Windows starts no process with a closed standard handle that a file
// opened later could take over: handles are not reused by number.
bool reserve_standard_descriptors() { return true; }

struct SourceFile::Handle {
  HANDLE file;
  FILETIME written;
  std::uint64_t bytes_read = 0;
  bool reached_end = false;
};

SourceFile::SourceFile(std::unique_ptr<Handle> handle, std::uint64_t length, Location location)
    : handle_(std::move(handle)), length_(length), location_(std::move(location)) {}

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
  // Where the name leads, for a batch to know the file again; the file's
  // own identity is the one that counts.
  Location location = locate(path).value_or(Location{});
  location.file = identity_from(info);
  return std::unique_ptr<SourceFile>(new SourceFile(std::make_unique<Handle>(Handle{file, info.ftLastWriteTime}),
                                                    size_of(info), std::move(location)));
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

bool SourceFile::rewind() {
  if (!::SetFilePointerEx(handle_->file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
  handle_->bytes_read = 0;
  handle_->reached_end = false;
  return true;
}

bool SourceFile::read_as_opened() const {
  const Handle& h = *handle_;
  if (h.reached_end ? h.bytes_read != length_ : h.bytes_read > length_) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(h.file, &info) && size_of(info) == length_ &&
         ::CompareFileTime(&info.ftLastWriteTime, &h.written) == 0;
}

}  // namespace sysconv
