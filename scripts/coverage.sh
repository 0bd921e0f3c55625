#!/usr/bin/env bash
# Runs the native tests in a build with clang's source-based coverage and
# reports, for the code under src/, the lines and branches no test reaches:
# a summary per file, and build-coverage/report/index.html with every line.
# There is no goal: the report is a map for finding what a fault could hide
# in, such as the failing branch of a write.
#   scripts/coverage.sh [FILE-PATTERN]   (FILE-PATTERN: also print the lines
#                                         and branches not reached in the
#                                         files whose path matches it)
# Needs clang++, llvm-profdata and llvm-cov (Debian: clang, llvm), of one
# version; LLVM_SUFFIX names it (default -14, as Debian 12's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-coverage
suffix=${LLVM_SUFFIX--14}
profdata=llvm-profdata$suffix
cov=llvm-cov$suffix
for tool in clang++ "$profdata" "$cov"; do
  command -v "$tool" >/dev/null || { echo "coverage: $tool is not installed" >&2; exit 1; }
done
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake --preset coverage "${generator[@]}" >/dev/null
cmake --build --preset coverage --parallel "$jobs"
profiles="$(cd "$build" && pwd)/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
# Tests that run sysconv as another user write their profiles too.
chmod 1777 "$profiles"
# Every process writes its own profile: the tests and each sysconv they
# start. A few tests fail here for the instrumentation's sake alone: where
# a test limits the size of files, the profile cannot be written and its
# complaint lands on standard error.
LLVM_PROFILE_FILE="$profiles/%p-%m.profraw" ctest --test-dir "$build" -j "$jobs" --output-on-failure ||
  echo "coverage: tests failed, above; the report covers every test's run all the same"
"$profdata" merge -sparse -failure-mode=all -o "$build/all.profdata" "$profiles"/*.profraw

objects=("$build/sysconv")
for program in "$build"/tests/sysconv_unit_tests "$build"/tests/sysconv_e2e_tests "$build"/tools/settings_reference; do
  [[ -x $program ]] && objects+=(-object "$program")
done
only_src=(-ignore-filename-regex='(^|/)(tests|tools|_deps|usr)/')
"$cov" report "${objects[@]}" -instr-profile="$build/all.profdata" "${only_src[@]}" -show-region-summary=false
"$cov" show "${objects[@]}" -instr-profile="$build/all.profdata" "${only_src[@]}" -show-branches=count \
  -format=html -output-dir="$build/report" >/dev/null
echo "every line: $build/report/index.html"
if [[ $# -gt 0 ]]; then
  mapfile -t files < <(git ls-files "src/*" | grep -E "$1" | sed "s|^|$PWD/|")
  "$cov" show "${objects[@]}" -instr-profile="$build/all.profdata" -show-branches=count "${files[@]}"
fi
