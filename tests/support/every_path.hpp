// A fixture for tests that run each case on every path of the byte classes
// this processor runs: the fastest is in use again after each.
#pragma once

#include <gtest/gtest.h>

#include "syntax/byte_classes.hpp"

namespace sysconv::testing {

class EveryPath : public ::testing::Test {
 protected:
  void TearDown() override { classes::use_path(classes::available_paths().back()); }
};

}  // namespace sysconv::testing
