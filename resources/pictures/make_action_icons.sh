#!/usr/bin/env bash
# Makes the five icons of the threat action chooser beside this script (kept
# in the tree), each 32 x 32 and 16 x 16 with a transparent background:
#   action_ask.ico         ask the user: a blue speech bubble with dots
#   action_clean.ico       clean: a green disc with a white tick
#   action_delete.ico      delete: a red disc with a white cross
#   action_quarantine.ico  quarantine: an orange box with a dark lid and lock
#   action_ignore.ico      ignore: a grey disc with a white bar
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

icon() { # name draw-arguments...
  local name=$1
  shift
  convert -size 32x32 xc:none "$@" -depth 8 PNG32:"$work/$name-32.png"
  convert "$work/$name-32.png" -resize 16x16 -depth 8 PNG32:"$work/$name-16.png"
  icotool -c -o "$here/$name.ico" "$work/$name-16.png" "$work/$name-32.png"
}

icon action_ask -fill 'rgb(40,100,200)' -stroke 'rgb(20,60,140)' -strokewidth 2 \
  -draw "roundrectangle 2,3 29,22 6,6" -draw "polygon 8,21 8,29 15,21" -stroke none \
  -fill white -draw "circle 9,13 11,13" -draw "circle 16,13 18,13" -draw "circle 23,13 25,13"
icon action_clean -fill 'rgb(40,160,70)' -stroke 'rgb(20,110,40)' -strokewidth 2 \
  -draw "circle 16,16 16,2" -stroke white -strokewidth 4 -fill none \
  -draw "polyline 8,16 14,22 24,10"
icon action_delete -fill 'rgb(210,40,40)' -stroke 'rgb(140,20,20)' -strokewidth 2 \
  -draw "circle 16,16 16,2" -stroke white -strokewidth 4 -draw "line 10,10 22,22" \
  -draw "line 22,10 10,22"
icon action_quarantine -fill 'rgb(240,160,40)' -stroke 'rgb(150,90,20)' -strokewidth 2 \
  -draw "rectangle 3,10 28,29" -fill 'rgb(120,70,20)' -draw "rectangle 1,5 30,11" \
  -stroke none -fill 'rgb(60,60,60)' -draw "rectangle 13,16 18,24" -fill none \
  -stroke 'rgb(60,60,60)' -strokewidth 2 -draw "arc 12,12 19,20 180,360"
icon action_ignore -fill 'rgb(150,150,150)' -stroke 'rgb(100,100,100)' -strokewidth 2 \
  -draw "circle 16,16 16,2" -stroke none -fill white -draw "rectangle 8,14 24,18"
