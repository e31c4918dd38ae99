#!/bin/sh
# Installs the build in BUILD_DIR into a fresh prefix, as a Linux user does
# with --prefix ~/.local, runs the installed program's --help, and reads the
# manual page (with man, where it is installed) and the README beside it,
# with every page and picture that the README and those pages link.
# Usage: check-install.sh BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
"$prefix/bin/quorvel" --help | grep -q -- "--out FOLDER"
test -f "$prefix/share/man/man1/quorvel.1"
docs="$prefix/share/doc/quorvel"
test -f "$docs/README.md"
grep -q "MIT License" "$docs/LICENSE"
for page in "$docs/README.md" "$docs"/docs/*.md; do
  for link in $(grep -o '](\([a-z./-]*\.\(md\|png\)\))' "$page" | sed 's/^](//; s/)$//'); do
    if [ ! -f "$(dirname "$page")/$link" ]; then
      echo "$page links $link, which the install does not hold"
      exit 1
    fi
  done
done
if command -v man >/dev/null 2>&1; then
  MANPATH="$prefix/share/man" man -P cat quorvel 2>/dev/null | grep -q "sounds for Trespasser"
fi
echo "installed and ran $prefix/bin/quorvel --help; man quorvel, the README and every page it links are there"
