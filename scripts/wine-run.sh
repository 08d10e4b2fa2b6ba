#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix kept inside the build folder,
# so tests never touch the user's own Wine setup.
set -euo pipefail
build_dir=${BV_WINE_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build/windows}
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
exec wine "$@"
