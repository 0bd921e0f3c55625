#!/usr/bin/env bash
# Uses the library the ways another project would, and installs and removes
# the whole project as the README describes, all in a scratch directory:
#   - tests/consumer built with find_package(sysconv) against the component
#     Development installed from BUILD_DIR into a scratch prefix, and run;
#   - tests/consumer built with add_subdirectory of this source tree, and run;
#   - cmake --install of BUILD_DIR into a scratch prefix, the installed
#     program run, and everything removed again by install_manifest.txt.
#   bash .ci/consumer.sh [BUILD_DIR]     (default build-test, configured and built)
set -uo pipefail
cd "$(dirname "$0")/.."
source .ci/results.sh
source_dir=$PWD
build=$(cd "${1:-build-test}" && pwd) || exit 1
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sysconv-consumer.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

build_and_run() {
  local dir=$1
  shift
  cmake -S "$source_dir/tests/consumer" -B "$dir" "${generator[@]}" "$@" && cmake --build "$dir" && "$dir/consumer"
}

install_development_and_build() {
  cmake --install "$build" --prefix "$scratch/development" --component Development &&
    build_and_run "$scratch/by-package" -DCMAKE_PREFIX_PATH="$scratch/development"
}
check "a consumer finds the installed library with find_package(sysconv) and uses it" install_development_and_build
check "a consumer adds the source tree with add_subdirectory and uses the library" \
  build_and_run "$scratch/by-subdirectory" -DSYSCONV_SOURCE_DIR="$source_dir"

install_run_and_remove() {
  local prefix=$scratch/prefix work=$scratch/work
  cmake --install "$build" --prefix "$prefix" || return 1
  mkdir "$work" && cp "$prefix/share/doc/sysconv/examples/SYSTEM.INI" "$work/" || return 1
  (cd "$work" && "$prefix/bin/sysconv") || { echo "the installed program failed"; return 1; }
  [[ -f $prefix/include/sysconv/text/reader.hpp && -f $prefix/lib/cmake/sysconv/sysconvConfig.cmake ]] ||
    { echo "development files missing"; return 1; }
  xargs -d '\n' rm -f <"$build/install_manifest.txt"
  local left
  left=$(find "$prefix" -type f)
  [[ -z $left ]] || { echo "left behind:"; echo "$left"; return 1; }
}
check "cmake --install into a prefix, run the program, remove it by install_manifest.txt" install_run_and_remove

failed=${sysconv_checks[failed]}
report_checks consumer
((failed == 0))
