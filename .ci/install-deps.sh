#!/usr/bin/env bash
# The Debian packages each leg of the tests needs, and the one place that
# installs them.
#   bash .ci/install-deps.sh [LEG...]   as root: installs what is missing
#                                       (all legs by default) with apt-get
#   source .ci/install-deps.sh          defines missing_packages LEG, which
#                                       prints the packages of LEG not installed
# Unversioned names throughout, so that a newer Debian brings its own
# compilers. The ansible leg needs openssh-server only for the sshd
# program: its test starts and stops sshd processes of its own. npm comes with the machine's nodejs (its own build of it
# holds npm, and Debian's npm package would not install beside it).

declare -A leg_packages=(
  [native]="cmake ninja-build g++ libgtest-dev libgmock-dev groff-base jq"
  [clang]="cmake ninja-build clang libgtest-dev libgmock-dev groff-base jq"
  [sanitize]="cmake ninja-build g++ libgtest-dev libgmock-dev"
  [fuzz]="cmake ninja-build g++ clang libclang-rt-dev"
  [windows]="cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest"
  [bench]="cmake ninja-build g++ libbenchmark-dev libinih-dev pkg-config time"
  [consumer]="cmake ninja-build g++"
  [web]="cmake ninja-build g++ libgtest-dev emscripten nodejs chromium poppler-utils"
  [packages]="cmake ninja-build g++ dpkg-dev gzip file groff-base lintian emscripten nodejs"
  [ansible]="ansible-core ansible openssh-server openssh-client python3-voluptuous pycodestyle"
)
legs=(native clang sanitize fuzz windows bench consumer web packages ansible)

missing_packages() {
  local package missing=()
  for package in ${leg_packages[$1]}; do
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
  done
  echo "${missing[*]}"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  wanted=("$@")
  ((${#wanted[@]} > 0)) || wanted=("${legs[@]}")
  missing=()
  for leg in "${wanted[@]}"; do
    [[ -n ${leg_packages[$leg]+set} ]] || { echo "install-deps.sh: no leg $leg (legs: ${legs[*]})" >&2; exit 2; }
    missing+=($(missing_packages "$leg"))
  done
  if ((${#missing[@]} == 0)); then
    echo "install-deps.sh: everything is installed"
    exit 0
  fi
  missing=($(printf '%s\n' "${missing[@]}" | sort -u))
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps.sh: missing ${missing[*]}; run this script as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  echo "install-deps.sh: installed ${missing[*]}"
fi
