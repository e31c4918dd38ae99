#!/bin/sh
# The ADPCM encoder against ffmpeg's at its best setting (-trellis 8, in
# blocks of 1024 bytes for mono and 2048 for stereo), and against
# adpcm-xq (-8 -f, with -b11 where it is on PATH, the block size nearest
# the game's that it takes; its figures below were measured with the
# game's 1028 bytes a channel), on
# real recordings that Debian ships (speech, chimes, game footsteps, a
# piano rag), on sounds of two games (an explosion, voices, a loud sound
# that wraps around), on white noise and silence, on three minutes of a
# real song (drums, bass and guitars), and on three long synthesised
# sounds: a minute of speech, a minute of a plucked chord and three minutes
# of stereo, which is far easier to encode than the song, and the hard
# signals of bench/make_hard_signals.cc (hard-impulses, ...). For each: the
# signal-to-noise ratio decoded by the reference
# decoder (sox's, the shift-and-add form, as the game decodes), then by
# ffmpeg's (the multiplying form), and the wall time as a whole process
# paired with ffmpeg's in one run, both pinned to one core (taskset -c 0)
# and on all cores. Needs hyperfine, sox, ffmpeg, util-linux (taskset),
# alsa-utils, sound-theme-freedesktop, emscripten, lbreakout2-data,
# pingus-data and hedgewars-data, for their sounds (Debian packages).
#   bench/run-adpcm-benchmark.sh [PROGRAM [NAME...]]
# PROGRAM defaults to build/quorvel, beside which quorvel-hard-signals is
# built; NAMEs (song-180s, bell, hard-kicks, ...) measure those rows alone.
set -eu
program=$(realpath "${1:-build/quorvel}")
[ $# -gt 0 ] && shift
only="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/ffmpeg" "$work/xq"
cp "$program" "$work/program/quorvel"
cd "$work"

for sound in /usr/share/sounds/alsa/Front_Center.wav /usr/share/sounds/alsa/Noise.wav; do
  cp "$sound" .
done
for sound in alarm-clock-elapsed complete phone-incoming-call dialog-warning bell; do
  ffmpeg -nostdin -loglevel error -i "/usr/share/sounds/freedesktop/stereo/$sound.oga" \
    -c:a pcm_s16le "$sound.wav"
done
# Footsteps from a game and a piano rag, from the sounds that Debian's
# emscripten package ships for its tests.
ffmpeg -nostdin -loglevel error -i /usr/share/emscripten/tests/sounds/alarmcreatemiltaryfoot_1.wav \
  -c:a pcm_s16le footsteps.wav
ffmpeg -nostdin -loglevel error -i /usr/share/emscripten/tests/sounds/the_entertainer.ogg \
  -c:a pcm_s16le piano-rag.wav
# Sounds of games, made 16-bit as they would be for the game.
for sound in /usr/share/games/lbreakout2/sounds/exp.wav \
    /usr/share/games/lbreakout2/sounds/extraball.wav \
    /usr/share/games/lbreakout2/sounds/excellent.wav \
    /usr/share/games/pingus/data/sounds/ohno.wav /usr/share/games/pingus/data/sounds/plop2.wav; do
  sox -D "$sound" -b 16 -e signed-integer "game-$(basename "$sound")"
done
sox -n -r 8000 -c 1 -b 16 noise-10s.wav synth 10 whitenoise vol 0.5
# -D: digital silence, not the dither that sox adds when it makes 16 bits.
sox -D -n -r 22050 -c 1 -b 16 silence-10s.wav trim 0 10
# A minute of speech at 22 kHz: the alsa-utils recordings, over and over.
sox /usr/share/sounds/alsa/Front_*.wav /usr/share/sounds/alsa/Rear_*.wav \
  /usr/share/sounds/alsa/Side_*.wav -r 22050 -c 1 -b 16 voices.wav
sox voices.wav voices.wav voices.wav voices.wav voices.wav voices.wav voices.wav \
  voices.wav voices.wav voices.wav voices.wav speech-60s.wav trim 0 60
rm voices.wav
# Three minutes of a song with drums, bass and guitars, from hedgewars.
ffmpeg -nostdin -loglevel error -i /usr/share/games/hedgewars/Data/Music/Rock.ogg -t 180 \
  -c:a pcm_s16le song-180s.wav
sox -n -r 22050 -c 1 -b 16 pluck-60s.wav synth 60 pluck C3 pluck E3 pluck G3 tremolo 3 40
sox -n -r 44100 -c 2 -b 16 stereo-180s.wav synth 180 pluck C3 pluck E3 pluck G3 tremolo 3 40
# The signals where a search most easily loses its way or its time
# (impulse trains, kicks, rails, bursts, binary and clipped noise, dither),
# from the tool built beside the program.
mkdir hard
"$(dirname "$program")/quorvel-hard-signals" hard
for sound in hard/*.wav; do
  mv "$sound" "hard-$(basename "$sound")"
done
rmdir hard

# adpcm-xq 0.5 (-8 -f, blocks of 2056 bytes), measured on these same
# recordings in December 2026, decoded by sox as below: it is no Debian
# package, so where it is not on PATH its figures stand here, marked *.
measured_xq() {
  case "$1" in
    Front_Center) echo "33.89 dB*" ;;
    Noise) echo "29.78 dB*" ;;
    alarm-clock-elapsed) echo "20.82 dB*" ;;
    bell) echo "36.09 dB*" ;;
    complete) echo "23.17 dB*" ;;
    dialog-warning) echo "45.42 dB*" ;;
    phone-incoming-call) echo "38.32 dB*" ;;
    game-exp) echo "38.23 dB*" ;;
    game-extraball) echo "30.11 dB*" ;;
    game-excellent) echo "27.60 dB*" ;;
    game-ohno) echo "27.96 dB*" ;;
    game-plop2) echo "28.60 dB*" ;;
    *) echo "n/a" ;;
  esac
}

median_of() {  # the median seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

rms_db() {  # the RMS level in dB of the sound $1
  sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'
}

# The ratio of the source $1 to what $2 decodes to, less the source: $2 is
# cut to the source's length, since the last block is padded. sox decodes
# IMA ADPCM by the reference; with $3 = ffmpeg, ffmpeg decodes it.
snr() {
  frames=$(soxi -s "$1")
  if [ "${3:-}" = ffmpeg ]; then
    ffmpeg -nostdin -loglevel error -y -i "$2" -c:a pcm_s16le ffmpeg-decoded.wav
    sox ffmpeg-decoded.wav decoded.wav trim 0 "${frames}s"
  else
    sox "$2" -b 16 -e signed-integer decoded.wav trim 0 "${frames}s"
  fi
  sox -m -v 1 "$1" -v -1 decoded.wav difference.wav
  # Where nothing differs (silence encoded exactly), sox gives -inf.
  awk -v s="$(rms_db "$1")" -v n="$(rms_db difference.wav)" \
    'BEGIN { if (n == "-inf") printf "exact"; else printf "%.2f dB", s - n }'
}

# The median wall time of ours over ffmpeg's, paired in one run; $1 is the
# prefix that pins both (or nothing), $2 the sound, $3 ffmpeg's command.
ratio() {
  # Three runs each even for the long sounds: on a shared machine one run
  # of a minute can be off by a quarter. Those need no warm-up.
  warmup=1
  [ "$(soxi -D "$2" | cut -d. -f1)" -ge 30 ] && warmup=0
  hyperfine --shell=none --warmup "$warmup" --runs 3 --export-csv times.csv \
    "$1 program/quorvel --adpcm $2" "$1 $3" >/dev/null 2>&1
  awk -v q="$(median_of times.csv 1)" -v f="$(median_of times.csv 2)" \
    'BEGIN { printf "%.2f s / %.2f s = %.2f", q, f, q / f }'
}

echo "adpcm-xq: $(command -v adpcm-xq || echo 'not installed: * marks its figures as measured in December 2026')"
echo
echo "SNR: decoded by the reference decoder (the game's), then by ffmpeg's"
echo
echo "| recording | length | quorvel SNR | ffmpeg SNR | adpcm-xq SNR | quorvel, ffmpeg's decoder | one core: quorvel / ffmpeg | all cores: quorvel / ffmpeg |"
echo "|---|---|---|---|---|---|---|---|"
for sound in *.wav; do
  name=${sound%.wav}
  if [ -n "$only" ]; then
    case " $only " in *" $name "*) ;; *) continue ;; esac
  fi
  channels=$(soxi -c "$sound")
  block=1024
  [ "$channels" -eq 2 ] && block=2048
  encode_ffmpeg="ffmpeg -nostdin -loglevel error -y -i $sound -c:a adpcm_ima_wav -trellis 8 -block_size $block ffmpeg/$name.wav"
  one_core=$(ratio "taskset -c 0" "$sound" "$encode_ffmpeg")
  all_cores=$(ratio "" "$sound" "$encode_ffmpeg")
  rm -f "program/$name.wav"
  program/quorvel --wav "program/$name.cau"
  ours=$(snr "$sound" "program/$name.wav")
  ours_ffmpeg=$(snr "$sound" "program/$name.wav" ffmpeg)
  theirs=$(snr "$sound" "ffmpeg/$name.wav")
  xq="$(measured_xq "$name")"
  if command -v adpcm-xq >/dev/null 2>&1; then
    adpcm-xq -q -y -8 -f -b11 "$sound" "xq/$name.wav"  # -b11: 2048 bytes, as close as it allows
    xq=$(snr "$sound" "xq/$name.wav")
  fi
  rm -f "program/$name.wav" "program/$name.cau"
  echo "| $name | $(soxi -D "$sound" | awk '{ printf "%.1f s", $1 }') $( [ "$channels" -eq 2 ] && echo stereo || echo mono) | $ours | $theirs | $xq | $ours_ffmpeg | $one_core | $all_cores |"
done

[ -n "$only" ] && exit 0
echo
echo "Peak memory of --adpcm, $(nproc) cores: $(/usr/bin/time -f %M program/quorvel --adpcm stereo-180s.wav 2>&1 | tail -n 1) KiB (3 minutes of stereo), $(/usr/bin/time -f %M program/quorvel --adpcm bell.wav 2>&1 | tail -n 1) KiB (bell)"
