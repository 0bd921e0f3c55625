#!/usr/bin/env bash
# The bash completion offers the options where a word begins with "-", any
# file name as the value of -o and --output, the keys (without regard to
# letter case, each row of a key with rows too) as the value of --get and
# --ignore, one after another apart by commas, and as the key of --set's
# KEY=VALUE (rows only, each with its "="), nothing as its value, and
# elsewhere directories and the names ending in .ini or .dat in any letter
# case: for the first argument, after options and after other files, and
# after "--" also for a word that begins with "-".
#   bash tests/completion_test.sh COMPLETION_FILE
set -u
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir cfg
touch SYSTEM.INI site.ini Mixed.Ini SYSTEM.DAT old.dat notes.txt SYSTEM.INI.decompiled cfg/Site-A.ini cfg/readme \
  -- -odd.ini

failures=0
# expect WHAT WORDS WANTED: completes the last of WORDS (split at blanks; a
# trailing blank starts an empty word) and compares the sorted offers.
expect() {
  local what=$1 words=$2 wanted=$3 got
  read -r -a COMP_WORDS <<<"$words"
  [[ $words == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _sysconv
  got=$(((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort -u | tr "\n" " ")
  if [[ $got != "$wanted" ]]; then
    echo "FAIL: $what: got '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

files="-odd.ini Mixed.Ini SYSTEM.DAT SYSTEM.INI cfg old.dat site.ini "
every_file="-odd.ini Mixed.Ini SYSTEM.DAT SYSTEM.INI SYSTEM.INI.decompiled cfg notes.txt old.dat site.ini "
options="-- --beside --check --diff --dry-run --get --help --ignore --json --output --set --strict --values --version -h -n -o "
thresholds="Threshold Threshold1 Threshold10 Threshold2 Threshold3 Threshold4 Threshold5 Threshold6 Threshold7 Threshold8 Threshold9 "
while IFS='|' read -r what words wanted; do
  expect "$what" "$words" "$wanted"
done <<EOF
first argument|sysconv |$files
a prefix|sysconv S|SYSTEM.DAT SYSTEM.INI 
inside a directory|sysconv cfg/|cfg/Site-A.ini 
second argument|sysconv site.ini |$files
after --check|sysconv --check |$files
after --check and a file|sysconv --check site.ini S|SYSTEM.DAT SYSTEM.INI 
after --diff and a file|sysconv --diff site.ini |$files
after --strict|sysconv --strict |$files
after the value of -o|sysconv -o new.dat |$files
after the value of --get|sysconv --get BRIGHTNESS,VOLUME |$files
after the value of --set|sysconv --set BRIGHTNESS = 7 |$files
after --json and --values|sysconv --get LOOP --json --values |$files
every option|sysconv -|$options
options by prefix|sysconv --s|--set --strict 
an option after a file|sysconv site.ini --c|--check 
the value of -o: any file|sysconv -o |$every_file
the value of --output: any file|sysconv --output n|notes.txt 
the value of --output= : any file|sysconv --output = S|SYSTEM.DAT SYSTEM.INI SYSTEM.INI.decompiled 
the value of -o inside a directory|sysconv -o cfg/|cfg/Site-A.ini cfg/readme 
a key of --get|sysconv --get BAUD|BAUDRATE 
a key of --get in any letter case|sysconv --get baudr|BAUDRATE 
the next key of --get|sysconv --get BAUDRATE,TRACK_|BAUDRATE,TRACK_COLOR BAUDRATE,TRACK_HZ BAUDRATE,TRACK_LED_MODE 
a key with rows, whole or by row|sysconv --get thresh|$thresholds
a key of --ignore|sysconv --diff --ignore TERM|TERM_NAME 
a key of --set, with its =|sysconv --set BAUD|BAUDRATE= 
a key of --set with rows: each row|sysconv --set PROT_FREQ|PROT_FREQ1= PROT_FREQ2= PROT_FREQ3= 
the value of --set: nothing|sysconv --set BAUDRATE = |
the value of --set begun: nothing|sysconv --check --set BAUDRATE = 9|
after --: files that begin with -|sysconv -- -|-odd.ini 
after -- and a file|sysconv -- site.ini |$files
-- as the value of -o ends no options|sysconv -o -- --ch|--check 
EOF
complete -p sysconv >/dev/null || { echo "FAIL: no completion registered for sysconv"; failures=$((failures + 1)); }
exit $((failures > 0))
