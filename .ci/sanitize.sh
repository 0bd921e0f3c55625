#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# fresh directory and runs the whole test suite under them. A report of
# either stops the process that made it, and the test fails.
#   SANITIZE_BUILD  build directory (default build-sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/results.sh

build=${SANITIZE_BUILD:-build-sanitize}
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Also for the converter processes the end-to-end tests start.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

rm -rf "$build"
cmake --preset sanitize -B "$build" "${generator[@]}"
cmake --build "$build" --parallel "$jobs"
status=0
junit="$(cd "$build" && pwd)/junit.xml"
ctest --preset sanitize --test-dir "$build" --output-junit "$junit" || status=$?
report_junit "sanitize" "$junit"

# Permissions do not bind root, so some end-to-end tests skip themselves
# under it; where the tests ran as root, all of them run once more as an
# unprivileged user. That user gets a copy of what the run needs in a
# directory of its reach under /tmp (the program, the test program and the
# files of the source tree the tests read), and starts there: the tree may
# lie where only root may go, such as a root user's home or a 0700
# directory from mktemp.
if [[ $(id -u) -ne 0 ]]; then
  echo "--- no second run of the end-to-end tests: they ran as an unprivileged user above"
elif ! command -v setpriv >/dev/null; then
  check_skipped "end-to-end tests as an unprivileged user (setpriv not installed; Debian package util-linux)"
  report_checks "sanitize, unprivileged"
else
  echo "--- end-to-end tests as an unprivileged user"
  nobody=65534
  copy=$(mktemp -d /tmp/sysconv-unprivileged.XXXXXX)
  mkdir -p "$copy/source/examples" "$copy/source/tests" "$copy/results"
  cp "$build/sysconv" "$build/tests/sysconv_e2e_tests" "$copy/"
  cp examples/SYSTEM.INI "$copy/source/examples/"
  cp README.md "$copy/source/"
  cp -R tests/golden "$copy/source/tests/"
  chmod -R a+rX "$copy"
  chown "$nobody:$nobody" "$copy/results"
  (cd "$copy/results" &&
    SYSCONV_EXE=$copy/sysconv SYSCONV_SOURCE_DIR=$copy/source TMPDIR=/tmp \
      setpriv --reuid=$nobody --regid=$nobody --clear-groups -- "$copy/sysconv_e2e_tests" \
      --gtest_brief=1 --gtest_output="xml:$copy/results/e2e.xml") || status=$?
  report_gtest_xml "sanitize, end-to-end tests as an unprivileged user" "$copy/results/e2e.xml"
  rm -rf "$copy"
fi
exit "$status"
