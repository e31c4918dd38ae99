#!/bin/sh
# Every name of the code that the encoder's docs, their log and the
# resampler's quote in backticks (a constant kSomething, or a name in
# camel case such as triesPerSample, or Suite.TestName) is one that the
# sources hold: a name renamed or cut in the code, and left in the docs,
# fails here.
# Usage: check-doc-names.sh SOURCE_FOLDER
set -eu
cd "$1"
status=0
for doc in docs/adpcm-encoder.md docs/adpcm-encoder-log.md docs/resampler.md; do
  names=$(grep -o '`[A-Za-z][A-Za-z0-9_.]*`' "$doc" | tr -d '`' |
    grep -E '^k[A-Z][A-Za-z0-9]*$|^[a-z]+[A-Z][A-Za-z0-9]*$|^[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9]*$' |
    sort -u)
  for name in $names; do
    # A test's name is its suite and its case, quoted as Suite.Case.
    word=${name#*.}
    if ! grep -rqw -- "$word" codecs transcode commands app formats base bench tests; then
      echo "$doc quotes $name, which no source holds"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "every name the docs quote is in the sources"
exit $status
