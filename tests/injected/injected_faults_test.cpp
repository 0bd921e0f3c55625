// The converter when the system refuses a step of making its output
// durable: a file's sync, a file system's sync, a rename, a directory's
// sync, a write. Each step fails on purpose, in a sysconv linked
// dynamically, by the library tests/injected/fail_calls.c that LD_PRELOAD
// puts in front of the C library. A failure is never reported as success:
// the file replaced stays as it was where the step came before its rename,
// no temporary file is left, and the status and the message say which file
// was not written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/converter_fixture.hpp"
#include "support/source_tree.hpp"

namespace sysconv::testing {
namespace {

const std::string kEarlier = "an earlier SYSTEM.DAT";

class InjectedFaults : public Converter {
 protected:
  void SetUp() override {
    Converter::SetUp();
    library_ = SYSCONV_FAIL_LIBRARY;  // tests/injected/fail_calls.c, built
    example_ = read_file(source_tree() / "examples" / "SYSTEM.INI");
  }

  // The converter with `fail` (CALL or CALL:N) failing, whatever it says
  // on standard error.
  RunResult run_failing_with_errors(const std::string& fail, const std::vector<std::string>& arguments) {
    // Where sanitizers are in the build, their runtime is not the first
    // library; the options the run was given stay.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    std::vector<std::string> command{"LD_PRELOAD=" + library_, "SYSCONV_FAIL=" + fail, "ASAN_OPTIONS=" + asan_options,
                                     program_.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program("/usr/bin/env", command, dir_);
  }
  RunResult run_failing(const std::string& fail, const std::vector<std::string>& arguments) {
    RunResult result = run_failing_with_errors(fail, arguments);
    EXPECT_EQ(result.errors, "") << "nothing goes to standard error";
    return result;
  }

  // The SYSTEM.DAT the example makes, by a run that nothing fails.
  std::string converted_example() {
    put("REFERENCE.INI", example_);
    EXPECT_EQ(run({"REFERENCE.INI"}).status, 0);
    const std::string bytes = get("REFERENCE.DAT");
    fs::remove(path("REFERENCE.INI"));
    fs::remove(path("REFERENCE.DAT"));
    return bytes;
  }

  // A.INI, B.INI and C.INI, the example each, beside an earlier SYSTEM.DAT
  // each: a batch of three conversions.
  void put_three_sites() {
    for (const char* name : {"A", "B", "C"}) {
      put(std::string(name) + ".INI", example_);
      put(std::string(name) + ".DAT", kEarlier);
    }
  }

  std::string library_;
  std::string example_;
};

struct StepCase {
  const char* name;
  const char* fail;
  bool replaced;  // the step comes after the rename: the new file stands, not known to be durable
  friend void PrintTo(const StepCase& step, std::ostream* out) { *out << step.name; }
};

constexpr const char* kNotWritten = "Cannot write destination file SYSTEM.DAT\n";
constexpr const char* kNotDurable =
    "Destination file SYSTEM.DAT is written, but the system did not confirm that it is on disk\n";

class OneFile : public InjectedFaults, public ::testing::WithParamInterface<StepCase> {};

// One text converted over an earlier SYSTEM.DAT.
TEST_P(OneFile, AFailedStepIsAFailedConversion) {
  const StepCase& step = GetParam();
  const std::string expected = converted_example();
  put("SYSTEM.INI", example_);
  put("SYSTEM.DAT", kEarlier);
  const std::set<std::string> before = files();
  const RunResult result = run_failing(step.fail, {"SYSTEM.INI"});
  EXPECT_EQ(result.status, shown_status(-2));
  EXPECT_EQ(result.output, step.replaced ? kNotDurable : kNotWritten);
  EXPECT_EQ(get("SYSTEM.DAT"), step.replaced ? expected : kEarlier);
  EXPECT_EQ(files(), before) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Steps, OneFile,
                         ::testing::Values(StepCase{"WriteOfTheNewFile", "write", false},
                                           StepCase{"SyncOfTheNewFile", "fsync:1", false},
                                           StepCase{"Rename", "renameat", false},
                                           StepCase{"SyncOfTheDirectory", "fsync:2", true}),
                         ByName());

// --set of a SYSTEM.DAT in place: a failed step leaves the file as it was,
// or, past its rename, says it is not known to be written.
TEST_F(InjectedFaults, AnEditInPlaceWhoseSyncFailsLeavesTheFile) {
  put("SYSTEM.INI", example_);
  ASSERT_EQ(run({"SYSTEM.INI"}).status, 0);
  const std::string opened = get("SYSTEM.DAT");
  const std::set<std::string> before = files();
  const RunResult result = run_failing_with_errors("fsync:1", {"--set", "BAUDRATE=9600", "SYSTEM.DAT"});
  EXPECT_EQ(result.status, shown_status(-2));
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "SYSTEM.DAT: Cannot write destination file SYSTEM.DAT\n");
  EXPECT_EQ(get("SYSTEM.DAT"), opened);
  EXPECT_EQ(files(), before);
}

// A batch makes its new files durable with one sync of their file system
// before any rename: where that sync fails, no file is replaced.
TEST_F(InjectedFaults, ABatchWhoseSyncFailsReplacesNoFile) {
  put_three_sites();
  const std::set<std::string> before = files();
  const RunResult result = run_failing("syncfs", {"A.INI", "B.INI", "C.INI"});
  EXPECT_EQ(result.status, shown_status(-2));
  EXPECT_EQ(result.output,
            "A.INI: Cannot write destination file A.DAT\nB.INI: Cannot write destination file B.DAT\n"
            "C.INI: Cannot write destination file C.DAT\n");
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(get(std::string(name) + ".DAT"), kEarlier) << name;
  EXPECT_EQ(files(), before);
}

// One rename of a batch fails: that file stays as it was, the others are
// replaced, and only that one is said.
TEST_F(InjectedFaults, ABatchWhoseSecondRenameFailsReplacesTheOthers) {
  const std::string expected = converted_example();
  put_three_sites();
  const std::set<std::string> before = files();
  const RunResult result = run_failing("renameat:2", {"A.INI", "B.INI", "C.INI"});
  EXPECT_EQ(result.status, shown_status(-2));
  EXPECT_EQ(result.output, "B.INI: Cannot write destination file B.DAT\n");
  EXPECT_EQ(get("A.DAT"), expected);
  EXPECT_EQ(get("B.DAT"), kEarlier);
  EXPECT_EQ(get("C.DAT"), expected);
  EXPECT_EQ(files(), before);
}

// The sync of the directory after a batch's renames fails: the files are
// in place, but not known to be durable, so none is reported written.
TEST_F(InjectedFaults, ABatchWhoseDirectorySyncFailsReportsEveryFile) {
  const std::string expected = converted_example();
  for (const char* name : {"A", "B"}) {
    put(std::string(name) + ".INI", example_);
    put(std::string(name) + ".DAT", kEarlier);
  }
  const RunResult result = run_failing("fsync", {"A.INI", "B.INI"});
  EXPECT_EQ(result.status, shown_status(-2));
  EXPECT_EQ(result.output,
            "A.INI: Destination file A.DAT is written, but the system did not confirm that it is on disk\n"
            "B.INI: Destination file B.DAT is written, but the system did not confirm that it is on disk\n");
  EXPECT_EQ(get("A.DAT"), expected);
  EXPECT_EQ(get("B.DAT"), expected);
}

// --set over several files changes all of them or none: each step of the
// batch that fails, and what the run then says of the files, all on
// standard error, the count last. Which file a failing rename hits is
// read from the files.
struct SetStep {
  const char* name;
  const char* fail;
  std::size_t changed;  // how many of the three hold the new value after the run
  const char* of_unchanged;  // the line told of each file left as it was ("%s": its name), if any
  const char* of_changed;    // and of each file changed
  const char* errors;
  friend void PrintTo(const SetStep& step, std::ostream* out) { *out << step.name; }
};

std::string told(const char* line, const std::string& name) {
  std::string text = line;
  const std::size_t at = text.find("%s");
  return at == std::string::npos ? text : text.replace(at, 2, name);
}

class SetOfSeveral : public InjectedFaults, public ::testing::WithParamInterface<SetStep> {};

TEST_P(SetOfSeveral, SaysWhichFilesChanged) {
  const SetStep& step = GetParam();
  put("SYSTEM.INI", example_);
  ASSERT_EQ(run({"SYSTEM.INI"}).status, 0);
  const std::string opened = get("SYSTEM.DAT");
  for (const char* name : {"A", "B", "C"}) put(std::string(name) + ".DAT", opened);
  const std::set<std::string> before = files();
  const RunResult result = run_failing_with_errors(step.fail, {"--set", "BAUDRATE=9600", "A.DAT", "B.DAT", "C.DAT"});
  EXPECT_EQ(result.status, shown_status(-2));
  std::size_t changed = 0;
  std::string said;
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    const bool is_changed = get(name) != opened;
    changed += is_changed ? 1 : 0;
    const char* line = is_changed ? step.of_changed : step.of_unchanged;
    if (*line != '\0') said += std::string(name) + ": " + told(line, name) + "\n";
  }
  EXPECT_EQ(changed, step.changed);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, said + step.errors);
  EXPECT_EQ(files(), before) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SetOfSeveral,
    ::testing::Values(
        SetStep{"SyncOfTheFileSystem", "syncfs", 0, "Cannot write destination file %s", "",
                "sysconv: 3 of the 3 files cannot be changed as asked, so no file is changed\n"},
        SetStep{"SecondRename", "renameat:2", 2, "Cannot write destination file %s", "",
                "sysconv: 2 of the 3 files are changed and the others are as they were; run the same --set again "
                "to finish\n"},
        SetStep{"SyncOfTheDirectory", "fsync:1", 3, "",
                "Destination file %s is written, but the system did not confirm that it is on disk", ""}),
    ByName());

}  // namespace
}  // namespace sysconv::testing
