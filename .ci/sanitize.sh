#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# fresh directory and runs the whole test suite under them. A report of
# either stops the process that made it, and the test fails.
#   SANITIZE_BUILD  build directory (default build-sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${SANITIZE_BUILD:-build-sanitize}
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Also for the converter processes the end-to-end tests start.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

rm -rf "$build"
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DSYSCONV_SANITIZE=ON -DSYSCONV_WERROR=ON
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

# Permissions do not bind root, so some end-to-end tests skip themselves
# under it; where the tests ran as root, all of them run once more as an
# unprivileged user.
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  program=$PWD/$build/sysconv
  if "${as_nobody[@]}" test -x "$program"; then
    echo "--- end-to-end tests as an unprivileged user"
    SYSCONV_EXE=$program TMPDIR=/tmp "${as_nobody[@]}" "$PWD/$build/tests/sysconv_e2e_tests" \
      --gtest_brief=1
  else
    echo "--- end-to-end tests as an unprivileged user skipped: $program is out of its reach"
  fi
fi
