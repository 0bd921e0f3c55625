// Replacing a file whole or not at all under Windows: the destination's
// folder held open, a new file made in it, and the replacing rename within
// that folder, never through a path walked again.
// <windows.h> first: <bcrypt.h> builds on its types.
#include "driver/windows/atomic_output_state.hpp"

#include <bcrypt.h>

#include "driver/windows/attributes.hpp"
#include "driver/windows/handle.hpp"
#include "driver/windows/link_walk.hpp"
#include "driver/windows/removal.hpp"
#include "driver/windows/source_handle.hpp"
#include "driver/windows/text.hpp"

namespace sysconv {
namespace {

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

AtomicOutput::Ready made(std::unique_ptr<AtomicOutput> output) { return {std::move(output), OutputRefusal::None}; }

}  // namespace

AtomicOutput::AtomicOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtomicOutput::~AtomicOutput() { state_->remove_new_file(); }

OutputRefusal AtomicOutput::State::find_target(windows::SharedDirectory folder) {
  std::optional<windows::FileState> existing = windows::state_in(folder->get(), target);
  if (existing && (existing->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link is written through: the file it leads to is replaced, in the
    // folder that holds it. One that leads nowhere is refused, rather than
    // replaced by a file of its own.
    const windows::Opened linked = windows::open_in(folder->get(), target, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    const std::wstring final_path = linked.handle.valid() ? windows::final_path_of(linked.handle.get()) : L"";
    const std::wstring final_folder = windows::directory_of(final_path);
    target = final_path.substr(final_folder.size());
    if (target.empty()) return OutputRefusal::CannotOpen;
    folder = windows::open_directory(final_folder);
    if (!folder) return OutputRefusal::CannotOpen;
    existing = windows::state_in(folder->get(), target);
    if (!existing || (existing->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return OutputRefusal::CannotOpen;
  }
  if (existing) {
    // Checked by itself: an administrator could open a read-only file for
    // writing, and the replacing rename would then fail on it.
    if ((existing->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return OutputRefusal::CannotOpen;
    // Opened without truncation: only asks whether it could be written.
    // Windows has no plain question for this short of evaluating the ACL.
    const windows::Opened probe =
        windows::open_in(folder->get(), target, GENERIC_WRITE, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (!probe.handle.valid() || ::GetFileType(probe.handle.get()) != FILE_TYPE_DISK) return OutputRefusal::CannotOpen;
    replaced = existing->identity;
  }
  // Whether a file may be added there, asked of the folder itself: the new
  // file is made only once there is content for it.
  const std::wstring folder_path = windows::final_path_of(folder->get());
  const windows::OwnedHandle adding(::CreateFileW(folder_path.c_str(), FILE_ADD_FILE, kShareAll, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder_path.empty() || !adding.valid()) return OutputRefusal::CannotOpen;
  directory = std::move(folder);
  return OutputRefusal::None;
}

AtomicOutput::Ready AtomicOutput::prepare(const std::string& destination) {
  auto state = std::make_unique<State>();
  const auto place = windows::folder_and_name(utf16_of(destination));
  if (!place) return {nullptr, OutputRefusal::CannotOpen};
  windows::SharedDirectory folder = windows::open_directory(place->first);
  if (!folder) return {nullptr, OutputRefusal::CannotOpen};
  state->target = place->second;
  const OutputRefusal refusal = state->find_target(std::move(folder));
  if (refusal != OutputRefusal::None) return {nullptr, refusal};
  return made(std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state))));
}

AtomicOutput::Ready AtomicOutput::prepare_beside(const SourceFile& source, const std::string& name) {
  auto state = std::make_unique<State>();
  // As Windows reads the name: without trailing dots and blanks, and no
  // device.
  const auto place = windows::folder_and_name(utf16_of(name));
  if (!place) return {nullptr, OutputRefusal::CannotOpen};
  state->target = place->second;
  const OutputRefusal refusal = state->find_target(source.handle_->walked);
  if (refusal != OutputRefusal::None) return {nullptr, refusal};
  state->check_target = true;
  return made(std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state))));
}

AtomicOutput::Ready AtomicOutput::prepare_in_place(const SourceFile& source) {
  auto state = std::make_unique<State>();
  const SourceFile::Handle& read = *source.handle_;
  state->directory = read.directory;
  state->target = read.name;
  state->replaced = source.identity();
  state->check_target = true;
  const HANDLE folder = state->directory->get();
  const auto leads_to_source = [&] {
    const std::optional<windows::FileState> named = windows::state_in(folder, state->target);
    return named && named->identity == source.identity();
  };
  const std::optional<windows::FileState> named = windows::state_in(folder, state->target);
  if (!named || named->identity != source.identity()) return {nullptr, OutputRefusal::Replaced};
  if ((named->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return {nullptr, OutputRefusal::CannotOpen};
  }
  // Opened for writing and shared for reading only: it asks whether the
  // file may be written, and keeps out every other writer, another edit
  // among them, and every rename and removal, until the new file is in
  // place. Another run's or program's hold is never waited for here.
  windows::Opened held = windows::open_in(folder, state->target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                          FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  if (!held.handle.valid()) {
    switch (held.error) {
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION: return {nullptr, OutputRefusal::Busy};
      case ERROR_FILE_NOT_FOUND: return {nullptr, OutputRefusal::Replaced};
      default: return {nullptr, OutputRefusal::CannotOpen};
    }
  }
  state->held = std::move(held.handle);
  const std::optional<windows::FileState> held_state = windows::state_of(state->held.get());
  // The run that held it may have put a new file in its place meanwhile,
  // which is then the one to read.
  if (!held_state || held_state->identity != source.identity() || !leads_to_source() ||
      !source.unchanged_since_opened()) {
    return {nullptr, OutputRefusal::Replaced};
  }
  state->held_seen = source.seen();
  return made(std::unique_ptr<AtomicOutput>(new AtomicOutput(std::move(state))));
}

std::optional<FileIdentity> AtomicOutput::replaces() const { return state_->replaced; }

std::string AtomicOutput::State::remove_new_file() {
  if (!created) return {};
  bool removed = false;
  if (file.valid()) {
    FILE_DISPOSITION_INFO remove{TRUE};
    removed = ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove) != 0;
    file.reset();
  }
  if (!removed) {
    const windows::Opened opened = windows::open_in(directory->get(), temporary, DELETE, kShareAll, FILE_OPEN,
                                                    FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE);
    removed = opened.handle.valid() || opened.error == ERROR_FILE_NOT_FOUND;
  }
  created = false;
  windows::disarm_removal(armed);
  return removed ? std::string() : windows::utf8_of(temporary);
}

Committed AtomicOutput::commit(const Content& content) {
  Commit result = state_->write_new_file(content);
  if (result == Commit::Done) result = state_->put_in_place(false);
  return {result, result == Commit::Done ? std::string() : state_->remove_new_file()};
}

Commit AtomicOutput::State::still_as_prepared() const {
  if (!check_target) return Commit::Done;
  const std::optional<windows::FileState> now = windows::state_in(directory->get(), target);
  if (!now) return replaced ? Commit::Replaced : Commit::Done;
  // A file made where there was none is replaced as if it had come just
  // after the look.
  if (!replaced) return Commit::Done;
  if ((now->attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 || now->identity != *replaced) {
    return Commit::Replaced;
  }
  if (!held.valid()) return Commit::Done;
  const std::optional<windows::FileState> state = windows::state_of(held.get());
  return state && state->seen() == held_seen ? Commit::Done : Commit::Changed;
}

Commit AtomicOutput::State::write_new_file(const Content& content) {
  const HANDLE folder = directory->get();
  // What the new file keeps comes from the file it replaces as prepared:
  // in place the held handle of the file read, else the destination found
  // then, which must still be that file.
  std::optional<windows::FileState> old;
  if (held.valid()) {
    old = windows::state_of(held.get());
    if (!old) return Commit::NotCreated;
  } else if (replaced) {
    old = windows::state_in(folder, target);
    if (old && ((old->attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
                old->identity != *replaced)) {
      return Commit::Replaced;
    }
  }
  // The console's handler removes the new file by its path.
  const std::wstring folder_path = windows::final_path_of(folder);
  if (folder_path.empty()) return Commit::NotCreated;
  windows::install_removal_handler();
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.valid(); ++attempt) {
    temporary = random_temporary_name();
    if (temporary.empty()) return Commit::NotCreated;
    windows::Opened made_file = windows::open_in(folder, temporary, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                                 FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (!made_file.handle.valid() && made_file.error != ERROR_FILE_EXISTS && made_file.error != ERROR_ALREADY_EXISTS) {
      return Commit::NotCreated;
    }
    file = std::move(made_file.handle);
  }
  if (!file.valid()) return Commit::NotCreated;
  created = true;
  armed = windows::arm_removal(folder_path + L"\\" + temporary);

  // The replacement stays hidden or a system file as the old one was; it is
  // new content, so it is marked for archiving again.
  const DWORD kept = windows::kept_attributes(old ? old->attributes : INVALID_FILE_ATTRIBUTES);
  if (kept != 0 && !windows::set_kept_attributes(file.get(), kept)) return Commit::NotWritten;
  windows::HandleSink sink(file.get());
  const bool made = content.write_to(sink);
  const bool written = sink.written() && ::FlushFileBuffers(file.get());
  if (written && !made) return Commit::NotMade;
  if (!written) return Commit::NotWritten;
  return Commit::Done;
}

Commit AtomicOutput::State::put_in_place(bool checked) {
  // As late as can be: what changes between this look and the rename
  // cannot be seen.
  if (!checked) {
    if (const Commit found = still_as_prepared(); found != Commit::Done) return found;
  }
  // Windows renames over no file that is still open.
  held.reset();
  if (!windows::rename_into(file.get(), directory->get(), target)) return Commit::NotWritten;
  created = false;
  windows::disarm_removal(armed);
  // The rename's own record on the disk, as a write-through move makes it.
  const bool flushed = ::FlushFileBuffers(file.get()) != 0;
  file.reset();
  return flushed ? Commit::Done : Commit::NotDurable;
}

}  // namespace sysconv
