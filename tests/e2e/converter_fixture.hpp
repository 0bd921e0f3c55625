// A scratch directory and the converter under test, for end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/container.hpp"
#include "config/record.hpp"
#include "process.hpp"
#include "support/messages.hpp"
#include "support/source_tree.hpp"
#include "text/writer.hpp"

namespace sysconv::testing {

namespace fs = std::filesystem;

inline constexpr int kSourceFailed = -1;
inline constexpr int kDestinationFailed = -2;

// Names in the tests are UTF-8, as the converter keeps them; a std::string
// path would go through the ANSI code page on Windows.
inline fs::path utf8_path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

inline std::string utf8_name(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

inline void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The lines of a program's output, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Each line of `text` without `prefix` where it begins with it: a check's
// "FILE: " in front of what a conversion says alone.
inline std::string without_prefix(const std::string& text, const std::string& prefix) {
  std::string out;
  for (const std::string& line : lines_of(text)) out += (line.starts_with(prefix) ? line.substr(prefix.size()) : line) + "\n";
  return out;
}

inline std::string container_of(const sysconv::Record& record) {
  sysconv::StringSink sink;
  sysconv::write_container(sink, record);
  return sink.take();
}

// What a text form without settings compiles to.
inline std::string default_container() {
  sysconv::Record record;
  record.store(sysconv::Field::TONE_COUNT, 5);
  return container_of(record);
}

inline std::string canonical_text(const sysconv::Record& record) {
  sysconv::IgnoredMessages messages;
  std::string text = sysconv::text_form_of(record, messages);
#ifdef _WIN32
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  text = crlf;
#endif
  return text;
}

// Names each case of a value-parametrized test by its `name`; a case's
// PrintTo shows the same name where a case fails.
struct ByName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("SYSCONV_EXE");
    ASSERT_NE(program, nullptr) << "SYSCONV_EXE names the executable under test";
    program_ = fs::absolute(program);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A suffix of its own, so that suites run at the same time keep apart;
    // one directory, though the names of parametrized tests hold "/".
    std::string name = "sysconv-e2e-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
                       std::to_string(std::random_device{}());
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Windows does not delete a read-only file.
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  RunResult run(const std::vector<std::string>& arguments, const sysconv::testing::RunOptions& options = {}) {
    RunResult result = run_program(program_, arguments, dir_, options);
    EXPECT_EQ(result.errors, "") << "nothing goes to standard error";
    return result;
  }
  // For the runs that say something on standard error.
  RunResult run_misused(const std::vector<std::string>& arguments, const sysconv::testing::RunOptions& options = {}) {
    return run_program(program_, arguments, dir_, options);
  }

  // Every name in the scratch directory, so that a stray file shows.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(utf8_name(entry.path().filename()));
    return names;
  }

  fs::path path(const std::string& name) const { return dir_ / utf8_path(name); }
  void put(const std::string& name, std::string_view content) const { write_file(path(name), content); }
  std::string get(const std::string& name) const { return read_file(path(name)); }

  fs::path program_;
  fs::path dir_;
};

}  // namespace sysconv::testing
