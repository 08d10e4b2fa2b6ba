#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix kept inside the build folder,
# so tests never touch the user's own Wine setup. The prefix is made once,
# without dialogs (no Mono or Gecko installers); parallel tests wait for it.
set -euo pipefail
build_dir=${BV_WINE_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build/windows}
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
# wintab32=n, nvcuda=n: only a Wintab32.dll or nvcuda.dll that a test places
# in the system folder is ever loaded, never a library of Wine's own.
export WINEDLLOVERRIDES="mscoree,mshtml=;wintab32=n;nvcuda=n"
export WINEARCH=win64
mkdir -p "$build_dir"
{
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
  if [ ! -f "$WINEPREFIX/.null-display" ]; then
    # The null display driver: windows exist, own the foreground and are
    # never drawn, so tests make them without an X server.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
    touch "$WINEPREFIX/.null-display"
  fi
  # Fake system libraries the build writes for the tests (nvcuda.dll).
  if [ -d "$build_dir/wine-system32" ]; then
    cp -u "$build_dir"/wine-system32/*.dll "$WINEPREFIX/drive_c/windows/system32/" 2>/dev/null || true
  fi
} 9>"$build_dir/wineprefix.lock"
exec wine "$@"
