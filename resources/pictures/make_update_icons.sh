#!/usr/bin/env bash
# Makes the update window's icons beside this script (kept in the tree; run
# again after a change here). ImageMagick draws at 64 x 64 and scales down;
# each icon holds 16, 24 and 32 pixel images.
#   update_logo.ico      the banner's logo: a blue circle with a white arrow down.
#   update_download.ico  the progress frame: a green arrow into a tray.
#   update_detail.ico    a detail line of the event log: a grey dot.
#   update_info.ico      an information line: a blue "i" disc.
#   update_warning.ico   a warning line: a yellow triangle with "!".
#   (the package list shows the program's numbered icon 157, make_main_icons.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=icon_lib.sh
. "$here/icon_lib.sh"

icon update_logo -fill 'rgb(30,100,200)' -stroke none -draw "circle 32,32 32,2" \
  -fill white -draw "polygon 24,12 40,12 40,32 50,32 32,52 14,32 24,32"
icon update_download -fill none -stroke 'rgb(90,90,90)' -strokewidth 6 \
  -draw "polyline 6,40 6,58 58,58 58,40" \
  -fill 'rgb(20,150,50)' -stroke none -draw "polygon 24,4 40,4 40,26 52,26 32,48 12,26 24,26"
icon update_detail -fill 'rgb(150,150,150)' -stroke none -draw "circle 32,32 32,18"
icon update_info -fill 'rgb(30,100,200)' -stroke none -draw "circle 32,32 32,4" \
  -fill white -draw "circle 32,18 32,13" -draw "rectangle 27,26 37,52"
icon update_warning -fill 'rgb(240,190,20)' -stroke 'rgb(120,90,0)' -strokewidth 3 \
  -draw "polygon 32,4 60,58 4,58" -fill black -stroke none -draw "rectangle 29,22 35,42" \
  -draw "rectangle 29,47 35,53"
