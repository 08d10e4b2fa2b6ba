#!/usr/bin/env bash
# Runs every test: native, under AddressSanitizer with UBSan, the threaded
# suites under ThreadSanitizer, the Windows build under Wine, and each fuzz
# target for a short, fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${BV_FUZZ_SECONDS:-20}
status=0

run() { echo "== $*"; "$@" || status=1; }

run ctest --preset native
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run ctest --preset asan
TSAN_OPTIONS=halt_on_error=1 run ctest --preset tsan
run ctest --preset windows

shopt -s nullglob
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus_seed=fuzz/corpus/$name
  work=build/fuzz/corpus-work/$name
  mkdir -p "$work"
  seeds=()
  [ -d "$corpus_seed" ] && seeds+=("$corpus_seed")
  run "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" "${seeds[@]}"
done

exit $status
