#!/usr/bin/env bash
# Builds sysconv.exe and its tests with Debian's MinGW-w64 cross compiler
# (preset windows-test) and runs the unit and end-to-end tests on it under
# Wine. Warnings are errors. The packages it needs: bash .ci/install-deps.sh
# windows (as root). The zip is built and checked by .ci/packages.sh.
#   bash .ci/windows.sh            (the build lands in build-win-test/)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/results.sh
build_dir="${SYSCONV_WINDOWS_BUILD_DIR:-build-win-test}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# A Wine prefix of this run's own, made once and used by every test; Wine's
# server files go beside it, so that nothing is left behind.
wine_dir="$(mktemp -d "${TMPDIR:-/tmp}/sysconv-wine.XXXXXX")"
mkdir "$wine_dir/tmp"
export WINEPREFIX="$wine_dir/prefix" TMPDIR="$wine_dir/tmp"
export WINEDEBUG=-all
# No Mono or Gecko: the tests need neither, and fetching them would fail.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$wine_dir"
}
trap cleanup EXIT
wine wineboot --init >/dev/null 2>&1
wineserver -w

cmake --preset windows-test -B "$build_dir" "${generator[@]}"
cmake --build "$build_dir"
exe="$build_dir/sysconv.exe"
# Runs on a plain Windows: only DLLs of the system, none of MinGW's runtime.
imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')"
echo "$exe imports:" $imports
if grep -qiE '^lib(stdc\+\+|gcc|winpthread)' <<<"$imports"; then
  check_failed "sysconv.exe imports only system DLLs (it needs MinGW runtime DLLs)"
else
  check_passed "sysconv.exe imports only system DLLs"
fi
status=0
junit="$(cd "$build_dir" && pwd)/junit.xml"
rm -f "$junit"
ctest --preset windows-test --test-dir "$build_dir" --output-junit "$junit" || status=$?
# Each test program is one entry here: starting Wine per test case would
# take longer than the tests.
report_junit "windows tests (one entry per test program)" "$junit"
((sysconv_checks[failed] == 0)) || status=1
report_checks "windows executable"
exit "$status"
