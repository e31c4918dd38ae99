#!/bin/sh
# The Windows download holds one folder of its own name, and in it the
# four programs, the licence and a README.txt for modders: plain text in
# CR LF lines, naming each program, and none of the developers' Markdown.
# Usage: check-windows-zip.sh ZIP
set -eu
zip=$1
top=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf "$top/%s\\n" "Quorvel ADPCM.exe" "Quorvel PCM16.exe" "Quorvel to WAV.exe" \
  LICENSE.txt README.txt quorvel.exe | sort)
if [ "$listing" != "$expected" ]; then
  echo "the ZIP holds:"; echo "$listing"; exit 1
fi
text=$(mktemp)
trap 'rm -f "$text"' EXIT
unzip -p "$zip" "$top/README.txt" >"$text"
lines=$(wc -l <"$text")
crlf=$(grep -c "$(printf '\r')\$" "$text" || true)
[ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || { echo "README.txt: not every line ends in CR LF"; exit 1; }
for program in "Quorvel ADPCM.exe" "Quorvel PCM16.exe" "quorvel.exe" "Quorvel to WAV.exe"; do
  grep -q "$program" "$text" || { echo "README.txt does not name $program"; exit 1; }
done
# What a modder reaches for first: .ogg, folders, --mono and --rate.
for word in ".ogg" "folder" "--mono" "--rate"; do
  grep -q -e "$word" "$text" || { echo "README.txt does not name $word"; exit 1; }
done
if grep -q -e '```' -e '](' -e '^#' "$text"; then
  echo "README.txt holds Markdown"; exit 1
fi
grep -q "Quorvel [0-9]" "$text" || { echo "README.txt lacks the version"; exit 1; }
unzip -p "$zip" "$top/LICENSE.txt" | grep -q "MIT License" || { echo "LICENSE.txt is not the MIT licence"; exit 1; }
echo "the ZIP holds one folder, and in it the programs, LICENSE.txt and README.txt"
