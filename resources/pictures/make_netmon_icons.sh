#!/usr/bin/env bash
# Makes the network monitor's icons beside this script (kept in the tree; run
# again after a change here). ImageMagick draws at 64 x 64 and scales down;
# each icon holds 16, 24 and 32 pixel images.
#   netmon_refresh.ico   "刷新": a circular arrow.
#   netmon_search.ico    "搜索": a magnifying glass.
#   netmon_locate.ico    "定位": a folder with a target mark.
#   netmon_export.ico    "导出列表": a sheet with an arrow out.
#   netmon_end.ico       "中止": a red stop sign.
#   netmon_capture.ico   "侦测": a radar dish with waves.
#   netmon_tcp.ico       the TCP rows: two linked plugs.
#   netmon_udp.ico       the UDP rows: a plug sending dots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

icon() {  # name, then the drawing arguments on a 64 x 64 transparent canvas
  local name=$1
  shift
  convert -size 64x64 xc:none "$@" "$work/$name-64.png"
  for s in 16 24 32; do
    convert "$work/$name-64.png" -resize "${s}x${s}" "$work/$name-$s.png"
  done
  convert "$work/$name-16.png" "$work/$name-24.png" "$work/$name-32.png" "$here/$name.ico"
}

icon netmon_refresh -fill none -stroke 'rgb(30,130,60)' -strokewidth 9 \
  -draw "arc 10,10 54,54 40,330" -fill 'rgb(30,130,60)' -stroke none \
  -draw "polygon 40,2 60,18 36,26"
icon netmon_search -fill 'rgb(200,225,250)' -stroke 'rgb(40,70,130)' -strokewidth 6 \
  -draw "circle 26,26 26,8" -stroke 'rgb(120,80,30)' -strokewidth 11 -draw "line 40,40 58,58"
icon netmon_locate -fill 'rgb(240,200,80)' -stroke 'rgb(150,110,20)' -strokewidth 3 \
  -draw "polygon 4,14 24,14 30,20 58,20 58,54 4,54" \
  -fill none -stroke 'rgb(200,30,30)' -strokewidth 5 -draw "circle 38,38 38,26" \
  -draw "line 38,20 38,56" -draw "line 20,38 56,38"
icon netmon_export -fill white -stroke 'rgb(70,70,70)' -strokewidth 3 \
  -draw "rectangle 6,4 40,58" -stroke 'rgb(150,150,150)' -draw "line 12,16 34,16" \
  -draw "line 12,26 34,26" -draw "line 12,36 34,36" \
  -fill 'rgb(30,110,200)' -stroke none -draw "polygon 30,40 46,40 46,30 62,46 46,62 46,52 30,52"
icon netmon_end -fill 'rgb(210,30,30)' -stroke 'rgb(120,10,10)' -strokewidth 3 \
  -draw "polygon 20,4 44,4 60,20 60,44 44,60 20,60 4,44 4,20" \
  -fill white -stroke none -draw "rectangle 14,27 50,37"
icon netmon_capture -fill 'rgb(120,140,160)' -stroke 'rgb(50,60,80)' -strokewidth 3 \
  -draw "polygon 10,60 22,40 34,60" -fill 'rgb(210,220,235)' -draw "ellipse 24,30 18,12 0,360" \
  -fill none -stroke 'rgb(30,140,60)' -strokewidth 4 -draw "arc 30,6 58,34 -60,30" \
  -draw "arc 36,0 64,28 -60,30"
icon netmon_tcp -fill 'rgb(60,120,200)' -stroke 'rgb(20,50,110)' -strokewidth 3 \
  -draw "rectangle 4,22 26,42" -draw "rectangle 38,22 60,42" \
  -stroke 'rgb(20,50,110)' -strokewidth 6 -draw "line 26,32 38,32"
icon netmon_udp -fill 'rgb(230,140,30)' -stroke 'rgb(130,70,10)' -strokewidth 3 \
  -draw "rectangle 4,22 26,42" -fill 'rgb(230,140,30)' -stroke none \
  -draw "circle 36,32 36,27" -draw "circle 48,32 48,28" -draw "circle 58,32 58,29"
