#!/bin/sh
# The map of speed against sound for IMA ADPCM encoders: for each of
# quorvel --adpcm, quorvel --adpcm --fast, ffmpeg -trellis 0, 4 and 8 and
# adpcm-xq -2, -4 and -8 -f (where adpcm-xq is on PATH), the CPU seconds
# that it takes on a set of sounds and its mean signal-to-noise ratio
# there, decoded by sox's reference decoder (the game's). Two sets: the
# short game sounds of bench/run-adpcm-batch.sh (every .wav of
# lbreakout2-data, pingus-data, supertux-data and tuxpaint-data, and
# supertux-data's .ogg, of 3 s at most, each made 16-bit by sox -D), and
# the long signals of bench/run-adpcm-benchmark.sh (a minute of speech, a
# minute of a plucked chord, its three minutes of stereo and 10 s of
# white noise). ffmpeg and adpcm-xq write blocks of 1024 bytes a channel,
# the nearest they take to the game's 1028. Every encoding is a process
# of its own, pinned to one core (taskset), one worker a core, and its
# time is the whole process's wall time, summed over the set: the time
# one core would take. Writes map.md (a table) and map.svg
# (time against sound, one mark an encoder and set) into the folder given,
# by default the current one, with map-lines.txt, a line an encoding,
# from which MAP_FROM=map-lines.txt draws them again without measuring.
# MAP_ENCODERS="quorvel quorvel-fast" measures only those (to measure a
# new build against peers measured before: draw the lines of both).
# Needs sox, ffmpeg, util-linux (taskset) and those packages (Debian).
#   bench/run-adpcm-map.sh [PROGRAM [OUTPUT_FOLDER]]
set -eu
program=$(realpath "${1:-build/quorvel}")
mkdir -p "${2:-.}"
output=$(realpath "${2:-.}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/short" "$work/long" "$work/out"

if [ -n "${MAP_FROM:-}" ]; then
  cp "$MAP_FROM" "$work/lines"
else
sh "$(dirname "$0")/short-game-sounds.sh" | while read -r number sound; do
  name=$(basename "${sound%.*}")
  sox -D "$sound" -b 16 -e signed-integer "$work/short/$number-$name.wav" 2>/dev/null ||
    rm -f "$work/short/$number-$name.wav"
done
(
  cd "$work/long"
  sox /usr/share/sounds/alsa/Front_*.wav /usr/share/sounds/alsa/Rear_*.wav \
    /usr/share/sounds/alsa/Side_*.wav -r 22050 -c 1 -b 16 voices.wav
  sox voices.wav voices.wav voices.wav voices.wav voices.wav voices.wav voices.wav \
    voices.wav voices.wav voices.wav voices.wav speech-60s.wav trim 0 60
  rm voices.wav
  sox -n -r 22050 -c 1 -b 16 pluck-60s.wav synth 60 pluck C3 pluck E3 pluck G3 tremolo 3 40
  sox -n -r 44100 -c 2 -b 16 stereo-180s.wav synth 180 pluck C3 pluck E3 pluck G3 tremolo 3 40
  sox -n -r 8000 -c 1 -b 16 noise-10s.wav synth 10 whitenoise vol 0.5
)

# One encoding: encoder $1 of sound $2, its IMA ADPCM .wav into $3, and a
# line "encoder set sound cpu-seconds snr" out.
cat > "$work/one.sh" <<'ONE'
#!/bin/sh
set -eu
encoder=$1 source=$2 out=$3 program=$4
set_name=$(basename "$(dirname "$source")")
name=$(basename "${source%.wav}")
dir="$out/$encoder/$set_name"
mkdir -p "$dir"
channels=$(soxi -c "$source")
block=$((1024 * channels))
xq_block=$((9 + channels))
case $encoder in
  quorvel) set -- "$program" --no-dialog --out "$dir" --adpcm "$source" ;;
  quorvel-fast) set -- "$program" --no-dialog --out "$dir" --adpcm --fast "$source" ;;
  ffmpeg-trellis-*)
    set -- ffmpeg -nostdin -loglevel error -y -i "$source" -c:a adpcm_ima_wav \
      -trellis "${encoder#ffmpeg-trellis-}" -block_size "$block" "$dir/$name.wav" ;;
  adpcm-xq-*)
    set -- adpcm-xq -q -y "-${encoder#adpcm-xq-}" -f "-b$xq_block" "$source" "$dir/$name.wav" ;;
esac
started=$(date +%s%N)
"$@" >/dev/null 2>&1 || exit 0
ended=$(date +%s%N)
seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
case $encoder in
  quorvel*) "$program" --no-dialog --out "$dir" --wav "$dir/$name.cau" >/dev/null ;;
esac
frames=$(soxi -s "$source")
sox "$dir/$name.wav" -b 16 -e signed-integer "$dir/$name.decoded.wav" trim 0 "${frames}s" \
  2>/dev/null || exit 0
# In floating point, so that a difference past full scale is not clipped.
sox -m -v 1 "$source" -v -1 "$dir/$name.decoded.wav" -e floating-point -b 32 \
  "$dir/$name.difference.wav"
signal=$(sox "$source" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
noise=$(sox "$dir/$name.difference.wav" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
rm -f "$dir/$name.decoded.wav" "$dir/$name.difference.wav"
snr=$(awk -v s="$signal" -v n="$noise" 'BEGIN { if (n == "-inf") print "99.99"; else printf "%.3f\n", s - n }')
echo "$encoder $set_name $name $seconds $snr"
ONE
chmod +x "$work/one.sh"
# A sound that some encoder fails on (sox cannot read ffmpeg's file of
# supertux's crystallo-shardhit, at 96 kHz, for one) counts for none.

encoders="quorvel quorvel-fast ffmpeg-trellis-0 ffmpeg-trellis-4 ffmpeg-trellis-8"
command -v adpcm-xq >/dev/null 2>&1 && encoders="$encoders adpcm-xq-2 adpcm-xq-4 adpcm-xq-8"
encoders=${MAP_ENCODERS:-$encoders}
for encoder in $encoders; do
  for sound in "$work"/short/*.wav "$work"/long/*.wav; do
    echo "$encoder $sound"
  done
done > "$work/jobs"
# One worker a core, each pinned to its own, taking every cores-th job.
cores=$(nproc)
core=0
while [ "$core" -lt "$cores" ]; do
  awk -v n="$cores" -v k="$core" '(NR - 1) % n == k' "$work/jobs" | while read -r encoder sound; do
    taskset -c "$core" "$work/one.sh" "$encoder" "$sound" "$work/out" "$program" || true
  done > "$work/all.$core" &
  core=$((core + 1))
done
wait
cat "$work"/all.* > "$work/all"
encoder_count=$(echo "$encoders" | wc -w)
awk -v n="$encoder_count" 'NR == FNR { seen[$2 " " $3]++; next } seen[$2 " " $3] == n' \
  "$work/all" "$work/all" > "$work/lines"
cp "$work/lines" "$output/map-lines.txt"
fi

awk '
  { key = $1 " " $2; seconds[key] += $4; snr[key] += $5; count[key]++ }
  END {
    print "| encoder | set | sounds | seconds on one core | mean SNR, dB |"
    print "|---|---|---|---|---|"
    for (key in count) {
      split(key, part, " ")
      printf "| %s | %s | %d | %.1f | %.2f |\n", part[1], part[2], count[key], seconds[key], snr[key] / count[key]
    }
  }' "$work/lines" | { read -r head; read -r rule; echo "$head"; echo "$rule"; sort -t'|' -k3,3 -k5,5n; } \
  > "$output/map.md"

# The picture: seconds on one core (log scale) across, mean SNR up, a
# panel a set.
awk '
  { key = $1 " " $2; seconds[key] += $4; snr[key] += $5; count[key]++ }
  END {
    width = 420; height = 300; left = 60; top = 30
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" font-size=\"11\">\n", 2 * (width + left) + 20, height + top + 60
    print "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
    split("short long", panel, " ")
    for (p = 1; p <= 2; p++) {
      least = 1e9; most = 0; low = 1e9; high = 0
      for (key in count) {
        split(key, part, " ")
        if (part[2] != panel[p]) continue
        t = seconds[key] > 0.01 ? seconds[key] : 0.01; s = snr[key] / count[key]
        if (t < least) least = t; if (t > most) most = t
        if (s < low) low = s; if (s > high) high = s
      }
      x0 = left + (p - 1) * (width + left + 20)
      lo = log(least) / log(10) - 0.3; hi = log(most) / log(10) + 0.3
      bottom = int(low) - 1; ceiling = int(high) + 1
      printf "<text x=\"%d\" y=\"%d\" font-size=\"13\">%s</text>\n", x0, top - 10, panel[p] == "short" ? "The short game sounds" : "The long sounds"
      printf "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"black\"/>\n", x0, top, width, height
      for (e = int(lo) - 1; e <= hi; e++) {
        if (e < lo) continue
        x = x0 + (e - lo) / (hi - lo) * width
        printf "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#ddd\"/>\n", x, top, x, top + height
        printf "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%g s</text>\n", x, top + height + 15, 10 ^ e
      }
      for (d = bottom; d <= ceiling; d++) {
        y = top + height - (d - bottom) / (ceiling - bottom) * height
        printf "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%d dB</text>\n", x0 - 5, y + 4, d
      }
      printf "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">seconds on one core, log scale</text>\n", x0 + width / 2, top + height + 32
      # The marks from left to right, labelled above and below in turn,
      # so that neighbours'"'"' labels stay apart.
      marks = 0
      for (key in count) {
        split(key, part, " ")
        if (part[2] != panel[p]) continue
        t = seconds[key] > 0.01 ? seconds[key] : 0.01; s = snr[key] / count[key]
        marks++
        markX[marks] = x0 + (log(t) / log(10) - lo) / (hi - lo) * width
        markY[marks] = top + height - (s - bottom) / (ceiling - bottom) * height
        markName[marks] = part[1]
        for (i = marks; i > 1 && markX[i - 1] > markX[i]; i--) {
          tx = markX[i]; markX[i] = markX[i - 1]; markX[i - 1] = tx
          ty = markY[i]; markY[i] = markY[i - 1]; markY[i - 1] = ty
          tn = markName[i]; markName[i] = markName[i - 1]; markName[i - 1] = tn
        }
      }
      for (i = 1; i <= marks; i++) {
        colour = markName[i] ~ /^quorvel/ ? "#c0392b" : markName[i] ~ /^ffmpeg/ ? "#2c3e50" : "#27ae60"
        printf "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\"/>\n", markX[i], markY[i], colour
        ly = i % 2 ? markY[i] - 9 : markY[i] + 17
        tag = markName[i]
        sub(/^quorvel-fast$/, "fast", tag); sub(/^quorvel$/, "default", tag)
        sub(/^ffmpeg-trellis-/, "ff ", tag); sub(/^adpcm-xq-/, "xq ", tag)
        printf "<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\" text-anchor=\"middle\">%s</text>\n", markX[i], ly, colour, tag
      }
    }
    printf "<text x=\"%d\" y=\"%d\">default, fast: quorvel --adpcm, --adpcm --fast; ff N: ffmpeg -trellis N; xq N: adpcm-xq -N -f</text>\n", left, top + height + 52
    print "</svg>"
  }' "$work/lines" > "$output/map.svg"
cat "$output/map.md"
