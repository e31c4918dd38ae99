#!/bin/sh
# A batch of 25 failing files dropped from a deep folder, as Explorer hands
# them over (full paths), shows a message box that fits a 1280 x 800
# screen, its OK button on it: the Windows program under Wine, on a
# virtual display.
# Usage: check-message-box-fits.sh WINE PROGRAM  (WINEPREFIX and WINESERVER
# set). It runs alone: a Wine server draws on the display of the program
# that started it, so the server that the headless tests left is ended
# first, and this run's own is ended after it.
set -eu
wine=$1
program=$2
work=$(mktemp -d)
xvfb=""
shown=""
cleanup() {
  # The program waits in its message box: end it alone, not the Wine
  # server that other tests share.
  [ -z "$shown" ] || kill "$shown" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true

deep="$work/Users/Ann Example/Documents/My Mod Sounds/Raptor pack/Growls and roars"
mkdir -p "$deep"
set --
for i in $(seq 1 25); do
  echo "not a sound" >"$deep/raptor growl number $i.wav"
  set -- "$@" "Z:$(printf '%s' "$deep/raptor growl number $i.wav" | tr / '\\')"
done
cp "$program" "$work/quorvel.exe"
"$wine" "$work/quorvel.exe" --pcm16 "$@" >"$work/run.log" 2>&1 &
shown=$!
geometry=""
for i in $(seq 900); do
  window=$(xwininfo -root -tree 2>/dev/null | grep '"Quorvel - Error"' | head -1 | awk '{print $1}')
  if [ -n "$window" ]; then
    geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {y=$4} /Height/ {h=$2} END {print y, h}')
    break
  fi
  sleep 0.1
done
[ -n "$geometry" ] || { echo "no message box appeared"; cat "$work/run.log"; exit 1; }
set -- $geometry
echo "the message box spans y $1 to $(($1 + $2)) of 800"
[ "$1" -ge 0 ] && [ $(($1 + $2)) -le 800 ]
