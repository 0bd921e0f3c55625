#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UBSan in a fresh
# directory and runs each for a bounded time on a copy of its seed corpus.
# A crash, a leak, a hang or a failed check fails the script; the input that
# caused it stays in build-fuzz/artifacts/<target>/ and is shown in the log.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_BUILD    build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/results.sh

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
targets=(fuzz_text_form fuzz_container fuzz_round_trip fuzz_plain_reader fuzz_text_edit)

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (libFuzzer)" >&2; exit 1; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
rm -rf "$build"
cmake --preset fuzz -B "$build" "${generator[@]}"
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

show() {
  if command -v xxd >/dev/null; then xxd "$1" | head -n 512; else od -A x -t x1z "$1" | head -n 512; fi
}

# One target on a copy of its seed corpus; its status goes to a file.
fuzz_target() {
  local target=$1 status=0
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  cp -R "fuzz/corpus/$target/." "$corpus/"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -dict=fuzz/sysconv.dict \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" >"$build/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/$target.status"
}

# The targets run side by side, one a processor, each for its whole time:
# fuzzing one after another was a quarter of the tests' time.
echo "--- ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  fuzz_target "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=()
for target in "${targets[@]}"; do
  artifacts="$build/artifacts/$target"
  log="$build/$target.log"
  echo "--- $target: ${seconds}s"
  if [[ $(cat "$build/$target.status" 2>/dev/null) == 0 ]]; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$log" || true
    check_passed "$target: nothing found in ${seconds}s"
    continue
  fi
  failed+=("$target")
  check_failed "$target"
  echo "*** $target failed; its log:"
  tail -n 60 "$log" || true
  for file in "$artifacts"/*; do
    [[ -f $file ]] || continue
    echo "*** reproducer $file ($(wc -c <"$file") bytes); run it again with: $build/fuzz/$target $file"
    show "$file"
  done
done

report_checks fuzz
if ((${#failed[@]} > 0)); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing found nothing in ${seconds}s per target"
