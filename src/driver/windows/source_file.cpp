// The source under Windows: a file on disk opened for reading, in a folder
// held open, which must stay as it was while it is read; and the standard
// handles.
#include "driver/windows/source_handle.hpp"
#include "driver/windows/text.hpp"

namespace sysconv {

using windows::kShareAll;
using windows::utf16_of;

// Windows starts no process with a closed standard handle that a file
// opened later could take over: handles are not reused by number.
bool reserve_standard_descriptors(bool& output_was_closed) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  output_was_closed = output == nullptr || output == INVALID_HANDLE_VALUE;
  return true;
}

std::optional<FileIdentity> standard_output_file() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION info{};
  if (output == nullptr || output == INVALID_HANDLE_VALUE || ::GetFileType(output) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(output, &info)) {
    return std::nullopt;
  }
  return windows::identity_from(info);
}

namespace {

// A device or a pipe does not open as a file in a folder; a folder is
// refused by FILE_NON_DIRECTORY_FILE.
windows::OwnedHandle open_for_reading(const windows::SharedDirectory& directory, const std::wstring& name) {
  return windows::open_in(directory->get(), name, GENERIC_READ, kShareAll, FILE_OPEN,
                          FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY)
      .handle;
}

}  // namespace

SourceFile::SourceFile(std::unique_ptr<Handle> handle, std::uint64_t length, Location location)
    : handle_(std::move(handle)), length_(length), location_(std::move(location)) {}

SourceFile::~SourceFile() = default;

std::unique_ptr<SourceFile> SourceFile::adopt(std::unique_ptr<Handle> handle, std::string name) {
  if (!handle->file.valid() || ::GetFileType(handle->file.get()) != FILE_TYPE_DISK) return nullptr;
  const std::optional<windows::FileState> state = windows::state_of(handle->file.get());
  if (!state || (state->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
  handle->opened = *state;
  handle->seen = state->seen();
  // Where the name leads, for a batch to know the file again; the file's
  // own identity is the one that counts.
  Location location = locate(name).value_or(Location{});
  location.file = state->identity;
  const std::uint64_t length = state->size;
  return std::unique_ptr<SourceFile>(new SourceFile(std::move(handle), length, std::move(location)));
}

std::unique_ptr<SourceFile> SourceFile::open(const std::string& path) {
  const auto place = windows::folder_and_name(utf16_of(path));
  if (!place) return nullptr;
  auto handle = std::make_unique<Handle>();
  handle->name = place->second;
  handle->walked = windows::open_directory(place->first);
  if (!handle->walked) return nullptr;
  handle->file = open_for_reading(handle->walked, handle->name);
  if (!handle->file.valid()) return nullptr;
  // Where the name is a link, the file lies in the folder the link leads
  // to, which is held too once it is known to hold the very file.
  handle->directory = handle->walked;
  const std::optional<windows::FileState> named = windows::state_in(handle->walked->get(), handle->name);
  const std::optional<windows::FileState> opened = windows::state_of(handle->file.get());
  if (!named || !opened) return nullptr;
  if (named->identity != opened->identity) {
    const std::wstring final_path = windows::final_path_of(handle->file.get());
    const std::wstring final_folder = windows::directory_of(final_path);
    handle->name = final_path.substr(final_folder.size());
    handle->directory = windows::open_directory(final_folder);
    if (handle->name.empty() || !handle->directory) return nullptr;
    const std::optional<windows::FileState> there = windows::state_in(handle->directory->get(), handle->name);
    if (!there || there->identity != opened->identity) return nullptr;
  }
  return adopt(std::move(handle), path);
}

std::unique_ptr<SourceFile> SourceFile::reopen() const {
  auto handle = std::make_unique<Handle>();
  handle->walked = handle_->walked;
  handle->directory = handle_->directory;
  handle->name = handle_->name;
  handle->file = open_for_reading(handle->directory, handle->name);
  // Its own name in its folder: no link to follow.
  const std::optional<windows::FileState> named = windows::state_in(handle->directory->get(), handle->name);
  const std::optional<windows::FileState> opened =
      handle->file.valid() ? windows::state_of(handle->file.get()) : std::nullopt;
  if (!named || !opened || named->identity != opened->identity) return nullptr;
  std::unique_ptr<SourceFile> reopened = adopt(std::move(handle), {});
  if (reopened) {
    Location place = location_;
    place.file = reopened->identity();
    reopened->location_ = std::move(place);
  }
  return reopened;
}

std::optional<std::size_t> SourceFile::read(std::span<char> buffer) {
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1U << 30));
  DWORD got = 0;
  if (!::ReadFile(handle_->file.get(), buffer.data(), wanted, &got, nullptr)) return std::nullopt;
  handle_->bytes_read += got;
  if (got == 0 && wanted != 0) handle_->reached_end = true;
  return got;
}

std::optional<std::uint64_t> SourceFile::expected_size() const {
  return length_ - std::min(handle_->bytes_read, length_);
}

bool SourceFile::rewind() {
  if (!::SetFilePointerEx(handle_->file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
  handle_->bytes_read = 0;
  handle_->reached_end = false;
  return true;
}

const SeenFile& SourceFile::seen() const { return handle_->seen; }

bool SourceFile::unchanged_since_opened() const {
  const std::optional<windows::FileState> now = windows::state_of(handle_->file.get());
  return now && now->seen() == handle_->seen;
}

bool SourceFile::still_named() const {
  const std::optional<windows::FileState> named = windows::state_in(handle_->directory->get(), handle_->name);
  return named && (named->attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         named->identity == identity();
}

bool SourceFile::unchanged() const {
  const Handle& h = *handle_;
  if (h.reached_end ? h.bytes_read != length_ : h.bytes_read > length_) return false;
  return unchanged_since_opened();
}

// The zip is flat: every document lies beside sysconv.exe.
std::string installed_document(std::string_view name) { return std::string(name); }

}  // namespace sysconv
