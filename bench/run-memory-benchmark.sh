#!/bin/sh
# Peak memory of the commands over sounds whose length or number would
# grow it if anything held a whole sound: an hour of Ogg Vorbis through
# --pcm16 and --adpcm, six copies of it in one --adpcm batch, forty
# 3-minute .ogg files, and a forged .ogg whose setup header asks the
# decoder for gigabytes; the same lengths as .wav beside them. Each on one
# core (taskset) and on all. The sounds are silent, as the ADPCM search
# takes them fastest: what is measured is what a sound's length holds. Needs sox and GNU time (Debian packages sox
# and time).
#   bench/run-memory-benchmark.sh [PROGRAM]
set -eu
program=$(realpath "${1:-build/quorvel}")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out hour forty
sox -n -r 44100 -c 2 hour/hour.ogg trim 0 3600
sox hour/hour.ogg -b 16 hour/hour.wav
for copy in 2 3 4 5 6; do
  cp hour/hour.ogg "hour/copy$copy.ogg"
done
sox -n -r 44100 -c 2 forty/song1.ogg trim 0 180
for k in $(seq 2 40); do
  cp forty/song1.ogg "forty/song$k.ogg"
done
cp "$here/fuzz/commands-corpus/forged-setup-bomb.ogg" bomb.ogg

peak_of() {  # peak memory in MiB of the command "$@"
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
}

cores=$(nproc)
echo "| input | command | one core | all $cores cores |"
echo "|---|---|---|---|"
row() {  # label, command, files...
  label=$1 command=$2
  shift 2
  rm -rf out && mkdir out
  one=$(peak_of taskset -c 0 "$program" --no-dialog --out out "$command" "$@" || true)
  rm -rf out && mkdir out
  all=$(peak_of "$program" --no-dialog --out out "$command" "$@" || true)
  echo "| $label | $command | $one MiB | $all MiB |"
}
row "forged setup header (415 bytes)" --pcm16 bomb.ogg
row "an hour of .ogg" --pcm16 hour/hour.ogg
row "an hour of .wav" --pcm16 hour/hour.wav
row "an hour of .ogg" --adpcm hour/hour.ogg
row "an hour of .wav" --adpcm hour/hour.wav
row "six copies of the hour of .ogg" --adpcm hour/hour.ogg hour/copy2.ogg hour/copy3.ogg \
  hour/copy4.ogg hour/copy5.ogg hour/copy6.ogg
row "forty 3-minute .ogg" --adpcm forty
