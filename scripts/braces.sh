#!/usr/bin/env bash
# Every if, else, for and while body of the tree's C++ sources is a braced
# block: clang-tidy's readability-braces-around-statements over the native
# build's compile commands (scripts/setup.sh configures it), headers of the
# tree included. With --fix, adds the braces in place. Files compiled only
# for Windows are not in the native build and are left to review.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/native/compile_commands.json
if [ ! -f "$db" ]; then
  echo "$db is missing (run scripts/setup.sh)"
  exit 1
fi
fix=()
[ "${1:-}" = "--fix" ] && fix=(-fix)
root=$(pwd)
log=$(mktemp)
dbdir=$(mktemp -d)
trap 'rm -rf "$log" "$dbdir"' EXIT
# The commands without the GCC-only options clang does not take.
python3 - "$db" "$dbdir/compile_commands.json" <<'PY'
import json, sys
commands = json.load(open(sys.argv[1]))
for c in commands:
    c["command"] = c["command"].replace("-fvect-cost-model=dynamic", "")
json.dump(commands, open(sys.argv[2], "w"))
PY
run-clang-tidy -p "$dbdir" -quiet -j "${BV_JOBS:-$(nproc)}" "${fix[@]}" \
  -checks='-*,readability-braces-around-statements' \
  -header-filter="^$root/(core|sdk|platform|host|entry|panel|paint|gpu|simhost|simhost_engines|tests|bench|fuzz)/" \
  "^$root/(core|platform|host|entry|panel|paint|gpu|simhost|simhost_engines|tests|bench|fuzz)/" >"$log" 2>&1 || true
if grep -aE '(warning|error):' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u | grep .; then
  exit 1
fi
