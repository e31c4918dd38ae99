#!/bin/sh
# The short game sounds that the batch and the map benchmarks take: every
# .wav of lbreakout2-data, pingus-data, supertux-data and tuxpaint-data,
# and supertux-data's .ogg, of 3 s at most, printed one path a line, each
# after a number of its own (001, 002, ...) that keeps their names apart.
#   bench/short-game-sounds.sh     prints "NUMBER PATH" lines
set -eu
{
  dpkg -L lbreakout2-data pingus-data supertux-data tuxpaint-data | grep -iE '\.wav$'
  dpkg -L supertux-data | grep -iE '\.ogg$'
} | while read -r sound; do
  seconds=$(soxi -D "$sound" 2>/dev/null) || continue
  awk -v s="$seconds" 'BEGIN { exit !(s <= 3) }' || continue
  n=$((${n:-0} + 1))
  echo "$(printf %03d "$n") $sound"
done
