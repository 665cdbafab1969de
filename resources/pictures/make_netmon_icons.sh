#!/usr/bin/env bash
# Makes the network monitor's own icons (the others it shows are the
# program's numbered ones of make_main_icons.sh) beside this script (kept in the tree; run
# again after a change here). ImageMagick draws at 64 x 64 and scales down;
# each icon holds 16, 24 and 32 pixel images.
#   netmon_refresh.ico   "刷新": a circular arrow.
#   netmon_locate.ico    "定位": a folder with a target mark.
#   netmon_capture.ico   "侦测": a radar dish with waves.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=icon_lib.sh
. "$here/icon_lib.sh"

icon netmon_refresh -fill none -stroke 'rgb(30,130,60)' -strokewidth 9 \
  -draw "arc 10,10 54,54 40,330" -fill 'rgb(30,130,60)' -stroke none \
  -draw "polygon 40,2 60,18 36,26"
icon netmon_locate -fill 'rgb(240,200,80)' -stroke 'rgb(150,110,20)' -strokewidth 3 \
  -draw "polygon 4,14 24,14 30,20 58,20 58,54 4,54" \
  -fill none -stroke 'rgb(200,30,30)' -strokewidth 5 -draw "circle 38,38 38,26" \
  -draw "line 38,20 38,56" -draw "line 20,38 56,38"
icon netmon_capture -fill 'rgb(120,140,160)' -stroke 'rgb(50,60,80)' -strokewidth 3 \
  -draw "polygon 10,60 22,40 34,60" -fill 'rgb(210,220,235)' -draw "ellipse 24,30 18,12 0,360" \
  -fill none -stroke 'rgb(30,140,60)' -strokewidth 4 -draw "arc 30,6 58,34 -60,30" \
  -draw "arc 36,0 64,28 -60,30"
