#!/bin/sh
# --rate against sox's very high quality rate -v, in the same run, on one
# core: a minute of pink noise, stereo, at 48000 and 44100 Hz to 22050
# (with and without --mono), 11025 Hz mono up to 22050, and 22050 stereo up
# to 48000; whole processes. Then the gain of each at tones around the
# band's edge, 44100 to 22050 Hz, as sox's stat measures it past the clicks
# of the start and the end. Needs hyperfine and sox (Debian packages).
#   bench/run-resampler-benchmark.sh [PROGRAM]
# PROGRAM defaults to build/quorvel.
set -eu
program=$(realpath "${1:-build/quorvel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/out"
cp "$program" "$work/program/quorvel"
cd "$work"

sox -n -r 48000 -c 2 -b 16 noise48.wav synth 60 pinknoise pinknoise gain -6 2>/dev/null
sox -n -r 44100 -c 2 -b 16 noise44.wav synth 60 pinknoise pinknoise gain -6 2>/dev/null
sox -n -r 11025 -c 1 -b 16 noise11.wav synth 60 pinknoise gain -6 2>/dev/null
sox -n -r 22050 -c 2 -b 16 noise22.wav synth 60 pinknoise pinknoise gain -6 2>/dev/null

echo "| a minute of | to | quorvel | sox rate -v | quorvel / sox |"
echo "|---|---|---|---|---|"
while read -r input rate mono label; do
  options="--pcm16 --rate $rate"
  effects="rate -v $rate"
  if [ "$mono" = mono ]; then
    options="--pcm16 --mono --rate $rate"
    effects="channels 1 rate -v $rate"
  fi
  hyperfine -N --warmup 2 --runs 15 --export-csv times.csv \
    "taskset -c 0 program/quorvel --out out $options $input" \
    "taskset -c 0 sox -D $input out/sox.wav $effects" >/dev/null 2>&1
  ours=$(awk -F, 'NR == 2 { print $4 }' times.csv)
  theirs=$(awk -F, 'NR == 3 { print $4 }' times.csv)
  echo "| $label | $rate Hz | $(printf %.3f "$ours") s | $(printf %.3f "$theirs") s | $(echo "$ours $theirs" | awk '{ printf "%.2f", $1 / $2 }') |"
done <<'CASES'
noise48.wav 22050 stereo 48000 Hz stereo
noise48.wav 22050 mono 48000 Hz stereo, mixed to mono
noise44.wav 22050 stereo 44100 Hz stereo
noise11.wav 22050 stereo 11025 Hz mono
noise22.wav 48000 stereo 22050 Hz stereo
CASES

# The gain of a tone of 0.5 of full scale, in dB: the RMS of the middle
# half second, against the tone's own.
gain_of() {
  sox "$1" -n trim 0.25 0.5 stat 2>&1 |
    awk '/RMS +amplitude/ { rms = $3 } END { printf "%.1f", (rms > 0 ? 20 * log(rms * sqrt(2) / 0.5) / log(10) : -999) }'
}
echo
echo "| tone, 44100 Hz | quorvel at 22050 Hz | sox rate -v at 22050 Hz |"
echo "|---|---|---|"
for hertz in 5000 10000 10300 10474 10600 10800 11000 11100 12000 15000; do
  sox -n -r 44100 -c 1 -b 16 tone.wav synth 1 sine "$hertz" vol 0.5 2>/dev/null
  rm -f program/tone.cau out/tone.cau
  program/quorvel --out out --wav "$(program/quorvel --out out --pcm16 --rate 22050 tone.wav >/dev/null; echo out/tone.cau)" >/dev/null
  sox -D tone.wav sox-tone.wav rate -v 22050
  echo "| $hertz Hz | $(gain_of out/tone.wav) dB | $(gain_of sox-tone.wav) dB |"
  rm -f out/tone.wav
done
