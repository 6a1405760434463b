#!/usr/bin/env bash
# Instructions per request of the engine's check (Request::parse + Engine::check_request), counted by
# callgrind over every set and order of the engine benchmark: a steady figure where timings move with the
# machine's load. Needs a Release build of bench/engine_check_count:
#   cmake --preset release && cmake --build --preset release --target engine_check_count
#   scripts/check_instructions.sh [path/to/engine_check_count] [callgrind output folder]
# Prints one line per set and order: its name, requests, instructions counted, instructions per request.
# The output folder (a fresh temporary one unless given) keeps the dumps for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/release/bench/engine_check_count}"
out="${2:-$(mktemp -d)}"
mkdir -p "$out"
[[ -x "$program" ]] || { echo "no program at $program (build engine_check_count first)" >&2; exit 1; }

valgrind --tool=callgrind --collect-atstart=no --compress-strings=no --callgrind-out-file="$out/callgrind.out" \
  "$program" >"$out/counts.txt" 2>"$out/valgrind.log" || { cat "$out/valgrind.log" >&2; exit 1; }

printf '%-18s %9s %14s %12s\n' set requests instructions per_request
for dump in "$out"/callgrind.out.*; do
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
  [[ -n "$name" ]] || continue
  total=$(sed -n 's/^summary: //p;s/^totals: //p' "$dump" | head -1 | awk '{print $1}')
  requests=$(awk -v n="$name" '$1 == n {print $2}' "$out/counts.txt")
  awk -v n="$name" -v r="$requests" -v t="$total" \
    'BEGIN { printf "%-18s %9d %14d %12.0f\n", n, r, t, t / r }'
done
echo "callgrind dumps in $out" >&2
