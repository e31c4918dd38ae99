#!/bin/sh
# Takes docs/message-box.png and docs/message-box-batch.png: the Windows
# program's message boxes, shown by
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

# And the message box of a batch: 25 files that failed, dropped from a deep
# folder onto Quorvel PCM16.exe, on a 1280 x 800 screen.
Xvfb :78 -screen 0 1280x800x24 >/dev/null 2>&1 &
batchDisplay=$!
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb $batchDisplay 2>/dev/null || true; rm -rf "$work"' EXIT
WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -w 2>/dev/null || true
export DISPLAY=:78
deep="$work/Users/Ann/Documents/My Mod Sounds/Raptor pack/Growls and roars"
mkdir -p "$deep"
set --
for i in $(seq 1 25); do
  echo "not a sound" >"$deep/raptor growl $i.wav"
  set -- "$@" "Z:$(printf '%s' "$deep/raptor growl $i.wav" | tr / '\\')"
done
cp "build-windows/Quorvel PCM16.exe" "$work/"
(cd "$work" && /usr/lib/wine/wine64 explorer /desktop=Quorvel,1280x800 "Quorvel PCM16.exe" "$@" \
  >"$work/batch.log" 2>&1 &)
sleep 8
import -window root +repage docs/message-box-batch.png
