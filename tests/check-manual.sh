#!/bin/sh
# Renders the manual page as man does, with every warning groff has, and
# checks that each option that --help lists has its text there: a source
# line that roff takes for a macro (".cau files ...") drops its text
# without a word.
# Usage: check-manual.sh MANUAL PROGRAM
set -eu
manual=$1 program=$2
warnings=$(groff -man -ww -z "$manual" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns:"; echo "$warnings"; exit 1
fi
rendered=$(groff -man -Tascii -P-c -P-b -P-u "$manual" 2>/dev/null)
options=$("$program" --help | sed -n 's/^  \(quorvel \)\{0,1\}\(--[a-z0-9-]*\).*/\2/p'; echo "-h"; echo "/?")
status=0
for option in $options; do
  # A tagged paragraph: the option at the tag's place, its text after it
  # on the same line or on the next.
  if ! echo "$rendered" | awk -v option="$option" '
      found { found = 0; if ($0 ~ /^ +[A-Za-z.]/) { ok = 1; exit } }
      {
        line = $0; sub(/^ +/, "", line)
        n = split(line, words, /,? +/)
        for (i = 1; i <= n; ++i)
          if (words[i] == option) {
            if (match(line, /   +[A-Za-z.]/)) { ok = 1; exit }
            found = 1
          }
      }
      END { exit ok ? 0 : 1 }'; then
    echo "the manual page has no text for $option"
    status=1
  fi
done
[ $status -eq 0 ] && echo "the manual page renders without a warning, with a text for every option"
exit $status
