// The converter's only contact with the file system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/stream.hpp"

namespace sysconv {

// Which file a name leads to (device and inode, or volume and file ID).
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t file;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a run saw of a file, to tell later whether it is still the file it
// read, as it read it: which file, its size, and the times its content and
// its status last changed. Every check of "the same file as read" is this
// one comparison.
struct SeenFile {
  struct Time {
    std::int64_t seconds = 0;
    std::int64_t fraction = 0;  // nanoseconds, or the platform's finer unit
    friend bool operator==(const Time&, const Time&) = default;
  };
  FileIdentity identity{};
  std::uint64_t size = 0;
  Time content_changed;
  Time status_changed;
  friend bool operator==(const SeenFile&, const SeenFile&) = default;
};

// Where a name finally leads, its links followed as the program follows
// them (for a source and a destination alike): the directory that holds
// it, its name there, and the file there, if there is one.
struct Location {
  FileIdentity directory;
  std::string name;
  std::optional<FileIdentity> file;
  // The name as the file system compares names: without regard to letter
  // case on Windows.
  std::string compared_name;

  // Whether both lead to one name in one directory.
  bool same_place(const Location& other) const {
    return directory == other.directory && compared_name == other.compared_name;
  }
};

// nullopt where the path cannot be followed: a link that may not be
// followed or loops, a directory on the way that does not exist.
std::optional<Location> locate(const std::string& path);

class AtomicOutput;

class SourceFile final : public ByteSource {
 public:
  // Only a regular file opens; nothing is read yet. Links on the way are
  // followed only where the kernel's protected-links rule would follow
  // them: in a sticky directory writable by all, only the user's own links
  // and its owner's.
  static std::unique_ptr<SourceFile> open(const std::string& path);
  ~SourceFile() override;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  std::optional<std::size_t> read(std::span<char> buffer) override;
  std::optional<std::uint64_t> expected_size() const override;
  std::uint64_t length() const { return length_; }
  FileIdentity identity() const { return *location_.file; }
  // Where its name led when it was opened.
  const Location& location() const { return location_; }
  // The file as it was when opened.
  const SeenFile& seen() const;
  // Whether the file is still as it was when opened (its SeenFile).
  bool unchanged_since_opened() const;
  // Whether its name, in the directory where its links led, still leads
  // to it, a regular file: not where it was moved, replaced or made a link.
  bool still_named() const;
  // Whether the bytes read so far fit the length found when it was opened
  // (all of them, once the end was reached), and the file is unchanged
  // since: what was read is what it held throughout.
  bool unchanged() const override;
  // Reads it again from its first byte, through the same handle, so that
  // a second pass reads the very file the first did. False where it fails.
  bool rewind() override;
  // The name it was opened by, opened again in the directory where its
  // links led, never by walking its path again: the file that stands there
  // now, for one replaced since. nullptr where none opens.
  std::unique_ptr<SourceFile> reopen() const;

 private:
  friend class AtomicOutput;  // which replaces it in place, or writes beside it
  struct Handle;
  SourceFile(std::unique_ptr<Handle> handle, std::uint64_t length, Location location);
  // The file `handle` holds open by `name`, checked and measured; nullptr
  // for one that is no regular file.
  static std::unique_ptr<SourceFile> adopt(std::unique_ptr<Handle> handle, std::string name);
  std::unique_ptr<Handle> handle_;
  std::uint64_t length_;
  Location location_;  // its `file` always set
};

// Before anything else is opened: makes each closed standard descriptor
// lead to the null device, so that no file opened later becomes standard
// output, and tells whether standard output was one of them. False where
// that fails.
bool reserve_standard_descriptors(bool& output_was_closed);

// Lets the process hold as many files open as the system lets it (the
// soft limit raised to the hard one), for a batch that holds every file it
// changes until all are written.
void allow_most_open_files();

// Where a document installed with the program lies (settings.md): beside
// the executable as an install puts it (PREFIX/share/doc/sysconv for
// PREFIX/bin/sysconv), or, where it is not there (a build tree), where
// this build installs it.
std::string installed_document(std::string_view name);

// The file that standard output leads to, where it leads to one on disk.
std::optional<FileIdentity> standard_output_file();

// Keeps a few descriptors free while a run opens and locks every file it
// changes, so that the work after (reading, new files, folders) has them:
// given back at its end. Where the process runs out of descriptors before
// that, ran_out() says so, and the files held then are as many as fit.
class DescriptorReserve {
 public:
  DescriptorReserve();
  ~DescriptorReserve();
  DescriptorReserve(const DescriptorReserve&) = delete;
  DescriptorReserve& operator=(const DescriptorReserve&) = delete;
  // Whether an open that failed just now, with errno cleared before it,
  // failed for want of descriptors, or the process may open none now.
  static bool ran_out();

 private:
  std::vector<int> held_;
};

// Holds back the signals that would end the run (on Windows, the console's
// events: Ctrl-C, closing the window) from hold() until release() or its
// end, so that a batch's renames are all made or none: a signal that comes
// meanwhile is acted on once they are released, as it would have been
// (its new files already removed, since there are none left).
class HeldSignals {
 public:
  HeldSignals() = default;
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  void hold();
  void release();

 private:
  bool held_ = false;
};

enum class Commit : std::uint8_t {
  Done,
  NotCreated,    // no new file could be made beside the destination
  NotWritten,    // a write, sync or rename failed
  NotMade,       // the content could not be made; its maker said why
  NotPermitted,  // the system forbids the new file or the rename, whatever the permissions
  Replaced,      // the name no longer leads to the file it led to when prepared
  Changed,       // in place: the file read changed since it was read
  Withheld,      // all or none: not put in place, since another output of its batch could not be
  NotDurable,    // in place, but the sync that makes the rename last failed: not known to be on disk
};

// Why a destination cannot be replaced, found before anything is made.
enum class OutputRefusal : std::uint8_t {
  None,
  // Not a writable regular file, a link that may not or cannot be
  // followed, or a directory where no file can be made.
  CannotOpen,
  // What the system forbids whatever the permissions: an append-only or
  // immutable file or directory, another user's file in a sticky directory.
  NotPermitted,
  Busy,      // in place: another run or program holds the file's lock
  Replaced,  // in place: the name leads to another file than the one opened, or it changed before it was read
};

// What a new file is to hold: bytes at hand, or bytes that a maker streams
// into it (an edited text form, which is never held whole). It refers to
// either, which must outlive it.
class Content {
 public:
  using Maker = std::function<bool(ByteSink&)>;
  Content(std::string_view bytes) : bytes_(bytes) {}
  Content(const std::string& bytes) : bytes_(bytes) {}
  // The maker itself is called, not a copy, so that what it holds (an open
  // source) is let go when it is done.
  explicit Content(const Maker& maker) : maker_(&maker) {}
  // Writes it into `sink`; false where the maker could not make it.
  bool write_to(ByteSink& sink) const {
    if (maker_ == nullptr) {
      sink.write(bytes_);
      return true;
    }
    return (*maker_)(sink);
  }

 private:
  std::string_view bytes_;
  const Maker* maker_ = nullptr;
};

// How putting a new file in place ended, and, where it failed and its new
// file could not be removed again (a directory that only takes new files),
// that file's name in the destination's directory, for the user to delete.
struct Committed {
  Commit result;
  std::string left_behind;
};

// Replaces a file as a whole or not at all: the content goes to a new file
// beside the destination, which is renamed over it only once everything is
// written and synced. Until then the destination keeps its old content;
// abandoned, interrupted by a signal or Ctrl-C, the new file is removed.
class AtomicOutput {
 public:
  // An output ready to be committed, or why there is none. Nothing is
  // created or changed in making one.
  struct Ready {
    std::unique_ptr<AtomicOutput> output;
    OutputRefusal refusal = OutputRefusal::None;
  };

  // The destination found by its path. Fails where it could not be
  // written: an existing one that is not a writable regular file, a link
  // that may not or cannot be followed, a directory where no file can be
  // made, or what the system forbids.
  static Ready prepare(const std::string& destination);
  // `name` in the directory that the source's path led its walk to (links
  // in that directory followed as for any destination), reached through
  // the directory the walk opened, never by its path again. Just before
  // the rename the name must still lead to the file it led to here.
  static Ready prepare_beside(const SourceFile& source, const std::string& name);
  // The source itself, where its links led, through the directory its walk
  // opened. Takes the file's advisory locks, never waiting: Busy where
  // another run or program holds one. Keeps them until the output is done.
  // Just before the rename the name must still lead to that file,
  // unchanged since it was opened: else nothing is written (Replaced,
  // Changed). Replaced here where the name leads to another file than the
  // source, or the source changed before it was read: the file there is
  // to be opened again. The new file takes its owner, mode and attributes
  // from the file read, through the locked descriptor.
  static Ready prepare_in_place(const SourceFile& source);
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // The file the destination led to when prepared, where there was one.
  std::optional<FileIdentity> replaces() const;

  // Writes `content` and puts it in place, with what the old file keeps.
  // Anything but Done leaves the destination as it was, except a failed
  // sync of its directory after the rename (NotWritten): the new file is
  // then in place but may not survive a power cut.
  Committed commit(const Content& content);

 private:
  friend class OutputBatch;
  struct State;
  explicit AtomicOutput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Outputs of one run made durable together: each is written at once, and
// finish() syncs them with one sync of their file system where the platform
// has one, then puts each in place and syncs each directory once. Until
// then every destination keeps its old content; abandoned, the new files
// are removed.
class OutputBatch {
 public:
  // How many new files, and how many directories they lie in, a batch holds
  // at most, so that a run's memory and open files stay the same however
  // many files it converts. A fleet of a thousand terminals is one batch:
  // each batch costs two syncs of the disk. Fewer directories where the
  // process may open fewer files: each costs a descriptor or two.
  static constexpr std::size_t kMostOutputs = 1024;
  static constexpr std::size_t kMostDirectories = 256;
  // A batch whose outputs are put in place all or none (finish_together)
  // holds every one of them until the end: at most this many, in any
  // number of directories, as far as the process may open files.
  static constexpr std::size_t kMostTogether = 4096;

  OutputBatch();
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Writes the new file. Anything but Done: the output is dropped, its
  // destination as it was.
  Committed add(std::unique_ptr<AtomicOutput> output, const Content& content);
  bool full() const;
  bool empty() const { return outputs_.empty(); }
  // One result for each output added with Done, in their order.
  std::vector<Committed> finish();
  // The same, all or none: every output is first checked as it was
  // prepared (the file in place the one read, unchanged); where one is
  // not, none is put in place (the others Withheld). `signals` are held
  // from the first rename on, and left held for the caller to release once
  // it has said what must be said of a partial result. Only a failure of
  // a rename itself, or of a sync after it, leaves some in place and not
  // others.
  std::vector<Committed> finish_together(HeldSignals& signals);
  // Drops every output: each new file removed, each lock let go.
  void abandon();

 private:
  struct Directories;  // those the outputs lie in, each open once
  // Each output's result, every output ended and the batch emptied.
  std::vector<Committed> ended(const std::vector<Commit>& results);
  std::vector<std::unique_ptr<AtomicOutput>> outputs_;
  std::unique_ptr<Directories> directories_;
};

}  // namespace sysconv
