#!/bin/sh
# Times the plain drop against cp of the same file, in the same run: wave
# files of 1 MiB, 256 MiB and 1 GiB of samples written as new files, and
# 256 MiB replacing an older .cau, against dd conv=fsync over an older copy
# (a replacing output is flushed before it takes its name). Then
# peak memory, start-up on a small file, and the Windows program under Wine
# when it is built. Needs hyperfine and GNU time (Debian packages hyperfine
# and time); Wine (wine64) for the last rows.
#   bench/run-benchmark.sh [PROGRAM [WINDOWS_PROGRAM]]
# PROGRAM defaults to build/quorvel, WINDOWS_PROGRAM to
# build-windows/quorvel.exe.
set -eu
program=$(realpath "${1:-build/quorvel}")
windows_program=$(realpath "${2:-build-windows/quorvel.exe}" 2>/dev/null || true)
work=$(mktemp -d)
trap 'if [ -n "${WINEPREFIX:-}" ]; then "$wineserver" -k 2>/dev/null || true; fi; rm -rf "$work"' EXIT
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

median_of() {  # the median seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

peak_of() {  # peak memory in KiB of the command "$@"
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

echo "| samples | output | quorvel | peer: cp, or dd conv=fsync where it replaces | quorvel / peer |"
echo "|---|---|---|---|---|"
for size in 1 256 1024 256r; do
  mib=${size%r}
  bytes=$((mib * 1024 * 1024))
  wave="wave-$mib.wav"
  [ -f "$wave" ] || make_wave "$wave" "$bytes"
  runs=20
  [ "$mib" -ge 256 ] && runs=10
  if [ "$size" = "${size%r}" ]; then
    output="new file"
    # Each run writes a new file, as the first conversion of a sound does.
    prepare="rm -f program/wave-$mib.cau copies/wave-$mib.cau"
  else
    output="replaces one"
    prepare="sh -c 'cp $wave program/wave-$mib.cau && cp $wave copies/wave-$mib.cau'"
  fi
  # A replacing output waits for the disk before its rename: its peer is a
  # durable copy over an older file.
  peer="cp $wave copies/wave-$mib.cau"
  [ "$size" = "${size%r}" ] || peer="dd if=$wave of=copies/wave-$mib.cau bs=1M conv=fsync status=none"
  hyperfine --shell=none --warmup 2 --runs "$runs" --export-csv "times.csv" \
    --prepare "$prepare" \
    "program/quorvel $wave" "$peer" >/dev/null
  label="$mib MiB"
  [ "$mib" -eq 1024 ] && label="1 GiB"
  awk -v l="$label" -v o="$output" -v q="$(median_of times.csv 1)" -v c="$(median_of times.csv 2)" 'BEGIN {
    printf "| %s | %s | %.1f ms | %.1f ms | %.2f |\n", l, o, q * 1000, c * 1000, q / c }'
  rm -f "copies/wave-$mib.cau" "program/wave-$mib.cau"
done

echo
echo "Peak memory: $(peak_of program/quorvel wave-1.wav) KiB at 1 MiB," \
  "$(peak_of program/quorvel wave-1024.wav) KiB at 1 GiB"
rm -f wave-1024.wav program/wave-1.cau program/wave-1024.cau

make_wave small.wav 4096
hyperfine --shell=none --warmup 20 --runs 200 --export-csv start.csv \
  --prepare "rm -f program/small.cau" "program/quorvel small.wav" >/dev/null
awk -v s="$(median_of start.csv 1)" 'BEGIN { printf "Start-up and conversion of a 4 KiB file: %.2f ms\n", s * 1000 }'

# The Windows program under Wine: once Wine has started, the copy should
# cost no more than cp's, so the time on 256 MiB is set against the time
# on a tiny file plus cp's.
wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || true)
wineserver=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || true)
if [ -n "$windows_program" ] && [ -f "$windows_program" ] && [ -n "$wine" ]; then
  export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY || true
  "$wine" wineboot -i >/dev/null 2>&1 </dev/null
  "$wineserver" -w || true
  "$wineserver" -p
  cp "$windows_program" program/quorvel.exe
  hyperfine --shell=none --warmup 3 --runs 30 --export-csv wine.csv \
    --prepare "rm -f program/small.cau program/wave-256.cau copies/wave-256.cau" \
    "$wine program/quorvel.exe wave-256.wav" "$wine program/quorvel.exe small.wav" \
    "cp wave-256.wav copies/wave-256.cau" >/dev/null
  awk -v q="$(median_of wine.csv 1)" -v s="$(median_of wine.csv 2)" -v c="$(median_of wine.csv 3)" 'BEGIN {
    printf "\nUnder Wine, 256 MiB: quorvel.exe %.0f ms; quorvel.exe on a tiny file %.0f ms plus cp %.0f ms; ratio %.2f\n",
      q * 1000, s * 1000, c * 1000, q / (s + c) }'
fi
