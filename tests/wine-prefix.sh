#!/bin/sh
# Makes (setup) or removes (cleanup) the Wine prefix that the Windows
# program's tests run in, named by WINEPREFIX.
set -eu

# Runs a step of the setup with its output in setup.log (a file: Wine's
# helpers keep pipes open after they are done). Wine now and then fails to
# start a process at all (see program_runner.cc), so a step that fails is
# made once more before the log is shown and the setup fails.
step() {
  "$@" >>"$WINEPREFIX/setup.log" 2>&1 </dev/null && return 0
  "$@" >>"$WINEPREFIX/setup.log" 2>&1 </dev/null && return 0
  cat "$WINEPREFIX/setup.log"
  return 1
}

case "$1" in
  setup)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all,err+all
    unset DISPLAY WAYLAND_DISPLAY
    step "$QUORVEL_WINE" wineboot -i
    # Trace only the dialog call, with its arguments.
    step "$QUORVEL_WINE" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude \
      /t REG_SZ /d user32.MessageBoxA /f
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
