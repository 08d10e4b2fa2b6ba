#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds every configuration: native (with
# tests and benchmarks), AddressSanitizer+UBSan, ThreadSanitizer, the fuzz
# targets and the Windows plug-in with its tests.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config clang clang-format clang-tidy libclang-rt-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          g++-mingw-w64-x86-64-posix wine wine64
          libstb-dev libmypaint-dev libpixman-1-dev libcairo2-dev fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# BV_JOBS limits the parallel build jobs (default: every core).
jobs=${BV_JOBS:-$(nproc)}
for preset in native asan tsan fuzz windows; do
  echo "== configure and build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
