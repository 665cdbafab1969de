#!/usr/bin/env bash
# Makes the pictures of the update servers page and the server options dialog
# beside this script (kept in the tree; run again after a change here).
# ImageMagick draws at 64 x 64 and scales down; each icon holds 16, 24 and 32
# pixel images.
#   update_add.ico     "添加": a green plus.
#   update_edit.ico    "编辑": a pen over a sheet.
#   update_remove.ico  "移除": a red minus.
#   update_reset.ico   "重置": a round arrow.
#   update_up.ico      "向上移动" / update_down.ico "向下移动": blue arrows.
#   update_export.ico  "导出": a sheet with a green arrow out of it.
#   update_save.ico    "保存": a disk.
#   update.ico         the update window's icon: a globe with a down arrow.
#   update_proxy.ico   the proxy picture: a small screen over a cable.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=icon_lib.sh
. "$here/icon_lib.sh"

icon update_add -fill 'rgb(30,150,50)' -stroke none -draw "rectangle 26,6 38,58" \
  -draw "rectangle 6,26 58,38"
icon update_edit -fill white -stroke 'rgb(80,80,80)' -strokewidth 3 -draw "rectangle 6,6 44,58" \
  -stroke 'rgb(200,120,20)' -strokewidth 9 -draw "line 26,50 58,14"
icon update_remove -fill 'rgb(200,30,30)' -stroke none -draw "rectangle 6,25 58,39"
icon update_reset -fill none -stroke 'rgb(30,110,190)' -strokewidth 9 \
  -draw "arc 10,10 54,54 60,360" -fill 'rgb(30,110,190)' -stroke none \
  -draw "polygon 36,26 62,26 49,44"
icon update_up -fill 'rgb(30,110,190)' -stroke none -draw "polygon 32,4 60,34 4,34" \
  -draw "rectangle 22,32 42,60"
icon update_down -fill 'rgb(30,110,190)' -stroke none -draw "polygon 32,60 60,30 4,30" \
  -draw "rectangle 22,4 42,32"
icon update_export -fill white -stroke 'rgb(80,80,80)' -strokewidth 3 -draw "rectangle 4,4 40,60" \
  -fill 'rgb(30,150,50)' -stroke none -draw "rectangle 22,26 46,38" \
  -draw "polygon 44,16 62,32 44,48"
icon update_save -fill 'rgb(40,80,160)' -stroke none -draw "roundrectangle 4,4 60,60 6,6" \
  -fill white -draw "rectangle 14,8 50,28" -fill 'rgb(200,200,200)' -draw "rectangle 16,40 48,60"
icon update -fill 'rgb(60,140,220)' -stroke 'rgb(20,70,140)' -strokewidth 3 \
  -draw "circle 32,32 32,4" -fill none -stroke white -strokewidth 2 \
  -draw "ellipse 32,32 12,28 0,360" -draw "line 4,32 60,32" \
  -fill 'rgb(30,170,60)' -stroke none -draw "polygon 36,40 62,40 49,62" \
  -draw "rectangle 44,22 54,42"
icon update_proxy -fill 'rgb(220,230,245)' -stroke 'rgb(60,60,60)' -strokewidth 4 \
  -draw "rectangle 6,6 58,40" -stroke 'rgb(60,60,60)' -strokewidth 6 -draw "line 32,40 32,58" \
  -draw "line 10,58 54,58"
