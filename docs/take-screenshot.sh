#!/bin/sh
# Takes docs/message-box.png: the Windows program's message box, shown by
# Wine on a virtual display. Needs xvfb, imagemagick, wine64 and a built
# build-windows/quorvel.exe.
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
Xvfb :77 -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:77
/usr/lib/wine/wine64 wineboot -i >"$work/boot.log" 2>&1
cp build-windows/quorvel.exe "$work/"
echo "not a sound" > "$work/notes.txt"
cd "$work"
# A desktop of Wine's own draws the title bar that a window manager would.
/usr/lib/wine/wine64 explorer /desktop=Quorvel,480x160 quorvel.exe notes.txt >"$work/run.log" 2>&1 &
sleep 8
cd - >/dev/null
import -window root -trim +repage docs/message-box.png
