#!/bin/sh
# Writes the commands fuzzer's seed corpus with sox and ffmpeg: a few
# hundredths of a second in every encoding the commands take, mono and
# stereo, Ogg Vorbis of both encoders, and a .cau file of each kind. The
# corpus's forged-*.ogg files (headers that lie about their counts, a setup
# that asks for gigabytes) are kept as they are.
#   fuzz/make-commands-corpus.sh QUORVEL_PROGRAM
set -eu
program=$(realpath "$1")
corpus=$(cd "$(dirname "$0")" && pwd)/commands-corpus
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/quorvel"
cd "$work"
for channels in 1 2; do
  for encoding in "-b 8 -e unsigned-integer" "-b 16 -e signed-integer" \
      "-b 24 -e signed-integer" "-b 32 -e signed-integer" "-b 32 -e floating-point" \
      "-b 64 -e floating-point" "-e a-law" "-e u-law" "-e ima-adpcm" "-e ms-adpcm"; do
    name=$(echo "sox-$channels-$encoding" | tr -c 'a-z0-9\n-' '-' | tr -s '-')
    sox -n -r 8000 -c "$channels" $encoding "$name.wav" synth 0.02 sine 440
    cp "$name.wav" "$corpus/$name.wav"
  done
  for codec in adpcm_ima_wav adpcm_ms pcm_s24le pcm_f32le; do
    ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=8000:d=0.05 \
      -ac "$channels" -c:a "$codec" -block_size 256 "ffmpeg-$channels-$codec.wav"
    cp "ffmpeg-$channels-$codec.wav" "$corpus/"
  done
done
for channels in 1 2; do
  sox -n -r 11025 -c "$channels" "$corpus/sox-$channels.ogg" synth 0.05 sine 440
  ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:r=8000:d=0.05 -ac "$channels" \
    -c:a libvorbis "$corpus/ffmpeg-$channels.ogg"
done
./quorvel --pcm16 sox-1-b-16-e-signed-integer.wav
./quorvel --adpcm sox-2-b-16-e-signed-integer.wav
cp sox-1-b-16-e-signed-integer.cau "$corpus/pcm.cau"
cp sox-2-b-16-e-signed-integer.cau "$corpus/adpcm.cau"
