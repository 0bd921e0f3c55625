#!/usr/bin/env bash
# Every example command that the manual's EXAMPLES, README.md and --help
# give runs here, in a fleet made for them, and ends with the status this
# script expects of it; where the manual shows what a command prints, the
# command prints exactly that. An example this script does not know, or
# one it knows that no document gives any more, fails the test.
#   bash tests/examples_test.sh SYSCONV MANUAL README EXAMPLE_INI
set -u
sysconv=$(realpath "$1")
manual=$(realpath "$2")
readme=$(realpath "$3")
example_ini=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$sysconv" "$work/bin/sysconv"
export PATH="$work/bin:$PATH"

# The status each example ends with, as it is written in its document
# (roff escapes resolved, a trailing "# comment" of README's dropped).
# What a command prints is compared only where it is sysconv's.
declare -A expected=(
  ["sysconv --check SYSTEM.INI"]=1
  ["sysconv --check SYSTEM.INI && sysconv SYSTEM.INI"]=1
  ["sysconv SYSTEM.INI"]=0
  ["sysconv *.ini"]=0
  ["sysconv -o Halle3.ini SYSTEM.DAT"]=0
  ["sysconv --set BAUDRATE=57600 -n sites/*/SYSTEM.DAT"]=1
  ["sysconv --set BAUDRATE=57600 sites/*/SYSTEM.DAT"]=0
  # grep finds no terminal that differs once all were set.
  ["sysconv --get BAUDRATE sites/*/SYSTEM.DAT | grep -v 'BAUDRATE=57600\$'"]=1
  ["sysconv --get BAUDRATE sites/*/SYSTEM.DAT"]=0
  ["sysconv --diff --ignore TERM_NAME standard.ini sites/*/SYSTEM.DAT"]=1
  ["baud=\$(sysconv --get BAUDRATE --values sites/Halle3/SYSTEM.DAT)"]=0
  ["v=\$(sysconv --get BAUDRATE --values sites/Halle3/SYSTEM.DAT)"]=0
  ["sysconv --check --json sites/*/SYSTEM.DAT | jq -r 'select(.status != 0) | .file'"]=0
  ["sysconv --get BAUDRATE --json sites/*/SYSTEM.DAT | jq -r 'select(.settings.BAUDRATE != \"57600\") | .file'"]=0
  ["sysconv --beside sites/*/SYSTEM.DAT"]=0
  ["sysconv --beside sites/*/SYSTEM.DAT && git add sites/*/SYSTEM.INI.decompiled"]=0
  ["git add sites/*/SYSTEM.INI.decompiled && git commit -m 'fleet as found'"]=0
  ["sysconv --check sites/*/SYSTEM.INI.decompiled"]=0
  ["sysconv --strict --beside sites/*/SYSTEM.INI"]=0
  ["sysconv -o - SYSTEM.DAT | grep TRACK"]=0
  ['for f in *.ini; do sysconv "$f"; done']=0
  ["sysconv"]=0
  ["ls -l SYSTEM.DAT"]=0
  ["cp /usr/share/doc/sysconv/examples/SYSTEM.INI ."]=0
  ["sysconv cfg/Site-A.ini"]=0
  ["sysconv /media/usb/SYSTEM.DAT"]=0
  ["mv SYSTEM.INI.decompiled SYSTEM.INI"]=0
  ["editor SYSTEM.INI"]=0
  ["printf 'SYSTEM_MODE=0\\nVOLUM=-10\\nBAUDRATE=1152OO\\n' > site.ini"]=0
  ["sysconv site.ini; echo \$?"]=0
  ["sysconv SYSTEM; echo \$?"]=0
  ["sysconv --set BAUDRATE=57600 --json a.ini gone.ini"]=255
  ["sysconv --get BAUDRATE,TERM_NAME --json a.ini gone.ini"]=255
)
declare -A seen=()
failures=0
checked=0

# The fleet the examples work on: a text form with three mistakes (lines
# 3, 7 and 12), two terminals' SYSTEM.DAT and clean texts, a standard, a
# terminal's file on a stick.
make_fleet() {
  local at=$1
  mkdir -p "$at/sites/Halle3" "$at/sites/Wien" "$at/cfg" "$at/usb"
  printf '; Halle 3, by the door\nTERM_NAME=Halle 3\nBRIGHTNESS=300\n; the printer is new\n\n; slow line\nBAUDRATE=1152OO\n;\n;\n;\n;\nPRINTER=GEBE2\n' >"$at/SYSTEM.INI"
  printf 'TERM_NAME=Standard\nBAUDRATE=57600\n' >"$at/standard.ini"
  printf 'BAUDRATE=9600\n' >"$at/a.ini"
  printf 'TERM_NAME=Halle 3\nBAUDRATE=9600\n' >"$at/sites/Halle3/SYSTEM.INI"
  printf 'TERM_NAME=Wien\nBAUDRATE=57600\nBRIGHTNESS=70\n' >"$at/sites/Wien/SYSTEM.INI"
  cp "$example_ini" "$at/cfg/Site-A.ini"
  (cd "$at" && sysconv --beside sites/Halle3/SYSTEM.INI sites/Wien/SYSTEM.INI && sysconv -o SYSTEM.DAT cfg/Site-A.ini &&
    sysconv -o usb/SYSTEM.DAT cfg/Site-A.ini) >/dev/null
}

# What a document's line means to the shell here: the stick and the
# installed example are where this fleet has them.
runnable() {
  local command=$1
  command=${command//\/media\/usb\//usb\/}
  command=${command//\/usr\/share\/doc\/sysconv\/examples\/SYSTEM.INI/$example_ini}
  printf '%s' "$command"
}

# run_example COMMAND [SHOWN]: runs it in the current fleet; SHOWN, where
# given, is what it must print.
run_example() {
  local command=$1 shown=${2-} output status
  seen[$command]=1
  if [[ -z ${expected[$command]+known} ]]; then
    echo "FAIL: an example with no expected status: $command"
    failures=$((failures + 1))
    return
  fi
  output=$(editor() { :; }; git() { :; }; eval "$(runnable "$command")" 2>/dev/null)
  status=$?
  checked=$((checked + 1))
  if ((status != expected[$command])); then
    echo "FAIL: $command: status $status, the document's is ${expected[$command]}"
    failures=$((failures + 1))
  fi
  if [[ $command == sysconv* && -n $shown && $output != "$shown" ]]; then
    echo "FAIL: $command prints otherwise than the manual shows:"
    diff <(printf '%s\n' "$shown") <(printf '%s\n' "$output") | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

# A line of the manual as its reader sees it.
unroff() {
  sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\e/\\/g'
}

# The manual: each example block in a fleet of its own, its commands in
# order; the lines after a command, up to the next, are what it prints.
block=0
while IFS= read -r line; do
  if [[ $line == .EX ]]; then
    block=$((block + 1))
    fleet="$work/manual-$block"
    make_fleet "$fleet"
    command=""
    shown=""
    continue
  fi
  if [[ $line == .EE ]]; then
    [[ -n $command ]] && { cd "$fleet" && run_example "$command" "$shown"; }
    command=""
    continue
  fi
  [[ -z ${fleet-} ]] && continue
  line=$(printf '%s' "$line" | unroff)
  if [[ $line == '$ '* ]]; then
    [[ -n $command ]] && { cd "$fleet" && run_example "$command" "$shown"; }
    command=${line#\$ }
    shown=""
  elif [[ $line == 'C:\> '* || $line == 'PS> '* ]]; then
    command=""  # cmd and PowerShell, which this machine has not
  elif [[ -n $command ]]; then
    shown+=${shown:+$'\n'}$line
  fi
done < <(awk '/^\.SH EXAMPLES/ { inside = 1; next } /^\.SH / { inside = 0 } inside' "$manual")

# README.md: the command lines of its code blocks, each in a fleet of its
# own after the fleet's settings were set, as its examples run in order.
readme_fleet="$work/readme"
make_fleet "$readme_fleet"
while IFS= read -r line; do
  command=${line#    }
  command=${command#\$ }
  command=$(printf '%s' "$command" | sed -E 's/[[:space:]]+#[^'"'"']*$//')
  cd "$readme_fleet" && run_example "$command"
done < <(grep -E '^    (\$ )?(sysconv|v=\$\(sysconv|for f in)' "$readme" | grep -vE '\bFILE\b|\bKEY\b|STANDARD|\bNAME\b|->|\.\.\.|as if given')

# --help: its lines for a fleet.
help_fleet="$work/help"
make_fleet "$help_fleet"
while IFS= read -r command; do
  cd "$help_fleet" && run_example "$command"
done < <(sysconv --help | awk '/^For a fleet:/ { inside = 1; sub(/^For a fleet:/, "") } /^$/ { inside = 0 }
                               inside { sub(/^ +/, ""); print }')

for command in "${!expected[@]}"; do
  if [[ -z ${seen[$command]+given} ]]; then
    echo "FAIL: no document gives the example $command any more"
    failures=$((failures + 1))
  fi
done

echo "examples: $checked run, $failures failed"
((failures == 0))
