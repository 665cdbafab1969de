#!/usr/bin/env bash
# Makes the pictures of the list search and export dialogs beside this script
# (kept in the tree; run again after a change here). ImageMagick draws at 64 x 64
# and scales down; each icon holds 16, 24 and 32 pixel images.
#   list_search.ico   "搜索" and the search banner: a magnifying glass.
#   list_export.ico   the export banner: a page with an arrow out of it.
#   list_save.ico     "保存": a floppy disk.
#   list_clear.ico    "取消选择全部项目": an empty tick box.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=icon_lib.sh
. "$here/icon_lib.sh"

icon list_search -fill 'rgb(200,225,250)' -stroke 'rgb(40,80,150)' -strokewidth 7 \
  -draw "circle 26,26 26,8" -stroke 'rgb(120,70,20)' -strokewidth 11 -draw "line 40,40 58,58"
icon list_export -fill white -stroke 'rgb(60,60,60)' -strokewidth 3 -draw "rectangle 4,4 40,58" \
  -stroke 'rgb(120,120,120)' -draw "line 10,16 34,16" -draw "line 10,26 34,26" \
  -draw "line 10,36 30,36" -fill 'rgb(20,140,40)' -stroke none \
  -draw "polygon 26,40 46,40 46,30 62,46 46,62 46,52 26,52"
icon list_save -fill 'rgb(40,90,180)' -stroke 'rgb(20,40,100)' -strokewidth 3 \
  -draw "rectangle 6,6 58,58" -fill white -stroke none -draw "rectangle 16,8 48,26" \
  -fill 'rgb(220,220,220)' -draw "rectangle 14,36 50,58" -fill 'rgb(40,90,180)' \
  -draw "rectangle 38,11 44,23"
icon list_clear -fill white -stroke 'rgb(60,60,60)' -strokewidth 6 -draw "rectangle 10,10 54,54"
