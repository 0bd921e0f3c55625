#!/usr/bin/env bash
# Builds and runs every test of sysconv, one leg after another; stops at the
# first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash .ci/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

leg() { printf '\n=== %s ===\n' "$1"; }

# Every leg's output also goes to a log, from which the closing line adds up
# what each test run reported.
log=$(mktemp "${TMPDIR:-/tmp}/sysconv-tests.XXXXXX")
trap 'rm -f "$log"' EXIT
exec > >(tee "$log") 2>&1

leg "native build and tests"
cmake -S . -B build-test "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DSYSCONV_WERROR=ON
cmake --build build-test --parallel "$jobs"
ctest --test-dir build-test --output-on-failure --parallel "$jobs"

for script in .ci/sanitize.sh .ci/fuzz.sh .ci/windows.sh; do
  if [[ -f $script ]]; then
    leg "$script"
    bash "$script"
  fi
done

leg "benchmarks (a short smoke run; figures come from bench/process_bench.py)"
cmake -S . -B build-bench "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DSYSCONV_WERROR=ON -DSYSCONV_TESTS=OFF -DSYSCONV_BENCH=ON
cmake --build build-bench --parallel "$jobs"
build-bench/bench/sysconv_micro --benchmark_min_time=0.01

# The Windows zip is packed in the Windows leg's build.
leg "packages"
SYSCONV_MINGW_BUILD_DIR=build-win bash .ci/packages.sh

leg "all tests passed"
# ctest closes each run with "N% tests passed, F tests failed out of T".
awk '/tests passed, [0-9]+ tests failed out of [0-9]+/ { failed += $4; total += $NF }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$log"
