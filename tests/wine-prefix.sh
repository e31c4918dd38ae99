#!/bin/sh
# Makes (setup) or removes (cleanup) the Wine prefix that the Windows
# program's tests run in, named by WINEPREFIX.
set -eu
case "$1" in
  setup)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
    unset DISPLAY WAYLAND_DISPLAY
    # Output to files: Wine's helpers keep pipes open after they are done.
    "$QUORVEL_WINE" wineboot -i >"$WINEPREFIX/setup.log" 2>&1 </dev/null
    # Trace only the dialog call, with its arguments.
    "$QUORVEL_WINE" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude \
      /t REG_SZ /d user32.MessageBoxA /f >>"$WINEPREFIX/setup.log" 2>&1 </dev/null
    # One server for every test that follows, rather than one start each:
    # let the one that wineboot started end, then start a lasting one.
    "$WINESERVER" -w >/dev/null 2>&1 </dev/null || true
    "$WINESERVER" -p >/dev/null 2>&1 </dev/null
    ;;
  cleanup)
    "$WINESERVER" -k >/dev/null 2>&1 </dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
esac
