#!/bin/sh
# The ADPCM encoder against ffmpeg's at its best setting (-trellis 8, in
# blocks of 1024 bytes for mono and 2048 for stereo) on real recordings
# that Debian ships: the signal-to-noise ratio of each, decoded by the
# reference decoder (sox's, the shift-and-add form), and the wall time of
# each as a whole process, paired in one run. Needs hyperfine, sox, ffmpeg,
# alsa-utils and sound-theme-freedesktop (Debian packages).
#   bench/run-adpcm-benchmark.sh [PROGRAM]     PROGRAM defaults to build/quorvel
set -eu
program=$(realpath "${1:-build/quorvel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/ffmpeg"
cp "$program" "$work/program/quorvel"
cd "$work"

for sound in /usr/share/sounds/alsa/Front_Center.wav /usr/share/sounds/alsa/Noise.wav; do
  cp "$sound" .
done
for sound in alarm-clock-elapsed complete phone-incoming-call dialog-warning bell; do
  ffmpeg -nostdin -loglevel error -i "/usr/share/sounds/freedesktop/stereo/$sound.oga" \
    -c:a pcm_s16le "$sound.wav"
done

median_of() {  # the median seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

rms_db() {  # the RMS level in dB of the sound $1
  sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'
}

# The ratio of the source $1 to what $2 decodes to, less the source: $2 is
# cut to the source's length, since the last block is padded.
snr() {
  frames=$(soxi -s "$1")
  sox "$2" -b 16 -e signed-integer decoded.wav trim 0 "${frames}s"
  sox -m -v 1 "$1" -v -1 decoded.wav difference.wav
  awk -v s="$(rms_db "$1")" -v n="$(rms_db difference.wav)" 'BEGIN { printf "%.2f", s - n }'
}

echo "| recording | length | quorvel SNR | ffmpeg SNR | quorvel | ffmpeg | quorvel / ffmpeg |"
echo "|---|---|---|---|---|---|---|"
for sound in *.wav; do
  name=${sound%.wav}
  channels=$(soxi -c "$sound")
  block=1024
  [ "$channels" -eq 2 ] && block=2048
  encode_ffmpeg="ffmpeg -nostdin -loglevel error -y -i $sound -c:a adpcm_ima_wav -trellis 8 -block_size $block ffmpeg/$name.wav"
  hyperfine --shell=none --warmup 1 --runs 3 --export-csv times.csv \
    "program/quorvel --adpcm $sound" "$encode_ffmpeg" >/dev/null 2>&1
  rm -f "program/$name.wav"
  program/quorvel --wav "program/$name.cau"
  ours=$(snr "$sound" "program/$name.wav")
  theirs=$(snr "$sound" "ffmpeg/$name.wav")
  rm -f "program/$name.wav" "program/$name.cau"
  awk -v n="$name" -v c="$channels" -v d="$(soxi -D "$sound")" -v o="$ours" -v t="$theirs" \
    -v q="$(median_of times.csv 1)" -v f="$(median_of times.csv 2)" 'BEGIN {
    printf "| %s | %.1f s %s | %s dB | %s dB | %.2f s | %.2f s | %.2f |\n",
      n, d, (c == 2 ? "stereo" : "mono"), o, t, q, f, q / f }'
done

echo
program/quorvel --pcm16 Front_Center.wav
echo "Peak memory of --adpcm: $(/usr/bin/time -f %M program/quorvel --adpcm alarm-clock-elapsed.wav 2>&1 | tail -n 1) KiB"
