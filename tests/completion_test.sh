#!/usr/bin/env bash
# The bash completion offers, for the first argument only, directories and
# the names ending in .ini or .dat in any letter case.
#   bash tests/completion_test.sh COMPLETION_FILE
set -u
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir cfg
touch SYSTEM.INI site.ini Mixed.Ini SYSTEM.DAT old.dat notes.txt SYSTEM.INI.decompiled cfg/Site-A.ini cfg/readme

failures=0
expect() {
  local what=$1 cword=$2 words=$3 wanted=$4 got
  read -r -a COMP_WORDS <<<"$words"
  [[ $words == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$cword
  _sysconv
  got=$(((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | sort -u | tr "\n" " ")
  if [[ $got != "$wanted" ]]; then
    echo "FAIL: $what: got '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "first argument" 1 "sysconv " "Mixed.Ini SYSTEM.DAT SYSTEM.INI cfg old.dat site.ini "
expect "a prefix" 1 "sysconv S" "SYSTEM.DAT SYSTEM.INI "
expect "inside a directory" 1 "sysconv cfg/" "cfg/Site-A.ini "
expect "second argument" 2 "sysconv site.ini " ""
complete -p sysconv >/dev/null || { echo "FAIL: no completion registered for sysconv"; failures=$((failures + 1)); }
exit $((failures > 0))
