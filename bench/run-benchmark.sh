#!/bin/sh
# Times the converter against cp of the same file, in the same run, on
# wave files of 1 MiB, 64 MiB and 1 GiB of samples, and measures its peak
# memory and its start-up on a small file. Needs hyperfine and GNU time
# (Debian packages hyperfine and time).
#   bench/run-benchmark.sh [PROGRAM]      PROGRAM defaults to build/quorvel
set -eu
program=$(realpath "${1:-build/quorvel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/copies"
cp "$program" "$work/program/quorvel"
cd "$work"

# Bytes of a 32-bit little-endian number, for printf.
le32() {
  printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) \
    $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}

# A canonical 16-bit stereo PCM file at 44100 Hz holding $2 random bytes.
make_wave() {
  printf "RIFF$(le32 $(($2 + 36)))WAVEfmt $(le32 16)\\001\\000\\002\\000$(le32 44100)$(le32 176400)\\004\\000\\020\\000data$(le32 "$2")" >"$1"
  head -c "$2" /dev/urandom >>"$1"
}

mean_of() {  # the mean seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $2 }' "$1"
}

echo "| samples | quorvel | cp | quorvel / cp | peak memory |"
echo "|---|---|---|---|---|"
for size in 1 64 1024; do
  bytes=$((size * 1024 * 1024))
  make_wave "wave-$size.wav" "$bytes"
  runs=20
  [ "$size" -ge 1024 ] && runs=5
  # Each run writes a new file, as the first conversion of a sound does.
  hyperfine --shell=none --warmup 2 --runs "$runs" --export-csv "times-$size.csv" \
    --prepare "rm -f program/wave-$size.cau copies/wave-$size.cau" \
    "program/quorvel wave-$size.wav" "cp wave-$size.wav copies/wave-$size.cau" \
    >/dev/null
  quorvel=$(mean_of "times-$size.csv" 1)
  copy=$(mean_of "times-$size.csv" 2)
  peak=$(/usr/bin/time -f %M program/quorvel "wave-$size.wav" 2>&1 >/dev/null | tail -n 1)
  label="$size MiB"
  [ "$size" -eq 1024 ] && label="1 GiB"
  awk -v l="$label" -v q="$quorvel" -v c="$copy" -v p="$peak" 'BEGIN {
    printf "| %s | %.1f ms | %.1f ms | %.2f | %.1f MiB |\n", l, q * 1000, c * 1000, q / c, p / 1024 }'
  rm -f "wave-$size.wav" "copies/wave-$size.cau" "program/wave-$size.cau"
done

make_wave small.wav 4096
hyperfine --shell=none --warmup 20 --runs 200 --export-csv start.csv \
  --prepare "rm -f program/small.cau" "program/quorvel small.wav" >/dev/null
awk -v s="$(mean_of start.csv 1)" 'BEGIN { printf "\nStart-up and conversion of a 4 KiB file: %.2f ms\n", s * 1000 }'
