#!/usr/bin/env bash
# Builds sysconv.html and the command-line program, then drives the page in
# chromium (web/test/editor.test.js). Installs nothing but the locked npm
# packages; it needs emscripten (emcc, emcmake), cmake, ninja, g++, node,
# npm, chromium (or CHROMIUM=path) and pdftotext and pdftoppm (poppler-utils,
# which read the printed settings sheet back) on PATH.
# SYSCONV=path takes a command-line program already built; the page lands
# in build-web/, the screenshots in web/test/artifacts/.
# Ends with a line "N passed, N failed"; the status is 0 only when all pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

missing=()
for tool in emcc emcmake cmake ninja node npm pdftotext pdftoppm; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -n "${CHROMIUM:-}" ]] || command -v chromium >/dev/null || missing+=(chromium)
if ((${#missing[@]} > 0)); then
  echo "missing: ${missing[*]} (Debian packages: emscripten cmake ninja-build nodejs npm chromium poppler-utils)" >&2
  echo "0 passed, 1 failed"
  exit 1
fi

cmake --preset web >/dev/null
cmake --build --preset web
if [[ -z "${SYSCONV:-}" ]]; then
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DSYSCONV_WERROR=ON >/dev/null
  cmake --build build-test --target sysconv
  SYSCONV="$root/build-test/sysconv"
fi

cd web/test
npm ci --no-audit --no-fund --loglevel=error
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
status=0
SYSCONV="$SYSCONV" SYSCONV_PAGE="$root/build-web/sysconv.html" \
  node --test --test-reporter=tap --test-reporter-destination=stdout editor.test.js | tee "$report" || status=$?
passed="$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$report")"
failed="$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$report")"
if [[ -z "$passed" || -z "$failed" ]]; then
  passed="${passed:-0}"
  failed=$((${failed:-0} + 1))
  status=1
fi
echo "$passed passed, $failed failed"
exit "$status"
