#!/usr/bin/env bash
# Builds and runs every test of sysconv, leg by leg (the Windows leg beside
# the others, since it needs none of them), and leaves
# the machine as it was: it installs and removes nothing outside its build
# trees and temporary directories (the packages are checked unpacked).
# A leg whose Debian packages are missing is skipped, saying which;
# `bash .ci/install-deps.sh` run as root installs them. With CI=true a
# missing package fails its leg instead, since CI installs everything.
# Ends with "N passed, N failed, N skipped" over the tests and checks of
# every leg; a skipped leg counts as one skipped.
#   FUZZ_SECONDS  time per fuzz target (default 60)
set -uo pipefail
cd "$(dirname "$0")/.."
source .ci/results.sh
source .ci/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

results=$(mktemp -d "${TMPDIR:-/tmp}/sysconv-tests.XXXXXX")
trap 'rm -rf "$results"' EXIT
declare -A leg_ran=()
outputs=()
times=()

# run_leg NAME PACKAGES_OF COMMAND...: runs the leg when the packages of
# install-deps.sh's leg PACKAGES_OF are there. A leg that fails without
# reporting a failure (a build that breaks, say) counts as one failure.
run_leg() {
  local name=$1 packages_of=$2 missing status=0
  shift 2
  printf '\n=== %s ===\n' "$name"
  local out=$results/${name//[^a-zA-Z0-9]/_}.out
  outputs+=("$out")
  missing=$(missing_packages "$packages_of")
  if [[ -n $missing ]]; then
    if [[ ${CI:-} == true ]]; then
      { check_failed "$name: packages missing in CI: $missing"; report_checks "$name"; } | tee "$out"
    else
      { check_skipped "$name (packages missing: $missing; as root: bash .ci/install-deps.sh $packages_of)"
        report_checks "$name"; } | tee "$out"
    fi
    leg_ran[$name]=no
    return
  fi
  local start=$SECONDS
  "$@" 2>&1 | tee "$out"
  status=${PIPESTATUS[0]}
  times+=("$name $((SECONDS - start)) s")
  if ((status != 0)) && ! grep -qE '^RESULT: .*: [0-9]+ passed, [1-9][0-9]* failed' "$out"; then
    report "$name (ended with status $status)" 0 1 0 | tee -a "$out"
  fi
  if ((status == 0)); then leg_ran[$name]=yes; else leg_ran[$name]=failed; fi
}

# run_leg_behind NAME PACKAGES_OF COMMAND...: starts a leg that needs no
# other leg now, beside those that follow, so that a run takes less time;
# join_leg NAME PACKAGES_OF COMMAND... reports it where run_leg would have
# run it (and runs it there, where its packages are missing, so that
# run_leg says so).
declare -A behind=()
run_leg_behind() {
  local name=$1 packages_of=$2
  shift 2
  [[ -z $(missing_packages "$packages_of") ]] || return 0
  local base=$results/${name//[^a-zA-Z0-9]/_}.behind
  (
    start=$SECONDS
    status=0
    "$@" >"$base.out" 2>&1 </dev/null || status=$?
    echo "$status $((SECONDS - start))" >"$base.status"
  ) &
  behind[$name]=$!
}
replay_leg() {
  cat "$1.out"
  return "$(cut -d' ' -f1 "$1.status")"
}
join_leg() {
  local name=$1
  if [[ -z ${behind[$name]:-} ]]; then
    run_leg "$@"
    return
  fi
  local base=$results/${name//[^a-zA-Z0-9]/_}.behind
  wait "${behind[$name]}"
  run_leg "$name" "$2" replay_leg "$base"
  times[${#times[@]} - 1]="$name $(cut -d' ' -f2 "$base.status") s (beside the legs before it)"
}

bench=OFF
[[ -z $(missing_packages bench) ]] && bench=ON

native() {
  cmake --preset test "${generator[@]}" -DSYSCONV_BENCH=$bench &&
    cmake --build --preset test --parallel "$jobs" || return 1
  rm -f "$PWD/build-test/junit.xml"
  local status=0
  ctest --preset test --output-junit "$PWD/build-test/junit.xml" || status=$?
  report_junit native "$PWD/build-test/junit.xml"
  return $status
}

# The same tests built with Clang, which reads C++ more strictly in places
# than GCC: what builds with one compiler must build with the other.
clang_leg() {
  CC=clang CXX=clang++ cmake --preset test -B "$PWD/build-clang" "${generator[@]}" -DSYSCONV_BENCH=OFF &&
    cmake --build "$PWD/build-clang" --parallel "$jobs" || return 1
  rm -f "$PWD/build-clang/junit.xml"
  local status=0
  ctest --test-dir "$PWD/build-clang" --output-on-failure --parallel "$jobs" --output-junit "$PWD/build-clang/junit.xml" ||
    status=$?
  report_junit clang "$PWD/build-clang/junit.xml"
  return $status
}

# Built in the native tree; a short run only shows that they work.
benchmarks() {
  [[ ${leg_ran[native]} == yes ]] || { check_skipped "benchmark smoke run (the native leg did not pass)"; report_checks benchmarks; return; }
  check "micro-benchmarks run (smoke run; figures come from bench/process_bench.py)" \
    build-test/bench/sysconv_micro --benchmark_min_time=0.01
  local failed=${sysconv_checks[failed]}
  report_checks benchmarks
  ((failed == 0))
}

consumer() {
  [[ ${leg_ran[native]} == yes ]] || { check_skipped "library consumers (the native leg did not pass)"; report_checks consumer; return; }
  bash .ci/consumer.sh build-test
}

# The browser editor in a real chromium; its test prints "N passed, N failed".
browser_editor() {
  [[ ${leg_ran[native]} == yes ]] || { check_skipped "browser editor (the native leg did not pass)"; report_checks web; return; }
  local out=$results/web_editor.log status=0
  SYSCONV="$PWD/build-test/sysconv" bash web/test/run.sh 2>&1 | tee "$out" || status=$?
  local line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$out" | tail -n 1)
  if [[ -n $line ]]; then
    report web "$(awk '{ print $1 }' <<<"$line")" "$(awk '{ print $3 }' <<<"$line")" 0
  else
    report web 0 1 0
  fi
  return $status
}

# The Ansible collection over real SSH, with the native leg's sysconv.
ansible_fleet() {
  [[ ${leg_ran[native]} == yes ]] || { check_skipped "Ansible collection (the native leg did not pass)"; report_checks ansible; return; }
  bash .ci/ansible.sh build-test/sysconv
}

packages() {
  if [[ ${leg_ran[windows]} == yes ]]; then
    bash .ci/packages.sh --windows
  else
    check_skipped "the Windows zip (the Windows leg did not pass)"
    report_checks "packages, Windows zip"
    bash .ci/packages.sh
  fi
}

run_leg_behind windows windows bash .ci/windows.sh
run_leg native native native
run_leg clang clang clang_leg
run_leg benchmarks bench benchmarks
run_leg consumer consumer consumer
run_leg sanitize sanitize bash .ci/sanitize.sh
run_leg fuzz fuzz bash .ci/fuzz.sh
join_leg windows windows bash .ci/windows.sh
run_leg web web browser_editor
run_leg ansible ansible ansible_fleet
run_leg packages packages packages

printf '\n=== summary ===\n'
cat "${outputs[@]}" | grep '^RESULT: ' | sed 's/^RESULT: /  /'
skips=$(cat "${outputs[@]}" | grep '^SKIP: ')
[[ -z $skips ]] || { echo "skipped:"; sed 's/^SKIP: /  /' <<<"$skips"; }
echo "time: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g'); in all $((SECONDS / 60)) min $((SECONDS % 60)) s"
cat "${outputs[@]}" | grep '^RESULT: ' |
  awk '{ passed += $(NF-5); failed += $(NF-3); skipped += $(NF-1) }
       END { printf "%d passed, %d failed, %d skipped\n", passed, failed, skipped; exit failed > 0 }'
