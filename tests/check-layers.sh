#!/bin/sh
# Checks that the build keeps the folders layers: each layer's files are
# compiled against an include folder of the build that holds its own
# folder and those below it, so a header of every folder below must be
# found there, with all that it includes, and a header of every other
# folder must not:
#   app
#   converter   commands   (side by side, never including each other)
#   transcode   (under commands alone)
#   output
#   formats
#   codecs      (sees base/ alone: no file, no system call)
#   base
#   platform
# Usage: check-layers.sh SOURCE_DIR LAYERS_DIR COMPILER
set -eu
source_dir=$1
layers=$2
compiler=$3
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
folders="app converter commands transcode output formats codecs base platform"
# One layer's findings, a line for each header found or not as it should be.
check_layer() {
  layer=$1
  [ -d "$layers/$layer" ] || { echo "no include folder for $layer/"; return; }
  for folder in $folders; do
    case $folder in
      base) header=base/little_endian.h ;;  # needs nothing of platform/
      *) header=$(cd "$source_dir" && ls "$folder"/*.h | head -n 1) ;;
    esac
    printf '#include "%s"\n' "$header" > "$probe/$layer-$folder.cc"
    if "$compiler" -std=c++17 -E -o /dev/null -I "$layers/$layer" \
         "$probe/$layer-$folder.cc" 2>/dev/null; then
      compiled=yes
    else
      compiled=no
    fi
    if [ -e "$layers/$layer/$folder" ]; then expected=yes; else expected=no; fi
    if [ "$compiled" != "$expected" ]; then
      if [ "$expected" = yes ]; then
        echo "$layer/ cannot include $header, which is below it"
      else
        echo "$layer/ can include $header, which is not below it"
      fi
    fi
  done
}
for layer in $folders; do
  check_layer "$layer" > "$probe/$layer.found" &
done
wait
status=0
for layer in $folders; do
  if [ -s "$probe/$layer.found" ]; then
    cat "$probe/$layer.found"
    status=1
  fi
done
# The order above, as the build lays it out: none sees a layer above it.
sees() { [ -e "$layers/$1/$2" ]; }
for pair in "converter commands" "commands converter" "transcode commands" \
            "output transcode" "formats output" "codecs formats" "codecs platform" \
            "base codecs" "platform base"; do
  set -- $pair
  if sees "$1" "$2"; then
    echo "$1/ sees $2/, which is not below it"
    status=1
  fi
done
[ $status -eq 0 ] && echo "every layer builds against the layers below it alone"
exit $status
