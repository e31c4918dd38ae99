#!/bin/sh
# An --adpcm batch of short game sounds against ffmpeg's IMA ADPCM encoder
# at its best setting (-trellis 8), run over the same files as many at a
# time as there are cores: every .wav of lbreakout2-data, pingus-data,
# supertux-data and tuxpaint-data, and supertux-data's .ogg, of 3 s at
# most, each under a name of its own. Prints the median wall time of
# each, paired in one run (hyperfine), and checks that every file of the
# batch has the bytes that converting it alone gives. Needs hyperfine,
# sox (soxi), ffmpeg and those packages (Debian).
#   bench/run-adpcm-batch.sh [PROGRAM]     PROGRAM defaults to build/quorvel
# The fast level: QUORVEL_LEVEL=--fast bench/run-adpcm-batch.sh
set -eu
level=${QUORVEL_LEVEL:-}
program=$(realpath "${1:-build/quorvel}")
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sounds" "$work/batch" "$work/alone" "$work/ffmpeg"

sh "$(dirname "$0")/short-game-sounds.sh" | while read -r number sound; do
  cp "$sound" "$work/sounds/$number-$(basename "$sound")"
done
count=$(ls "$work/sounds" | wc -l)

# One sound through ffmpeg, in the game's block size for its channels.
cat > "$work/ffmpeg-one.sh" <<'ONE'
#!/bin/sh
block=1024
[ "$(soxi -c "$1")" -eq 2 ] && block=2048
exec ffmpeg -nostdin -loglevel error -y -i "$1" -c:a adpcm_ima_wav -trellis 8 \
  -block_size "$block" "$2/$(basename "${1%.*}").wav"
ONE
chmod +x "$work/ffmpeg-one.sh"
cd "$work/sounds"
hyperfine --ignore-failure --warmup 1 --runs 3 --export-csv "$work/times.csv" \
  "'$program' --out '$work/batch' --adpcm $level *" \
  "ls | xargs -P $cores -I{} '$work/ffmpeg-one.sh' {} '$work/ffmpeg'" >/dev/null 2>&1
quorvel=$(awk -F, 'NR == 2 { print $4 }' "$work/times.csv")
ffmpeg=$(awk -F, 'NR == 3 { print $4 }' "$work/times.csv")

# The batch's bytes against each file converted alone.
differ=0
# A file that the program refuses (supertux's thud.ogg, whose Vorbis
# stream ffmpeg also finds damaged) is refused alone too, and counts as
# the same.
for sound in *; do
  "$program" --out "$work/alone" --adpcm $level "$sound" >/dev/null 2>&1 || true
  [ -e "$work/alone/${sound%.*}.cau" ] || [ -e "$work/batch/${sound%.*}.cau" ] || continue
  cmp -s "$work/alone/${sound%.*}.cau" "$work/batch/${sound%.*}.cau" || differ=$((differ + 1))
done

echo "| sounds | cores | quorvel --adpcm $level, one batch | ffmpeg -trellis 8, $cores at a time | quorvel / ffmpeg | files whose bytes differ from converting them alone |"
echo "|---|---|---|---|---|---|"
awk -v n="$count" -v c="$cores" -v q="$quorvel" -v f="$ffmpeg" -v d="$differ" \
  'BEGIN { printf "| %d | %d | %.1f s | %.1f s | %.2f | %d |\n", n, c, q, f, q / f, d }'
