#!/usr/bin/env bash
# Makes the pictures of the list views' column-title dialog beside this script
# (kept in the tree; run again after a change here). ImageMagick draws at 64 x 64
# and scales down; each icon holds 16, 24 and 32 pixel images.
#   list_ok.ico           "确认": a green tick.
#   list_cancel.ico       "取消": a red cross.
#   list_names.ico        the dialog's icon: a list with a title bar and a pen.
#   list_sort_arrows.bmp  the header images, 16 x 16 each on magenta: 0 an
#                         upward triangle (ascending), 1 a downward one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/icon_draw.sh"

icon list_ok -fill none -stroke 'rgb(20,140,40)' -strokewidth 11 -draw "polyline 10,34 26,50 54,14"
icon list_cancel -fill none -stroke 'rgb(200,30,30)' -strokewidth 11 \
  -draw "line 14,14 50,50" -draw "line 50,14 14,50"
icon list_names -fill white -stroke 'rgb(60,60,60)' -strokewidth 3 -draw "rectangle 4,8 52,58" \
  -fill 'rgb(40,90,180)' -draw "rectangle 4,8 52,20" \
  -stroke 'rgb(120,120,120)' -draw "line 10,30 44,30" -draw "line 10,40 44,40" \
  -draw "line 10,50 44,50" \
  -stroke 'rgb(200,120,20)' -strokewidth 7 -draw "line 34,56 58,28"

convert -size 32x16 xc:'rgb(255,0,255)' -fill 'rgb(80,80,80)' -stroke none \
  -draw "polygon 3,11 12,11 7.5,4" -draw "polygon 19,5 28,5 23.5,12" \
  -type TrueColor BMP3:"$here/list_sort_arrows.bmp"
