// The converter when the world around it fails: writes that stop part-way,
// sources and destinations that are not plain files, sources that cannot be
// read, standard output that takes nothing, odd sizes and odd bytes. Every
// case checks the message, the status, that an earlier destination is
// exactly as it was and that no temporary file is left behind.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "converter_fixture.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>
#endif

namespace sysconv::testing {
namespace {

const std::string kEarlierBinary = "an earlier SYSTEM.DAT";
const std::string kEarlierText = "; an earlier decompiled text, with edits\nBRIGHTNESS=7\n";

class Faults : public Converter {
 protected:
  void put_earlier_destinations() {
    put("SYSTEM.DAT", kEarlierBinary);
    put("SYSTEM.INI.decompiled", kEarlierText);
  }
  void expect_earlier_destinations() {
    EXPECT_EQ(get("SYSTEM.DAT"), kEarlierBinary);
    EXPECT_EQ(get("SYSTEM.INI.decompiled"), kEarlierText);
  }
  // A refused run: its message and status, and not a file more or less
  // than before it (so no temporary file either).
  void expect_refused(const std::vector<std::string>& arguments, int status, const std::string& message) {
    const std::set<std::string> before = files();
    const RunResult result = run(arguments);
    EXPECT_EQ(result.status, shown_status(status));
    EXPECT_EQ(result.output, message);
    EXPECT_EQ(files(), before);
  }

#ifndef _WIN32
  // Runs the converter from a POSIX shell that first runs `setup`.
  RunResult run_after(const std::string& setup, const std::vector<std::string>& arguments) {
    std::vector<std::string> shell{"-c", setup + "\nexec \"$0\" \"$@\"", program_.string()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    RunResult result = run_program("/bin/sh", shell, dir_);
    EXPECT_EQ(result.errors, "");
    return result;
  }
#endif
};

std::string header(std::uint32_t outer, std::uint32_t inner) {
  std::string bytes = "QVR ....SYS ....";
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[4 + i] = static_cast<char>((outer >> (8 * i)) & 0xFFU);
    bytes[12 + i] = static_cast<char>((inner >> (8 * i)) & 0xFFU);
  }
  return bytes;
}

std::string image_bytes(const Record& record) { return {record.image().begin(), record.image().end()}; }

#ifndef _WIN32

bool running_as_root() { return ::geteuid() == 0; }

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

bool names_a_fifo(const fs::path& path) {
  std::error_code error;
  return fs::is_fifo(fs::status(path, error));
}

// Frees a converter that waits on a FIFO: after a grace period it opens the
// FIFO's other end, so that a blocking open returns and the test fails
// instead of hanging.
class FifoWatch {
 public:
  explicit FifoWatch(const fs::path& fifo)
      : thread_([this, fifo](std::stop_token stop) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          while (!stop.stop_requested()) {
            waited_ = true;
            for (const int mode : {O_WRONLY, O_RDONLY}) {
              const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK);
              if (fd >= 0) ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  // Call once the run is over.
  bool waited() {
    thread_.request_stop();
    thread_.join();
    return waited_;
  }

 private:
  std::atomic<bool> waited_{false};
  std::jthread thread_;
};

TEST_F(Faults, WriteFailuresLeaveNoFileBehind) {
  // A size limit of 0 stops the first write, one of 512 bytes (1 block)
  // stops one in the middle of the file.
  const struct {
    const char* limit;
    std::vector<std::string> arguments;
    std::string destination;
    bool earlier;  // whether a destination is there before the run
  } cases[] = {
      {"0", {}, "SYSTEM.DAT", false},
      {"0", {"good.dat"}, "SYSTEM.INI.decompiled", false},
      {"1", {}, "SYSTEM.DAT", true},
      {"1", {"good.dat"}, "SYSTEM.INI.decompiled", true},
      {"1", {}, "SYSTEM.DAT", false},
  };
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("good.dat", default_container());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + " " + c.destination + (c.earlier ? " replacing" : " new"));
    fs::remove(path("SYSTEM.DAT"));
    fs::remove(path("SYSTEM.INI.decompiled"));
    if (c.earlier) put_earlier_destinations();
    const std::set<std::string> before = files();
    const RunResult result = run_after(std::string("trap '' XFSZ; ulimit -f ") + c.limit, c.arguments);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.output, shown(MessageId::DestinationWrite, {c.destination}));
    if (c.earlier) expect_earlier_destinations();
    EXPECT_EQ(files(), before);
  }
}

TEST_F(Faults, FileSizeLimitIsAWriteFailureEvenWhereItsSignalIsNotIgnored) {
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put_earlier_destinations();
  const std::set<std::string> before = files();
  const RunResult result = run_after("trap - XFSZ; ulimit -f 1", {});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::DestinationWrite, {"SYSTEM.DAT"}));
  expect_earlier_destinations();
  EXPECT_EQ(files(), before);
}

// Every write to standard output is checked, in every mode: a failure is
// one line on standard error at the end and status -2, after the files are
// converted all the same. Standard output that cannot take the converted
// bytes of -o - is refused before the source is read.
TEST_F(Faults, StandardOutputThatFailsIsReported) {
  // More messages than a pipe holds.
  std::string text;
  for (int line = 0; line < 5000; ++line) text += "Foo=1\n";
  put("SYSTEM.INI", text);
  put("site.ini", "BRIGHTNESS=7\n");
  put("good.dat", default_container());
  // A pipe whose reader has gone before the converter starts: a FIFO
  // opened at both ends, then its one reader closed.
  const std::string no_reader = "mkfifo pipe && exec 3<>pipe 4>pipe 3<&- && rm pipe && exec >&4 4>&-";
  const std::string failed = shown(MessageId::StandardOutputWrite, {});
  const struct {
    const char* what;
    std::string setup;
    std::vector<std::string> arguments;
    std::string errors;
    std::string converted;  // the destination the run writes all the same, if any
  } cases[] = {
      {"a conversion's messages, standard output closed", "exec >&-", {}, failed, "SYSTEM.DAT"},
      {"a conversion's messages, no reader", no_reader, {}, failed, "SYSTEM.DAT"},
      {"a conversion's messages, disk full", "exec >/dev/full", {}, failed, "SYSTEM.DAT"},
      {"--get, disk full", "exec >/dev/full", {"--get", "BRIGHTNESS", "site.ini"}, failed, ""},
      {"--get, no reader", no_reader, {"--get", "BRIGHTNESS", "site.ini"}, failed, ""},
      {"--get, standard output closed", "exec >&-", {"--get", "BRIGHTNESS", "site.ini"}, failed, ""},
      {"--diff, disk full", "exec >/dev/full", {"--diff", "site.ini"}, failed, ""},
      {"--check, disk full", "exec >/dev/full", {"--check", "site.ini", "SYSTEM.INI"}, failed, ""},
      {"--help, disk full", "exec >/dev/full", {"--help"}, failed, ""},
      {"--version, disk full", "exec >/dev/full", {"--version"}, failed, ""},
      {"--version, no reader", no_reader, {"--version"}, failed, ""},
      // The converted bytes themselves: told once, as their destination.
      {"-o -, disk full", "exec >/dev/full", {"-o", "-", "good.dat"}, shown(MessageId::DestinationWrite, {"-"}), ""},
      {"-o -, standard output closed", "exec >&-", {"-o", "-", "good.dat"},
       shown(MessageId::StandardOutputClosed, {}), ""},
      {"-o -, appended to its own source", "exec >>good.dat", {"-o", "-", "good.dat"},
       shown(MessageId::SameFile, {"good.dat"}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("SYSTEM.DAT"));
    std::vector<std::string> shell{"-c", c.setup + "\nexec \"$0\" \"$@\"", program_.string()};
    shell.insert(shell.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = run_program("/bin/sh", shell, dir_);
    EXPECT_EQ(result.status, shown_status(kDestinationFailed));
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(get("good.dat"), default_container());
    std::set<std::string> expected{"SYSTEM.INI", "site.ini", "good.dat"};
    if (!c.converted.empty()) {
      expected.insert(c.converted);
      EXPECT_EQ(get(c.converted), default_container());
    }
    EXPECT_EQ(files(), expected);
  }
}

// A link of the kernel's to a file that was deleted leads to no name: its
// text, "NAME (deleted)", is not followed.
TEST_F(Faults, DestinationThatIsALinkToADeletedFileIsRefused) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd here";
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  const RunResult result = run_after("exec 3>gone.DAT && rm gone.DAT", {"-o", "/proc/self/fd/3", "SYSTEM.INI"});
  EXPECT_EQ(result.status, shown_status(kDestinationFailed));
  EXPECT_EQ(result.output, shown(MessageId::DestinationOpen, {"/proc/self/fd/3"}));
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI"}));
}

struct UnfitDestination {
  const char* name;
  std::string needs;  // a file the case needs, if any
  void (*make)(const fs::path&);
};
void PrintTo(const UnfitDestination& c, std::ostream* out) { *out << c.name; }

const UnfitDestination kUnfitDestinations[] = {
    {"Directory", "",
     [](const fs::path& at) {
       fs::create_directories(at);
       write_file(at / "inside", "kept");
     }},
    {"Fifo", "", [](const fs::path& at) { make_fifo(at); }},
    {"LinkToADirectory", "",
     [](const fs::path& at) {
       fs::create_directories(at.parent_path() / "elsewhere");
       fs::create_directory_symlink("elsewhere", at);
     }},
    // A file no one may write, on a read-only file system.
    {"LinkToAFileOnAReadOnlyFileSystem", "/proc/version",
     [](const fs::path& at) { fs::create_symlink("/proc/version", at); }},
};

class DestinationThatCannotBeAFile : public Faults, public ::testing::WithParamInterface<UnfitDestination> {};

TEST_P(DestinationThatCannotBeAFile, IsRefused) {
  const UnfitDestination& kind = GetParam();
  if (!kind.needs.empty() && !fs::exists(kind.needs)) GTEST_SKIP() << "no " << kind.needs << " here";
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("good.dat", default_container());
  for (const auto& [arguments, destination] :
       {std::pair{std::vector<std::string>{}, std::string("SYSTEM.DAT")},
        std::pair{std::vector<std::string>{"good.dat"}, std::string("SYSTEM.INI.decompiled")}}) {
    SCOPED_TRACE(destination);
    kind.make(path(destination));
    std::unique_ptr<FifoWatch> watch;
    if (names_a_fifo(path(destination))) watch = std::make_unique<FifoWatch>(path(destination));
    expect_refused(arguments, kDestinationFailed, shown(MessageId::DestinationOpen, {destination}));
    if (watch) {
      EXPECT_FALSE(watch->waited()) << "the run waited on the FIFO";
    }
    if (std::string_view(kind.name) == "Directory") {
      EXPECT_EQ(read_file(path(destination) / "inside"), "kept");
    }
    fs::remove_all(path(destination));
    fs::remove_all(path("elsewhere"));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, DestinationThatCannotBeAFile, ::testing::ValuesIn(kUnfitDestinations), ByName());

// The destinations could be written, but no new file made beside them.
TEST_F(Faults, DirectoryWithoutWritePermissionIsRefused) {
  if (running_as_root()) GTEST_SKIP() << "permissions do not bind root";
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("good.dat", default_container());
  put_earlier_destinations();
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  expect_refused({}, kDestinationFailed, shown(MessageId::DestinationOpen, {"SYSTEM.DAT"}));
  expect_refused({"good.dat"}, kDestinationFailed, shown(MessageId::DestinationOpen, {"SYSTEM.INI.decompiled"}));
  fs::permissions(dir_, fs::perms::owner_all);
  expect_earlier_destinations();
}

TEST_F(Faults, SourceThatIsNotARegularFileIsRefused) {
  const struct {
    const char* what;
    std::string source;  // also the argument; "" for SYSTEM.INI without one
    void (*make)(const fs::path&);
  } cases[] = {
      {"directory", "", [](const fs::path& at) { fs::create_directories(at); }},
      {"directory", "folder.dat", [](const fs::path& at) { fs::create_directories(at); }},
      {"FIFO", "", [](const fs::path& at) { make_fifo(at); }},
      {"FIFO", "pipe.dat", [](const fs::path& at) { make_fifo(at); }},
      {"link to itself", "loop.ini", [](const fs::path& at) { fs::create_symlink(at.filename(), at); }},
      {"link to nothing", "gone.dat", [](const fs::path& at) { fs::create_symlink("nowhere.dat", at); }},
  };
  for (const auto& c : cases) {
    const std::string source = c.source.empty() ? "SYSTEM.INI" : c.source;
    SCOPED_TRACE(std::string(c.what) + " " + source);
    put_earlier_destinations();
    c.make(path(source));
    std::unique_ptr<FifoWatch> watch;
    if (names_a_fifo(path(source))) watch = std::make_unique<FifoWatch>(path(source));
    const std::vector<std::string> arguments = c.source.empty() ? std::vector<std::string>{} : std::vector{c.source};
    expect_refused(arguments, kSourceFailed, shown(MessageId::SourceOpen, {source}));
    if (watch) {
      EXPECT_FALSE(watch->waited()) << "the run waited on the FIFO";
    }
    expect_earlier_destinations();
    fs::remove_all(path(source));
  }
}

TEST_F(Faults, SourceWithoutReadPermissionIsRefused) {
  if (running_as_root()) GTEST_SKIP() << "permissions do not bind root";
  put_earlier_destinations();
  put("SYSTEM.INI", "BRIGHTNESS=30\n");
  put("locked.dat", default_container());
  fs::permissions(path("SYSTEM.INI"), fs::perms::none);
  fs::permissions(path("locked.dat"), fs::perms::none);
  expect_refused({}, kSourceFailed, shown(MessageId::SourceOpen, {"SYSTEM.INI"}));
  expect_refused({"locked.dat"}, kSourceFailed, shown(MessageId::SourceOpen, {"locked.dat"}));
  expect_earlier_destinations();
}

// A source that opens as a regular file and then fails to read. Linux has
// one at hand: a process's own memory, whose first page is never mapped.
// (A source removed after it was opened still reads on POSIX systems, so
// removal cannot fail a run there.)
TEST_F(Faults, SourceThatFailsToReadWritesNothing) {
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
  put_earlier_destinations();
  put("memory.DAT", kEarlierBinary);
  fs::create_symlink("/proc/self/mem", path("memory.ini"));
  fs::create_symlink("/proc/self/mem", path("memory.dat"));
  expect_refused({"memory.ini"}, kSourceFailed, shown(MessageId::SourceRead, {"memory.ini"}));
  expect_refused({"memory.dat"}, kSourceFailed, shown(MessageId::SourceRead, {"memory.dat"}));
  expect_earlier_destinations();
  EXPECT_EQ(get("memory.DAT"), kEarlierBinary);
}

// A length that only 32 bits of it would match: the header of a 912-byte
// file on a file 4 GiB longer.
TEST_F(Faults, SourceLongerThanALengthFieldCounts) {
  put_earlier_destinations();
  put("huge.dat", default_container());
  std::error_code error;
  fs::resize_file(path("huge.dat"), (std::uintmax_t{1} << 32) + kContainerSize, error);
  if (error) GTEST_SKIP() << "no file of 4 GiB here: " << error.message();
  expect_refused({"huge.dat"}, kSourceFailed, shown(MessageId::NotContainer, {}));
  expect_earlier_destinations();
}

#endif  // _WIN32

enum class Link { None, Hard, Symbolic };

struct OtherName {
  const char* name;
  std::string argument;  // "" for none; "/" for the file's absolute name
  std::string file;      // the one file both names lead to
  std::string link;      // the other name
  Link kind;
};
void PrintTo(const OtherName& c, std::ostream* out) { *out << c.name; }

const OtherName kOtherNames[] = {
    {"AbsoluteName", "/", "SYSTEM.INI.decompiled", "", Link::None},
    {"HardLink", "copy.dat", "SYSTEM.INI.decompiled", "copy.dat", Link::Hard},
    {"SymbolicLink", "link.dat", "SYSTEM.INI.decompiled", "link.dat", Link::Symbolic},
    {"SymbolicLinkToTheBinaryFile", "site.ini", "site.DAT", "site.ini", Link::Symbolic},
    {"DestinationLinkedToTheSource", "", "SYSTEM.INI", "SYSTEM.DAT", Link::Symbolic},
};

class SourceThatIsTheDestination : public Faults, public ::testing::WithParamInterface<OtherName> {};

TEST_P(SourceThatIsTheDestination, UnderAnotherNameIsRefused) {
  const OtherName& c = GetParam();
  put(c.file, "BRIGHTNESS=7\n");
  std::error_code error;
  if (c.kind == Link::Hard) fs::create_hard_link(path(c.file), path(c.link), error);
  if (c.kind == Link::Symbolic) fs::create_symlink(c.file, path(c.link), error);
  if (error) GTEST_SKIP() << "no such links here: " << error.message();
  std::vector<std::string> arguments;
  if (c.argument == "/") {
    arguments = {path(c.file).string()};
  } else if (!c.argument.empty()) {
    arguments = {c.argument};
  }
  // As messages show it: as typed, a Windows path with its backslashes.
  const std::string shown_name = arguments.empty() ? std::string("SYSTEM.INI") : arguments.front();
  std::string message = shown(MessageId::SameFile, {shown_name});
  // A text form that would be decompiled over itself.
  if (c.file == "SYSTEM.INI.decompiled") message += shown(MessageId::HintRenameFirst, {shown_name});
  expect_refused(arguments, kDestinationFailed, message);
  EXPECT_EQ(get(c.file), "BRIGHTNESS=7\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, SourceThatIsTheDestination, ::testing::ValuesIn(kOtherNames), ByName());

TEST_F(Faults, SourcesAroundTheSizesOfTheHeaderAndTheFile) {
  Record written;
  written.store(Field::BRIGHTNESS, 77);
  written.store(Field::RESULT_COLOR3, 0x0000FF00);  // blue: its last byte is 0, the default's is not
  const std::string payload = image_bytes(written) + "+";
  const struct {
    std::size_t size;
    std::uint32_t outer;
    std::uint32_t inner;
    bool accepted;
  } cases[] = {
      {0, 0, 0, false},      {15, 7, 0, false},       {16, 8, 0, true},        {16, 904, 896, false},
      {911, 903, 895, true}, {911, 904, 896, false},  {912, 904, 896, true},   {912, 905, 896, false},
      {913, 905, 897, true}, {913, 904, 896, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, lengths " + std::to_string(c.outer) + " and " +
                 std::to_string(c.inner));
    put_earlier_destinations();
    put("sized.bin", (header(c.outer, c.inner) + payload).substr(0, c.size));
    if (!c.accepted) {
      expect_refused({"sized.bin"}, kSourceFailed, shown(MessageId::NotContainer, {}));
      expect_earlier_destinations();
      continue;
    }
    Record expected;
    expected.overlay(std::span(written.image()).first(std::min<std::size_t>(c.size - 16, kRecordSize)));
    const RunResult result = run({"sized.bin"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(expected));
    EXPECT_EQ(files(), (std::set<std::string>{"sized.bin", "SYSTEM.DAT", "SYSTEM.INI.decompiled"}));
  }

  // As text forms, the same sizes are only lines.
  Record bright;
  bright.store(Field::BRIGHTNESS, 77);
  bright.store(Field::TONE_COUNT, 5);
  for (const std::size_t size : {0, 15, 16, 911, 912, 913}) {
    SCOPED_TRACE(std::to_string(size) + " bytes of text");
    put_earlier_destinations();
    put("text.ini", size == 0 ? "" : "BRIGHTNESS=77\n" + std::string(size - 14, ';'));
    const RunResult result = run({"text.ini"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, size == 0 ? shown(MessageId::NoSetting, {"text.ini", "text.DAT"}) : "");
    EXPECT_EQ(get("text.DAT"), size == 0 ? default_container() : container_of(bright));
    EXPECT_EQ(files(),
              (std::set<std::string>{"sized.bin", "text.ini", "text.DAT", "SYSTEM.DAT", "SYSTEM.INI.decompiled"}));
  }
}

TEST_F(Faults, OneLineOfAHundredMebibytes) {
  {
    std::ofstream out(path("SYSTEM.INI"), std::ios::binary);
    out << "; ";
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << block;
  }
  put("SYSTEM.DAT", kEarlierBinary);
  const RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, shown(MessageId::NoSetting, {"SYSTEM.INI", "SYSTEM.DAT"}));
  EXPECT_EQ(get("SYSTEM.DAT"), default_container());
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT"}));
}

TEST_F(Faults, FilesFullOfZeroBytesAndBytesAbove127) {
  std::string high;
  for (int i = 0; i < 70000; ++i) high.push_back(static_cast<char>(128 + i % 128));
  std::string text = std::string(100000, '\0') + "\n";
  text += std::string("BRIGHTNESS=77\0\xFF\xFE\n", 17);
  text += high + "\n";
  text += "\xA0TERM_NAME=x\n";
  text += "TERM_NAME=\xE4\xF6\xFC\x85\xA0\n";
  text += std::string("\0BRIGHTNESS=1\n", 14);
  text += "AUX_BAUDRATE=\xB2\xB3\n";
  text += std::string(100000, '\0');
  put("SYSTEM.INI", text);
  put("SYSTEM.DAT", kEarlierBinary);
  RunResult result = run({});
  EXPECT_EQ(result.status, 0);
  // Byte 200 of the line begins a character (0xC8), so its echo is cut
  // there; the bytes 0x80 to 0x9F, C1 controls to a terminal, are escaped.
  std::string echoed;
  for (const char c : high.substr(0, 200)) {
    const auto byte = static_cast<unsigned char>(c);
    echoed += byte <= 0x9F ? "\\x" + std::string(1, "0123456789ABCDEF"[byte >> 4]) + "0123456789ABCDEF"[byte & 15]
                           : std::string(1, c);
  }
  EXPECT_EQ(result.output, "Missing value for '" + echoed + "... (70000 bytes in all)' in line 3\n" +
                               shown(MessageId::UnknownKey, {"\xA0TERM_NAME", "4"}) + "Line 7: " +
                               shown(MessageId::CheckNotANumber, {"AUX_BAUDRATE", "\xB2\xB3", "0"}));
  Record expected;
  expected.store(Field::BRIGHTNESS, 77);
  expected.set_text(Field::TERM_NAME, "\xE4\xF6\xFC\x85\xA0");
  expected.store(Field::AUX_BAUDRATE, 0);
  expected.store(Field::TONE_COUNT, 5);
  EXPECT_EQ(get("SYSTEM.DAT"), container_of(expected));

  // And a SYSTEM.DAT whose payload is all zero bytes or all bytes of 255:
  // what the text form cannot show of them is said as --check says it.
  for (const char fill : {'\0', '\xFF'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(fill)));
    put("filled.dat", header(904, 896) + std::string(kRecordSize, fill));
    RecordImage image;
    image.fill(static_cast<std::uint8_t>(fill));
    result = run({"filled.dat"});
    EXPECT_EQ(result.status, 0);
    const RunResult checked = run({"--check", "filled.dat"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(sorted(lines_of(result.output)), sorted(lines_of(without_prefix(checked.output, "filled.dat: "))));
    if (fill != '\0') {
      EXPECT_NE(result.output.find(shown(MessageId::UnknownColourValue, {"FFFFFFFF"})), std::string::npos);
    }
    EXPECT_EQ(get("SYSTEM.INI.decompiled"), canonical_text(Record(image)));
  }
  EXPECT_EQ(files(), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.DAT", "filled.dat", "SYSTEM.INI.decompiled"}));
}

}  // namespace
}  // namespace sysconv::testing
