#!/usr/bin/env bash
# Builds the release packages and tries them out.
#
#   .ci/packages.sh [MINGW_BUILD_DIR]
#
# Debian: builds the .deb from a fresh build directory, installs it with dpkg,
# converts the example with the installed /usr/bin/sysconv, and removes the
# package again. Needs root (or sudo) for dpkg.
# Windows: when a configured MinGW build directory is given (or is named by
# SYSCONV_MINGW_BUILD_DIR), packs its zip and checks what the zip holds.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mingw_build_dir=${1:-${SYSCONV_MINGW_BUILD_DIR:-}}
jobs=$(nproc 2>/dev/null || echo 2)

as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi

scratch=$(mktemp -d)
installed=no
cleanup() {
  if [[ $installed == yes ]]; then "${as_root[@]}" dpkg -r sysconv >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "packages: $*" >&2
  exit 1
}

# Paths that a system's dpkg settings may exclude (docker images often drop
# manual pages and documents); the checks below need them.
package_paths=(/usr/bin/sysconv /usr/share/man/man1/sysconv.1 /usr/share/doc/sysconv/LICENSE
               /usr/share/doc/sysconv/examples/SYSTEM.INI)
if [[ -f $source_dir/README.md ]]; then package_paths+=(/usr/share/doc/sysconv/README.md); fi

debian_package() {
  # Without it CPack quietly leaves out the library dependencies of a
  # dynamic build.
  command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (Debian package dpkg-dev)"
  local build=$scratch/build-deb
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSYSCONV_WERROR=ON -DSYSCONV_TESTS=OFF
  cmake --build "$build" --parallel "$jobs"
  (cd "$build" && cpack -G DEB)

  local debs=("$build"/sysconv_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb in $build"
  local deb=${debs[0]}
  echo "== $deb"
  dpkg-deb --info "$deb"
  local contents
  contents=$(dpkg-deb --contents "$deb")
  echo "$contents"

  [[ $(dpkg-deb --field "$deb" Package) == sysconv ]] || fail "package name"
  [[ $(dpkg-deb --field "$deb" Section) == utils ]] || fail "section is not utils"
  [[ -n $(dpkg-deb --field "$deb" Maintainer) ]] || fail "no maintainer"
  local path
  for path in "${package_paths[@]}"; do
    grep -q " \.${path}\$" <<<"$contents" || fail "$path missing from the package"
  done

  "${as_root[@]}" dpkg -i --path-include='/usr/share/man/man1/sysconv.1*' \
    --path-include='/usr/share/doc/sysconv/*' "$deb"
  installed=yes
  [[ $(dpkg-query -W -f='${Status}' sysconv) == "install ok installed" ]] || fail "not installed"
  for path in "${package_paths[@]}"; do
    [[ -f $path ]] || fail "$path not installed"
  done
  if command -v man >/dev/null; then
    [[ $(man -w sysconv) == /usr/share/man/man1/sysconv.1* ]] || fail "man -w does not find the page"
  fi

  # One conversion each way with the installed program, from a clean directory.
  local work=$scratch/run
  mkdir "$work"
  cp /usr/share/doc/sysconv/examples/SYSTEM.INI "$work/"
  local status=0 output
  output=$(cd "$work" && /usr/bin/sysconv) || status=$?
  [[ $status -eq 0 ]] || fail "sysconv ended with status $status"
  [[ -z $output ]] || fail "sysconv printed: $output"
  [[ $(stat -c %s "$work/SYSTEM.DAT") -eq 912 ]] || fail "SYSTEM.DAT is not 912 bytes"
  (cd "$work" && /usr/bin/sysconv SYSTEM.DAT) || fail "decompiling ended with status $?"
  cmp "$work/SYSTEM.INI" "$work/SYSTEM.INI.decompiled" || fail "the example does not come back unchanged"

  "${as_root[@]}" dpkg -r sysconv
  installed=no
  if dpkg-query -W -f='${Status}' sysconv 2>/dev/null | grep -q " installed$"; then fail "still installed"; fi
  for path in "${package_paths[@]}"; do
    [[ ! -e $path ]] || fail "$path left behind after dpkg -r"
  done
  [[ ! -e /usr/share/doc/sysconv ]] || fail "/usr/share/doc/sysconv left behind after dpkg -r"
  echo "== Debian package installs, converts and removes cleanly"
}

windows_zip() {
  local build=$1
  [[ -f $build/CPackConfig.cmake ]] || fail "$build is not a configured build directory"
  (cd "$build" && cpack -G ZIP)
  local zips=("$build"/sysconv-*.zip)
  [[ ${#zips[@]} -eq 1 && -f ${zips[0]} ]] || fail "expected one .zip in $build"
  local zip=${zips[0]}
  echo "== $zip"
  local listing
  listing=$(cmake -E tar tf "$zip")
  echo "$listing"
  local wanted=(sysconv.exe LICENSE examples/SYSTEM.INI)
  if [[ -f $source_dir/README.md ]]; then wanted+=(README.md); fi
  local name
  for name in "${wanted[@]}"; do
    grep -qx "[^/]*/$name" <<<"$listing" || fail "$name missing from the zip"
  done
  echo "== Windows zip holds ${wanted[*]}"
}

debian_package
if [[ -n $mingw_build_dir ]]; then windows_zip "$mingw_build_dir"; fi
