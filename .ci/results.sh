# Sourced by the scripts in .ci/: each leg reports what it ran on lines
#   RESULT: <leg>: <p> passed, <f> failed, <s> skipped
# which scripts/test-all.sh adds up. A check outside a test program prints
#   PASS: <what>   FAIL: <what>   SKIP: <what> (<why>)
# and is counted by report_checks.

declare -A sysconv_checks=([passed]=0 [failed]=0 [skipped]=0)

check_passed() { echo "PASS: $*"; ((++sysconv_checks[passed])); }
check_failed() { echo "FAIL: $*"; ((++sysconv_checks[failed])); }
check_skipped() { echo "SKIP: $*"; ((++sysconv_checks[skipped])); }

# check WHAT COMMAND...: runs the command, its output shown only on failure.
check() {
  local what=$1 output
  shift
  if output=$("$@" 2>&1); then
    check_passed "$what"
  else
    check_failed "$what"
    [[ -n $output ]] && sed 's/^/    /' <<<"$output"
  fi
  return 0
}

report() { echo "RESULT: $1: $2 passed, $3 failed, $4 skipped"; }

report_checks() {
  report "$1" "${sysconv_checks[passed]}" "${sysconv_checks[failed]}" "${sysconv_checks[skipped]}"
  sysconv_checks=([passed]=0 [failed]=0 [skipped]=0)
}

# From ctest --output-junit FILE; no file means the run never got going.
report_junit() {
  local leg=$1 file=$2 suite
  if [[ ! -f $file ]]; then report "$leg" 0 1 0; return; fi
  suite=$(tr '\n\t' '  ' <"$file" | grep -o '<testsuite [^>]*>' | head -n 1)
  local tests failures skipped
  tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$suite")
  failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$suite")
  skipped=$(sed -n 's/.* skipped="\([0-9]*\)".*/\1/p' <<<"$suite")
  # Each skipped test by name, with the reason GoogleTest printed for it.
  awk -v leg="$leg" '
    /<testcase .*status="notrun"/ { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7); reason = "" }
    name != "" && reason == "?" { reason = $0; sub(/^[ \t]+/, "", reason) }
    name != "" && /: Skipped$/ { reason = "?" }
    name != "" && /<\/testcase>/ { printf "SKIP: %s: %s (%s)\n", leg, name, reason == "" ? "skipped" : reason; name = "" }
  ' "$file"
  report "$leg" $((tests - failures - skipped)) "$failures" "$skipped"
}

# From a GoogleTest program's --gtest_output=xml:FILE.
report_gtest_xml() {
  local leg=$1 file=$2
  if [[ ! -f $file ]]; then report "$leg" 0 1 0; return; fi
  awk -v leg="$leg" '
    /<testcase / { cases++; current = 1; if ($0 ~ /result="skipped"/) skipped++ }
    /<skipped message=/ {
      match($0, /message="[^"]*"/); reason = substr($0, RSTART + 9, RLENGTH - 10); sub(/^.*&#x0A;/, "", reason)
      match(last, /name="[^"]*"/); printf "SKIP: %s: %s (%s)\n", leg, substr(last, RSTART + 6, RLENGTH - 7), reason
    }
    /<testcase / { last = $0 }
    /<failure/ && current { failed++; current = 0 }
    /<\/testcase>|<testcase .*\/>/ { current = 0 }
    END { printf "RESULT: %s: %d passed, %d failed, %d skipped\n", leg, cases - failed - skipped, failed, skipped }
  ' "$file"
}
