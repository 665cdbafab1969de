#!/usr/bin/env bash
# Makes the history page's icons beside this script (kept in the tree; run
# again after a change here). ImageMagick draws at 64 x 64 and scales down;
# each icon holds 16, 20, 24, 30 and 32 pixel images (toolbar and rows at 96
# and 120 DPI).
#   history_info.ico    "信息": a blue disc with a white "i".
#   history_search.ico  "查找": a magnifying glass.
#   history_copy.ico    copy: two overlapping pages.
#   history_clear.ico   "清空记录": a page with a red cross.
#   history_export.ico  export: a page with a green arrow leaving it.
#   history_row.ico     the rows of both lists: a clock face.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ICON_SIZES="16 20 24 30 32"
# shellcheck source=icon_lib.sh
. "$here/icon_lib.sh"

page='-fill white -stroke rgb(70,70,70) -strokewidth 4'
icon history_info -fill 'rgb(30,100,200)' -stroke none -draw "circle 32,32 32,3" \
  -fill white -draw "circle 32,17 32,11" -draw "rectangle 26,26 38,52"
icon history_search -fill 'rgb(200,225,250)' -stroke 'rgb(50,50,50)' -strokewidth 7 \
  -draw "circle 26,26 26,8" -stroke 'rgb(120,70,20)' -strokewidth 11 -draw "line 40,40 58,58"
icon history_copy $page -draw "rectangle 6,4 38,44" -draw "rectangle 24,18 56,60" \
  -stroke 'rgb(120,120,120)' -strokewidth 3 -draw "line 30,30 50,30" -draw "line 30,40 50,40" \
  -draw "line 30,50 50,50"
icon history_clear $page -draw "rectangle 8,4 48,60" \
  -stroke 'rgb(200,30,30)' -strokewidth 9 -draw "line 26,24 58,56" -draw "line 58,24 26,56"
icon history_export $page -draw "rectangle 4,4 40,60" \
  -fill 'rgb(20,150,40)' -stroke none -draw "rectangle 22,28 44,40" \
  -draw "polygon 42,18 62,34 42,50"
icon history_row -fill 'rgb(255,250,230)' -stroke 'rgb(60,60,60)' -strokewidth 5 \
  -draw "circle 32,32 32,5" -stroke 'rgb(30,80,170)' -strokewidth 6 \
  -draw "line 32,32 32,14" -draw "line 32,32 46,40"
