#!/usr/bin/env bash
# Runs every test: the formatting check, native, under AddressSanitizer with
# UBSan, the threaded suites under ThreadSanitizer, the Windows build under
# Wine, and each fuzz target for a short, fixed time. Each configuration is
# brought up to date first; one that was never configured (scripts/setup.sh
# does that), that does not build or that finds no tests is a failure, never
# a quiet pass. Ends with one line of totals:
#   total: N passed, N failed, N skipped
#
#   scripts/test.sh                  everything
#   scripts/test.sh native fuzz      only these steps (format, native, asan,
#                                    tsan, windows, fuzz)
#   scripts/test.sh --help           this usage
# BV_FUZZ_SECONDS (default 20) sets each fuzz target's time, BV_JOBS the
# build's parallel jobs (default: every core). An unknown step is an error
# (exit status 2) before anything runs.
set -euo pipefail
all_steps=(format native asan tsan windows fuzz)

usage() {
  cat <<EOF
usage: scripts/test.sh [STEP...]
Brings each configuration up to date and runs its tests; ends with
  total: N passed, N failed, N skipped
and exits with 0 only when nothing failed.
steps (default: all of them, in this order): ${all_steps[*]}
  format   the formatting check (scripts/format.sh --check)
  native   ctest --preset native
  asan     ctest --preset asan (AddressSanitizer with UBSan)
  tsan     ctest --preset tsan (the threaded suites under ThreadSanitizer)
  windows  ctest --preset windows (the Windows build under Wine)
  fuzz     each fuzz target for BV_FUZZ_SECONDS seconds (default 20)
BV_JOBS sets the build's parallel jobs (default: every core).
EOF
}

steps=()
for arg in "$@"; do
  case $arg in
    -h | --help)
      usage
      exit 0
      ;;
    format | native | asan | tsan | windows | fuzz) steps+=("$arg") ;;
    *)
      echo "scripts/test.sh: unknown step '$arg'; the steps are: ${all_steps[*]}" >&2
      exit 2
      ;;
  esac
done
[ ${#steps[@]} -gt 0 ] || steps=("${all_steps[@]}")

cd "$(dirname "$0")/.."
fuzz_seconds=${BV_FUZZ_SECONDS:-20}
jobs=${BV_JOBS:-$(nproc)}
logs=build/test-logs
mkdir -p "$logs"
passed=0
failed=0
skipped=0

wanted() {
  local s
  for s in "${steps[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

fail() {
  echo "   FAILED: $*"
  failed=$((failed + 1))
}

# The configuration must exist and build; its log is kept.
build_preset() {
  local preset=$1 log=$logs/build-$1.log
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    fail "build/$preset is not configured (run scripts/setup.sh)"
    return 1
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" >"$log" 2>&1; then
    grep -E 'error|FAILED' "$log" | head -n 20 || true
    fail "the $preset build failed (see $log)"
    return 1
  fi
}

# ctest's summary "N% tests passed, F tests failed out of T" counts skipped
# tests among the passed ones; they are listed under "did not run" as
# (Skipped) or (Disabled) and are counted apart here.
run_ctest() {
  local preset=$1 log=$logs/ctest-$1.log output=$logs/ctest-$1-output.log
  echo "== ctest --preset $preset"
  build_preset "$preset" || return 0
  local status=0 verbose=()
  # The whole-binary tests' own output is kept only when verbose.
  [ "$preset" = windows ] && verbose=(--verbose)
  ctest --preset "$preset" "${verbose[@]}" --output-log "$output" >"$log" 2>&1 || status=$?
  grep -E 'tests passed|\*\*\*|Not Run|^The following|\((Skipped|Disabled)\)$|No tests were found' \
    "$log" || true
  local line total bad skip
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    fail "ctest --preset $preset ran no tests (status $status, see $log)"
    return 0
  fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  skip=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$log" || true)
  # Where one ctest test is a whole GoogleTest binary (the Windows build),
  # the cases it skipped are only in its output.
  if [ "$preset" = windows ]; then
    local cases
    cases=$({ grep -oE '^([0-9]+: )?\[  SKIPPED \] [[:alnum:]_/]+\.[[:alnum:]_/]+' "$output" \
                2>/dev/null || true; } | sed -E 's/^[0-9]+: //' | sort -u | wc -l)
    skip=$((skip + cases))
    total=$((total + cases))
  fi
  passed=$((passed + total - bad - skip))
  failed=$((failed + bad))
  skipped=$((skipped + skip))
  if [ "$bad" -gt 0 ]; then
    # The failed cases and their messages, so a run on another machine says
    # what broke without its logs.
    grep -E -A 6 '(^|: )[^ ]+:[0-9]+: Failure.?$' "$output" 2>/dev/null | head -n 60 || true
    grep -oE '\[  FAILED  \] [[:alnum:]_/]+\.[[:alnum:]_/]+' "$output" 2>/dev/null | sort -u | head -n 20 || true
  fi
  if [ "$bad" -eq 0 ] && [ "$status" -ne 0 ]; then
    fail "ctest --preset $preset exited with $status (see $log)"
  fi
}

if wanted format; then
  # Sources the repository's .clang-format would rewrite fail the run.
  echo "== scripts/format.sh --check"
  if scripts/format.sh --check >"$logs/format.log" 2>&1; then
    passed=$((passed + 1))
  else
    grep -E '^[^ ].*: (error|warning):' "$logs/format.log" | cut -d: -f1 | sort -u |
      sed 's/^/   unformatted: /'
    failed=$((failed + 1))
  fi
  # Bodies of if, else, for and while without braces fail the run.
  echo "== scripts/braces.sh"
  if scripts/braces.sh >"$logs/braces.log" 2>&1; then
    passed=$((passed + 1))
  else
    grep -E '^/.*: (warning|error):' "$logs/braces.log" | cut -d: -f1-2 | sort -u | head -n 20 |
      sed 's/^/   without braces: /'
    failed=$((failed + 1))
  fi
fi

if wanted native; then run_ctest native; fi
if wanted asan; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest asan
fi
if wanted tsan; then TSAN_OPTIONS=halt_on_error=1 run_ctest tsan; fi
if wanted windows; then run_ctest windows; fi

# Every fuzz/fuzz_*.cpp must have its built target, and each must run its
# time without a crash, a leak or a sanitizer report.
run_fuzz() {
  echo "== fuzz targets"
  build_preset fuzz || return 0
  local sources=(fuzz/fuzz_*.cpp)
  if [ ! -e "${sources[0]}" ]; then
    fail "no fuzz targets in fuzz/"
    return 0
  fi
  local source name target log work seeds
  for source in "${sources[@]}"; do
    name=$(basename "$source" .cpp)
    target=build/fuzz/fuzz/$name
    log=$logs/$name.log
    if [ ! -x "$target" ]; then
      fail "$name was not built"
      continue
    fi
    work=build/fuzz/corpus-work/$name
    mkdir -p "$work"
    seeds=()
    if [ -d "fuzz/corpus/$name" ]; then
      seeds+=("fuzz/corpus/$name")
    else
      echo "   $name has no seed corpus in fuzz/corpus/$name"
    fi
    echo "== $name for ${fuzz_seconds}s"
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
         "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 \
         -artifact_prefix="$logs/$name-" \
         "$work" "${seeds[@]}" >"$log" 2>&1; then
      grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true
      passed=$((passed + 1))
    else
      tail -n 40 "$log"
      fail "$name (see $log)"
    fi
  done
}
if wanted fuzz; then run_fuzz; fi

echo "total: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
