#!/usr/bin/env bash
# Makes stop.gif beside this script (kept in the tree; run again after a
# change here): the blocked-site page's small stop sign, 16 x 16, a red
# octagon with a white rim and a white bar on a transparent ground, drawn by
# ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
convert -size 16x16 xc:none \
  -fill 'rgb(204,0,0)' -stroke white -strokewidth 1 \
  -draw 'polygon 5,0 10,0 15,5 15,10 10,15 5,15 0,10 0,5' \
  -stroke none -fill white -draw 'rectangle 3,7 12,8' \
  -strip "$here/stop.gif"
