#!/bin/sh
# Installs the build in BUILD_DIR into a fresh prefix, as a Linux user does
# with --prefix ~/.local, and runs the installed program's --help.
# Usage: check-install.sh BUILD_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
"$prefix/bin/quorvel" --help | grep -q -- "--out FOLDER"
echo "installed and ran $prefix/bin/quorvel --help"
