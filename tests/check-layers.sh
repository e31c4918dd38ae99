#!/bin/sh
# Checks that each folder of the product includes only folders below it:
#   app
#   converter   commands   (side by side, never including each other)
#   output
#   formats
#   codecs
#   base
#   platform
# Usage: check-layers.sh SOURCE_DIR
set -eu
cd "$1"
rank() {
  case "$1" in
    app) echo 7 ;;
    converter|commands) echo 6 ;;
    output) echo 5 ;;
    formats) echo 4 ;;
    codecs) echo 3 ;;
    base) echo 2 ;;
    platform) echo 1 ;;
    *) echo 0 ;;
  esac
}
status=0
for folder in app converter commands output formats codecs base platform; do
  own=$(rank "$folder")
  for file in "$folder"/*.h "$folder"/*.cc; do
    [ -e "$file" ] || continue
    for included in $(sed -n 's|^#include "\([a-z_]*\)/.*"|\1|p' "$file"); do
      [ "$included" = "$folder" ] && continue
      if [ "$(rank "$included")" -ge "$own" ]; then
        echo "$file includes $included/, which is not below $folder/"
        status=1
      fi
    done
  done
done
[ $status -eq 0 ] && echo "every folder includes only folders below it"
exit $status
