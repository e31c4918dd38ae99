#!/bin/sh
# Runs the conversion fuzzer for a number of seconds, starting from the
# checked-in corpus, and keeps what it finds in a scratch folder so that the
# checked-in corpus stays as it is.
#   run-fuzzer.sh FUZZER SECONDS CORPUS
set -eu
fuzzer=$1 seconds=$2 corpus=$(cd "$3" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/found"
# An input that fails is kept where the run was started, as crash-<hash>.
artifacts="$(pwd)/"
cd "$scratch"
# An input may take seconds: the ADPCM search of a loud block is bounded
# by its budget of tries, not by time, and the sanitizers slow it about
# twenty-five times (one stereo block took 4.8 s, 21.7 s when the
# look-ahead ran again at each weight). Only an input that takes much
# longer than that is a hang. An input may be as long as a real Ogg
# Vorbis file's headers (2.6 to 5.9 kB), so that the fuzzer reaches the
# decoder's setup and its audio.
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts" \
  -max_len=8192 -print_final_stats=1 "$scratch/found" "$corpus"
