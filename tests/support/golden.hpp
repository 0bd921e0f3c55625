// The golden files of tests/golden/, checked by hand against the record
// layout: a text form, the SYSTEM.DAT it compiles to as a commented hex
// dump, and the text that file decompiles to.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/source_tree.hpp"

namespace sysconv::testing {

inline std::string golden_file(std::string_view name) {
  std::ifstream in(source_tree() / "tests" / "golden" / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing golden file " + std::string(name));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The bytes of a hex dump: each line an offset, then bytes in hexadecimal,
// then an optional "; comment"; lines that begin with ";" are comments. The
// offsets must follow on from one another, so that a dropped or doubled
// line shows.
inline std::string bytes_of_hex_dump(std::string_view dump) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::runtime_error(std::string("not a hex digit: ") + c);
  };
  std::string bytes;
  std::istringstream lines{std::string(dump)};
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::string offset;
    if (!(words >> offset)) continue;
    if (std::stoul(offset, nullptr, 16) != bytes.size()) throw std::runtime_error("offset out of step: " + offset);
    for (std::string word; words >> word;) {
      if (word.size() != 2) throw std::runtime_error("not a byte: " + word);
      bytes.push_back(static_cast<char>(digit(word[0]) * 16 + digit(word[1])));
    }
  }
  return bytes;
}

}  // namespace sysconv::testing
