#!/bin/sh
# Installs what the tests need where it is missing (Debian packages), builds
# the program for this machine and for Windows, and runs every test: the
# Windows program's under Wine, and the whole suite once more built with
# AddressSanitizer and UBSan, with a minute of fuzzing.
set -eu
cd "$(dirname "$0")/.."

# alsa-utils brings the recordings of speech that the ADPCM tests encode.
packages="cmake make g++ libgtest-dev g++-mingw-w64-x86-64 wine64 sox ffmpeg
  clang libclang-rt-14-dev alsa-utils"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing:$missing"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi

# The Windows program first: the native test build finds it and runs the
# same end-to-end cases against it.
cmake --preset windows
cmake --build --preset windows
cpack --preset windows
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
cmake --preset default
cmake --build --preset default
ctest --preset default
