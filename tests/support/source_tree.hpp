// Where the tests find the files of the source tree they read (examples/,
// docs/, tests/golden/): the tree they were built from, or the copy that
// SYSCONV_SOURCE_DIR names in the environment, for a run as a user who
// cannot reach the tree (.ci/sanitize.sh).
#pragma once

#include <cstdlib>
#include <filesystem>

namespace sysconv::testing {

inline std::filesystem::path source_tree() {
  const char* copy = std::getenv("SYSCONV_SOURCE_DIR");
  if (copy != nullptr && *copy != '\0') return std::filesystem::path(copy);
  return std::filesystem::path(SYSCONV_SOURCE_DIR);
}

}  // namespace sysconv::testing
