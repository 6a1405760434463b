#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the unit
# tests, the end-to-end tests (real Qt WebEngine under Xvfb) and a bounded run
# of each fuzz target on the sanitizer build. Fails when any of them fails.
# The tests run in a network namespace with only the loopback interface
# (scripts/loopback-only.sh), so none of them can leave the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake --preset default
cmake --build --preset default

# Chromium's sandbox cannot run as root; the end-to-end tests need a display. Each test starts X servers
# of its own through tests/e2e/fixture/egen_x.sh, which stays sound when many start at once (xvfb-run -a
# does not); the run as a whole gets one the same way.
export QTWEBENGINE_DISABLE_SANDBOX=1
bash scripts/loopback-only.sh bash tests/e2e/fixture/egen_x.sh -s "-screen 0 1920x1080x24" \
  ctest --preset default --output-on-failure -j "$(nproc)"

# Fuzz targets: a short bounded run each, on the clang sanitizer build.
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_all
export FUZZ_SECONDS="${FUZZ_SECONDS:-30}"
fuzz_runs() {
  shopt -s nullglob
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    corpus="fuzz/corpus/$(basename "$f")"
    mkdir -p "build/fuzz/work/$(basename "$f")"
    echo "== $f for ${FUZZ_SECONDS}s"
    "$f" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=4096 \
      "build/fuzz/work/$(basename "$f")" $( [ -d "$corpus" ] && echo "$corpus" )
  done
}
bash scripts/loopback-only.sh bash -c "set -euo pipefail; $(declare -f fuzz_runs); fuzz_runs"
