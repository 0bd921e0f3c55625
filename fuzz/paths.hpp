// Every input of a text-form target is checked once on each path of the
// byte classes this processor runs, so that a fault of any path is found
// by any fuzzing run, and the smoke run of the tests, wherever it runs.
#pragma once

#include "syntax/byte_classes.hpp"

namespace sysconv::fuzz {

// Runs `check` on every path; the fastest, the last, stays in use.
template <class Check>
void on_every_path(Check check) {
  for (const classes::ScanPath path : classes::available_paths()) {
    classes::use_path(path);
    check();
  }
}

}  // namespace sysconv::fuzz
