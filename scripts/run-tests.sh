#!/bin/sh
# Installs what the tests need where it is missing (Debian packages, and
# the page's npm packages from web/package-lock.json), builds the program
# for this machine, for Windows and for the browser, and runs every test:
# the Windows program's under Wine, the whole suite once more built with
# AddressSanitizer and UBSan with two minutes of fuzzing, and the page's in
# Chromium.
set -eu
cd "$(dirname "$0")/.."

# alsa-utils brings the recordings of speech that the ADPCM tests encode;
# sndfile-programs and espeak-ng write wave files as editors and speech
# tools do; sound-theme-freedesktop brings short sounds with sharp attacks;
# xvfb and x11-utils show and measure the Windows program's message box;
# exfatprogs and exfat-fuse make the USB stick's file system that the tests
# mount; emscripten (which finds acorn through node-acorn) builds the page,
# and chromium runs its tests; groff renders the manual page, and icoutils
# reads the Windows programs' icon and version back. libstb-dev is no test
# tool: its stb_vorbis decodes Ogg Vorbis in every build.
packages="cmake make g++ libgtest-dev g++-mingw-w64-x86-64 wine64 sox ffmpeg
  clang libclang-rt-14-dev alsa-utils sndfile-programs espeak-ng sound-theme-freedesktop unzip xvfb x11-utils exfatprogs exfat-fuse emscripten node-acorn chromium groff-base icoutils libstb-dev"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
sh scripts/install-packages.sh $packages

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
# The page, and its tests against the program just built.
(cd web && npm ci --no-audit --no-fund)
cmake --preset web
cmake --build --preset web
QUORVEL_PROGRAM=build/quorvel QUORVEL_PAGE=build-web/page node --test web/tests/
