#!/usr/bin/env bash
# Builds sysconv.exe with Debian's MinGW-w64 cross compiler and runs the unit
# and end-to-end tests on it under Wine. Warnings are errors.
#   bash .ci/windows.sh            (the build lands in build-win/)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${SYSCONV_WINDOWS_BUILD_DIR:-build-win}"

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest cmake ninja-build)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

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

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSYSCONV_WERROR=ON
cmake --build "$build_dir"
exe="$build_dir/sysconv.exe"
# Runs on a plain Windows: only DLLs of the system, none of MinGW's runtime.
imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')"
echo "$exe imports:" $imports
if grep -qiE '^lib(stdc\+\+|gcc|winpthread)' <<<"$imports"; then
  echo "sysconv.exe needs MinGW runtime DLLs" >&2
  exit 1
fi
ctest --test-dir "$build_dir" --output-on-failure
