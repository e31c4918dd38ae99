#!/bin/sh
# The fast level's time on one core, paired in one run with ffmpeg
# -trellis 8 and adpcm-xq -2 -f (where it is on PATH), each in blocks of
# 1024 bytes a channel: on a long stereo sound made of the game sounds of
# lbreakout2-data and pingus-data and the freedesktop sound theme, three
# times over at 44.1 kHz, and on a batch of those sounds as they are.
# Needs sox, ffmpeg, hyperfine and those packages (Debian). Its sound is
# measured by QUORVEL_LEVEL=--fast ADPCM_XQ_DEPTH=2
# bench/run-adpcm-game-sounds.sh.
#   bench/run-adpcm-fast.sh [PROGRAM]     PROGRAM defaults to build/quorvel
set -eu
program=$(realpath "${1:-build/quorvel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sounds" "$work/stereo" "$work/out"
{
  dpkg -L lbreakout2-data pingus-data | grep -iE '\.(wav|ogg)$'
  ls /usr/share/sounds/freedesktop/stereo/*.oga
} | while read -r sound; do
  name=$(echo "$sound" | tr '/' '_')
  sox -D "$sound" -b 16 -e signed-integer "$work/sounds/$name.wav" trim 0 12 2>/dev/null || true
  sox "$work/sounds/$name.wav" -r 44100 -c 2 "$work/stereo/$name.wav" 2>/dev/null || true
done
sox "$work"/stereo/*.wav "$work/once.wav"
sox "$work/once.wav" "$work/once.wav" "$work/once.wav" "$work/long.wav"
echo "long sound: $(soxi -D "$work/long.wav") s of stereo; batch: $(ls "$work/sounds" | wc -l) sounds"
cd "$work"
xq=""
command -v adpcm-xq >/dev/null 2>&1 && xq="taskset -c 0 adpcm-xq -q -y -2 -f -b11 long.wav out/xq.wav"
# shellcheck disable=SC2086
hyperfine --shell=none --warmup 1 --runs 3 --export-csv long.csv \
  "taskset -c 0 $program --no-dialog --out out --adpcm --fast long.wav" \
  "taskset -c 0 ffmpeg -nostdin -loglevel error -y -i long.wav -c:a adpcm_ima_wav -block_size 2048 -trellis 8 out/ff.wav" \
  ${xq:+"$xq"} >/dev/null
awk -F, 'NR > 1 { t[NR - 1] = $4 } END {
  printf "long sound, one core: quorvel --fast %.2f s, ffmpeg -trellis 8 %.2f s (%.3f)", t[1], t[2], t[1] / t[2]
  if (3 in t) printf ", adpcm-xq -2 -f %.2f s", t[3]
  printf "\n" }' long.csv
# The batch: every sound, one process, against ffmpeg one sound at a time.
cat > ffmpeg-batch.sh <<'SCRIPT'
for sound in sounds/*.wav; do
  block=$((1024 * $(soxi -c "$sound")))
  ffmpeg -nostdin -loglevel error -y -i "$sound" -c:a adpcm_ima_wav -block_size "$block" -trellis 8 out/ff.wav
done
SCRIPT
hyperfine --warmup 1 --runs 3 --export-csv batch.csv \
  "taskset -c 0 $program --no-dialog --out out --adpcm --fast sounds" \
  "taskset -c 0 sh ffmpeg-batch.sh" >/dev/null
awk -F, 'NR > 1 { t[NR - 1] = $4 } END {
  printf "batch, one core: quorvel --fast %.2f s, ffmpeg -trellis 8 %.2f s (%.3f)\n", t[1], t[2], t[1] / t[2] }' batch.csv
