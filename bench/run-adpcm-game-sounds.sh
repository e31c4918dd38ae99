#!/bin/sh
# The ADPCM encoder's sound on the sounds that games are made of: every
# sound effect and voice that six Debian game data packages ship
# (lbreakout2-data, pingus-data, tuxpaint-data, frozen-bubble-data,
# xmoto-data, and hedgewars-data's effects with 20 of its voices), each
# made 16-bit by sox -D and cut to its first 12 s, duplicates left out.
# For each: the signal-to-noise ratio of quorvel --adpcm, of ffmpeg
# -trellis 8 (blocks of 1024 bytes a channel) and, where adpcm-xq is on
# PATH, of adpcm-xq -8 -f (blocks of 1024 bytes a channel), all decoded
# by sox's reference decoder (the game's), then a summary: on how many
# sounds quorvel is at or above the better peer, and its mean margin over
# each. Where imalimit (the exact optimum of IMA ADPCM for a sound, block
# by block, under the reference decoder) is on PATH, also each encoder's
# gap to the optimum of its own blocks: quorvel's in the game's, ffmpeg's
# and adpcm-xq's in theirs; sounds whose optimum is 45 dB or more count in
# the mean alone, since there the limit that quorvel keeps under ffmpeg's
# decoder may hold it back. Needs sox, ffmpeg and those packages (Debian).
#   bench/run-adpcm-game-sounds.sh [PROGRAM]     PROGRAM defaults to build/quorvel
# The fast level against adpcm-xq at its depth 2, the peer at its speed:
#   QUORVEL_LEVEL=--fast ADPCM_XQ_DEPTH=2 bench/run-adpcm-game-sounds.sh
set -eu
level=${QUORVEL_LEVEL:-}
depth=${ADPCM_XQ_DEPTH:-8}
program=$(realpath "${1:-build/quorvel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sounds" "$work/out"

{
  dpkg -L lbreakout2-data pingus-data tuxpaint-data frozen-bubble-data xmoto-data |
    grep -iE '\.(wav|ogg)$'
  ls /usr/share/games/hedgewars/Data/Sounds/*.ogg
  ls /usr/share/games/hedgewars/Data/Sounds/voices/Default/*.ogg | head -n 20
} > "$work/list"
while read -r sound; do
  package=$(echo "$sound" | cut -d/ -f4)
  name="${package}_$(basename "${sound%.*}")"
  sox -D "$sound" -b 16 -e signed-integer "$work/sounds/$name.wav" trim 0 12 2>/dev/null || true
done < "$work/list"
# The same sound under two names counts once.
md5sum "$work"/sounds/*.wav | sort | awk 'seen[$1]++ { print $2 }' | xargs -r rm

# The ratio of the source $1 to what sox decodes $2 to, over the source's
# frames.
snr() {
  frames=$(soxi -s "$1")
  sox "$2" -b 16 -e signed-integer "$2.decoded.wav" trim 0 "${frames}s"
  sox -m -v 1 "$1" -v -1 "$2.decoded.wav" "$2.difference.wav"
  signal=$(sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
  noise=$(sox "$2.difference.wav" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }')
  awk -v s="$signal" -v n="$noise" 'BEGIN { if (n == "-inf") print "99.99"; else printf "%.2f\n", s - n }'
}

# The optimum's figure for the blocks of the encoded files after the
# source $1, then each file's gap to it, in dB, tab-separated; n/a in
# their place without imalimit.
optimum() {
  source=$1
  shift
  if ! command -v imalimit >/dev/null 2>&1; then
    printf 'n/a'
    for _ in "$@"; do printf '\tn/a'; done
    return
  fi
  OMP_WAIT_POLICY=passive imalimit --threads "$(nproc)" "$source" "$@" | awk -v files=$# '
    /^BLK/ {
      energy += $6
      for (i = 1; i <= files; i++) error[i] += $(6 + i)
      optimum += $(7 + files)
    }
    END {
      if (optimum == 0) { printf "99.99"; for (i = 1; i <= files; i++) printf "\t0.00"; exit }
      printf "%.2f", 10 * log(energy / optimum) / log(10)
      for (i = 1; i <= files; i++) printf "\t%.2f", 10 * log(error[i] / optimum) / log(10)
    }'
}

measure() {  # one sound: name, quorvel, ffmpeg, adpcm-xq, optimum and gaps
  sound=$1
  name=$(basename "$sound" .wav)
  out="$work/out/$name"
  mkdir "$out"
  # shellcheck disable=SC2086
  "$program" --out "$out" --adpcm $level "$sound"
  "$program" --out "$out" --wav "$out/$name.cau"
  block=$((1024 * $(soxi -c "$sound")))
  ffmpeg -nostdin -loglevel error -y -i "$sound" -c:a adpcm_ima_wav -trellis 8 \
    -block_size "$block" "$out/ffmpeg.wav"
  xq=n/a
  peers="$out/ffmpeg.wav"
  if command -v adpcm-xq >/dev/null 2>&1; then
    # Its blocks are a power of two of bytes: 1024 a channel (2041 frames)
    # is the nearest to the game's 1028. Left to its own, it takes smaller
    # blocks at low rates (a quarter of the game's at 11 kHz).
    bits=$((9 + $(soxi -c "$sound")))
    adpcm-xq -q -y -"$depth" -f -b"$bits" "$sound" "$out/xq.wav" && xq=$(snr "$sound" "$out/xq.wav") &&
      peers="$peers $out/xq.wav"
  fi
  ours=$(optimum "$sound" "$out/$name.wav")
  # ffmpeg's and adpcm-xq's blocks are alike, so one optimum serves both.
  # shellcheck disable=SC2086
  theirs=$(optimum "$sound" $peers | cut -f2-)
  [ "$xq" = n/a ] && theirs="$theirs	n/a"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(snr "$sound" "$out/$name.wav")" \
    "$(snr "$sound" "$out/ffmpeg.wav")" "$xq" "$ours" "$theirs"
  rm -rf "$out"
}

printf 'sound\tquorvel\tffmpeg\tadpcm-xq\toptimum\tquorvel gap\tffmpeg gap\tadpcm-xq gap\n'
for sound in "$work"/sounds/*.wav; do
  measure "$sound"
done | tee "$work/figures"
awk -F'\t' '{
  n++; best = $3; if ($4 != "n/a" && $4 > best) best = $4
  if ($2 >= best - 0.005) level++
  overFfmpeg += $2 - $3
  if ($4 != "n/a") { withXq++; overXq += $2 - $4 }
  if ($5 != "n/a") {
    withOptimum++; gap += $6; gapFfmpeg += $7
    if ($8 != "n/a") { gapXq += $8; withXqOptimum++ }
    if ($5 < 45) {
      below45++; gapBelow45 += $6
      if ($6 <= 1.0) within1++
      if ($6 > worst) { worst = $6; worstName = $1 }
    }
  }
} END {
  printf "\n%d sounds: quorvel at or above the better peer on %d; %+.2f dB over ffmpeg on average", n, level, overFfmpeg / n
  if (withXq) printf ", %+.2f dB over adpcm-xq", overXq / withXq
  printf "\n"
  if (withOptimum) {
    printf "Gap to the optimum, on average: quorvel %.3f dB, ffmpeg %.3f dB", gap / withOptimum, gapFfmpeg / withOptimum
    if (withXqOptimum) printf ", adpcm-xq %.3f dB", gapXq / withXqOptimum
    printf "\n"
    if (below45) printf "On the %d whose optimum is below 45 dB: quorvel %.3f dB on average, within 1.0 dB on %d, at worst %.2f dB (%s)\n", below45, gapBelow45 / below45, within1, worst, worstName
  }
}' "$work/figures"
