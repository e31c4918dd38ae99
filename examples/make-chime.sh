#!/bin/sh
# Makes examples/chime.wav, the project's sample sound: a short two-note
# chime, 16-bit mono PCM at 22050 Hz, the way the game's own sounds are.
set -eu
cd "$(dirname "$0")"
sox -n -r 22050 -c 1 -b 16 -e signed-integer chime.wav \
  synth 0.6 pluck E5 pluck B5 fade 0 0.6 0.3 remix 1,2 gain -3
