#!/bin/sh
# The README's first command on a new machine: the build's packages that
# dpkg does not list are installed through apt-get, with sudo for a user
# who is not root, and nothing is installed when all are there. dpkg-query,
# id, sudo and apt-get are stand-ins that record what they were asked.
set -eu
script="$1/scripts/install-packages.sh"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
log="$stubs/log"
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for name; do :; done
case " $QUORVEL_INSTALLED " in *" $name "*) echo "install ok installed" ;; *) exit 1 ;; esac
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo "$QUORVEL_UID"
STUB
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
echo "sudo" >>"$QUORVEL_LOG"
exec "$@"
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$QUORVEL_LOG"
STUB
chmod +x "$stubs"/*
export QUORVEL_LOG="$log"
fail() { echo "FAILED: $1"; cat "$log" 2>/dev/null; exit 1; }

# A user's new machine with neither package: both through sudo.
: >"$log"
PATH="$stubs:$PATH" QUORVEL_UID=1000 QUORVEL_INSTALLED="" sh "$script" >/dev/null
grep -qx "apt-get install -y --no-install-recommends libstb-dev libgtest-dev" "$log" ||
  fail "the missing packages were not installed"
[ "$(grep -c sudo "$log")" -eq 2 ] || fail "apt-get was not run through sudo for a user"

# Root, with GoogleTest there: stb alone, without sudo.
: >"$log"
PATH="$stubs:$PATH" QUORVEL_UID=0 QUORVEL_INSTALLED="libgtest-dev" sh "$script" >/dev/null
grep -qx "apt-get install -y --no-install-recommends libstb-dev" "$log" ||
  fail "libstb-dev alone was not installed"
! grep -q sudo "$log" || fail "root used sudo"

# Everything there: apt-get is never run.
: >"$log"
PATH="$stubs:$PATH" QUORVEL_UID=1000 QUORVEL_INSTALLED="libstb-dev libgtest-dev" sh "$script"
[ ! -s "$log" ] || fail "apt-get ran with nothing missing"
