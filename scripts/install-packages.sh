#!/bin/sh
# Installs the Debian packages named on the command line that are not
# installed yet, with sudo when not run as root. Without names, the ones
# the build itself needs: libstb-dev, whose stb_vorbis decodes Ogg Vorbis
# in every build, and libgtest-dev for the in-process tests. On a system
# without dpkg it installs nothing and says so: CMake then names what is
# missing.
set -eu
packages="$*"
[ -n "$packages" ] || packages="libstb-dev libgtest-dev"
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "Not a Debian system: install the packages $packages (or their like) yourself" >&2
  exit 0
fi
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing="$missing $package"
done
[ -n "$missing" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing:$missing"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
