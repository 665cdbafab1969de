#!/usr/bin/env bash
# Makes the program's own pictures beside this script (kept in the tree; run
# again after a change here): ImageMagick draws, ffmpeg writes the clip.
#   wait_strip.bmp  the busy animation's frames: 16 x 16 each, eight frames and
#                   the idle frame at x = 128; magenta is the background. Frame
#                   i has its dark dot at angle i x 45 degrees (clockwise from
#                   the top) of eight dots on a circle of radius 5 around (7, 7).
#   splash_logo.bmp the status panel's background, 350 x 119.
#   scan_clip.avi   the scan page's clip: 12 uncompressed 48 x 48 frames of a
#                   sweeping scan line, 10 per second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Dot j of the wait animation: its top-left pixel (each dot is 2 x 2).
dot() { python3 -c "import math;a=math.radians($1*45-90);print(7+round(5*math.cos(a)),7+round(5*math.sin(a)))"; }
draw=()
for frame in 0 1 2 3 4 5 6 7 8; do
  for j in 0 1 2 3 4 5 6 7; do
    read -r x y < <(dot "$j")
    x=$((x + frame * 16))
    if [ "$frame" = 8 ]; then colour='rgb(190,190,190)'
    elif [ "$j" = "$frame" ]; then colour='rgb(32,64,160)'
    elif [ "$j" = $(((frame + 7) % 8)) ]; then colour='rgb(110,130,190)'
    else colour='rgb(200,205,215)'; fi
    draw+=(-fill "$colour" -draw "rectangle $x,$y $((x + 1)),$((y + 1))")
  done
done
convert -size 144x16 xc:'rgb(255,0,255)' "${draw[@]}" -type TrueColor BMP3:"$here/wait_strip.bmp"

convert -size 350x119 gradient:'rgb(255,255,255)-rgb(214,228,247)' \
  -fill 'rgb(40,90,170)' -draw "polygon 300,14 336,26 334,62 300,100 266,62 264,26" \
  -fill 'rgb(255,255,255)' -draw "polygon 300,30 322,38 320,60 300,84 280,60 278,38" \
  -fill 'rgb(40,90,170)' -draw "rectangle 296,44 304,72" -draw "rectangle 288,52 312,60" \
  -fill 'rgb(170,190,220)' -draw "rectangle 0,116 350,119" \
  -type TrueColor BMP3:"$here/splash_logo.bmp"

for i in $(seq 0 11); do
  angle=$((i * 30))
  x2=$(python3 -c "import math;print(round(24+19*math.cos(math.radians($angle-90))))")
  y2=$(python3 -c "import math;print(round(24+19*math.sin(math.radians($angle-90))))")
  convert -size 48x48 xc:white -fill 'rgb(225,240,225)' -stroke 'rgb(40,140,60)' -strokewidth 2 \
    -draw "circle 24,24 24,4" -stroke 'rgb(20,110,40)' -strokewidth 3 -draw "line 24,24 $x2,$y2" \
    -stroke none -fill 'rgb(200,40,40)' -draw "circle $((12 + i % 4 * 8)),30 $((14 + i % 4 * 8)),30" \
    -depth 8 PNG24:"$work/frame$(printf %02d "$i").png"
done
"$here/avi_from_frames.sh" "$work/frame%02d.png" "$work/frame00.png" "$here/scan_clip.avi"

# The threat action chooser's icons.
"$here/make_action_icons.sh"
