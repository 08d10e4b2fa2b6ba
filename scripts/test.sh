#!/usr/bin/env bash
# Runs every test: native, under AddressSanitizer with UBSan, the threaded
# suites under ThreadSanitizer, the Windows build under Wine, and each fuzz
# target for a short, fixed time. Ends with one line of totals.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${BV_FUZZ_SECONDS:-20}
logs=build/test-logs
mkdir -p "$logs"
passed=0
failed=0

# ctest prints "N% tests passed, F tests failed out of T"; add it to the totals.
run_ctest() {
  local preset=$1 log=$logs/ctest-$1.log
  echo "== ctest --preset $preset"
  if ctest --preset "$preset" 2>&1 | tee "$log" | grep -E 'tests passed|\*\*\*|Not Run|^The following'; then :; fi
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    if grep -q 'No tests were found' "$log"; then return; fi
    echo "   ctest --preset $preset gave no result (see $log)"
    failed=$((failed + 1))
    return
  fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# Sources the repository's .clang-format would rewrite fail the run.
echo "== scripts/format.sh --check"
if scripts/format.sh --check >"$logs/format.log" 2>&1; then
  passed=$((passed + 1))
else
  grep -E '^[^ ].*: (error|warning):' "$logs/format.log" | cut -d: -f1 | sort -u | sed 's/^/   unformatted: /'
  failed=$((failed + 1))
fi

run_ctest native
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest asan
TSAN_OPTIONS=halt_on_error=1 run_ctest tsan
run_ctest windows

shopt -s nullglob
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus_seed=fuzz/corpus/$name
  work=build/fuzz/corpus-work/$name
  log=$logs/$name.log
  mkdir -p "$work"
  seeds=()
  [ -d "$corpus_seed" ] && seeds+=("$corpus_seed")
  echo "== $name for ${fuzz_seconds}s"
  if "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 \
       "$work" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true
    passed=$((passed + 1))
  else
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done

echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
