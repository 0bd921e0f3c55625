// Replacing a file whole or not at all under Windows: the destination
// behind its links, a new file beside it, the replacing move.
// <windows.h> first: <bcrypt.h> builds on its types.
#include "driver/windows/atomic_output_state.hpp"

#include <bcrypt.h>

#include "driver/windows/attributes.hpp"
#include "driver/windows/handle.hpp"
#include "driver/windows/link_walk.hpp"
#include "driver/windows/removal.hpp"
#include "driver/windows/text.hpp"

namespace sysconv {
namespace {

using windows::identity_from;
using windows::kShareAll;
using windows::utf16_of;

// A name nobody can guess or plant in advance: 64 bits from the system's
// random source. Empty where the source fails.
std::wstring random_temporary_name() {
  unsigned char bits[8];
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bits, sizeof bits, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
  constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring name = L".sysconv-";
  for (const unsigned char byte : bits) {
    name.push_back(kHex[byte >> 4]);
    name.push_back(kHex[byte & 0xFU]);
  }
  return name + L".tmp";
}

// Tries a new name as often as one is taken already.
constexpr int kTemporaryNameAttempts = 100;

}  // namespace

AtomicOutput::AtomicOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicOutput::~AtomicOutput() {
  if (!state_->created) return;
  if (state_->file != INVALID_HANDLE_VALUE) ::CloseHandle(state_->file);
  ::DeleteFileW(state_->temporary.c_str());
  windows::disarm_removal();
}

std::unique_ptr<AtomicOutput> AtomicOutput::prepare(const std::string& destination) {
  auto state = std::make_unique<State>();
  const auto target = windows::resolve_links(utf16_of(destination));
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
  const std::wstring folder = windows::directory_of(state->target);
  const HANDLE directory = ::CreateFileW(folder.empty() ? L"." : folder.c_str(), FILE_ADD_FILE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return nullptr;
  ::CloseHandle(directory);
  return std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state)));
}

std::optional<FileIdentity> AtomicOutput::replaces() const { return state_->replaced; }

std::string AtomicOutput::State::remove_new_file() {
  if (!created) return {};
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  const bool removed = ::DeleteFileW(temporary.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
  created = false;
  windows::disarm_removal();
  return removed ? std::string() : windows::utf8_of(temporary.substr(windows::directory_of(temporary).size()));
}

Committed AtomicOutput::commit(const Content& content) {
  const Commit result = state_->write_and_move(content);
  return {result, result == Commit::Done ? std::string() : state_->remove_new_file()};
}

Commit AtomicOutput::State::write_and_move(const Content& content) {
  State& s = *this;
  const DWORD attributes = ::GetFileAttributesW(s.target.c_str());
  windows::install_removal_handler();
  for (int attempt = 0; attempt < kTemporaryNameAttempts && s.file == INVALID_HANDLE_VALUE; ++attempt) {
    const std::wstring name = random_temporary_name();
    if (name.empty()) return Commit::NotCreated;
    s.temporary = windows::directory_of(s.target) + name;
    s.file = ::CreateFileW(s.temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (s.file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return Commit::NotCreated;
    }
  }
  if (s.file == INVALID_HANDLE_VALUE) return Commit::NotCreated;
  s.created = true;
  if (!windows::arm_removal(s.temporary)) return Commit::NotCreated;

  // The replacement stays hidden or a system file as the old one was; it is
  // new content, so it is marked for archiving again.
  const DWORD kept = windows::kept_attributes(attributes);
  if (kept != 0 && !windows::set_kept_attributes(s.file, kept)) return Commit::NotWritten;
  windows::HandleSink sink(s.file);
  const bool made = content.write_to(sink);
  const bool written = sink.written() && ::FlushFileBuffers(s.file);
  const bool closed = ::CloseHandle(s.file);
  s.file = INVALID_HANDLE_VALUE;
  if (written && !made) return Commit::NotMade;
  // Write-through: the move returns only once it is on the disk.
  if (!written || !closed ||
      !::MoveFileExW(s.temporary.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Commit::NotWritten;
  }
  s.created = false;
  windows::disarm_removal();
  return Commit::Done;
}

}  // namespace sysconv
