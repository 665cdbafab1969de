#!/usr/bin/env bash
# Makes the main window's numbered icons beside this script (kept in the
# tree), each 32, 24 and 16 pixels with a transparent background. Each file
# is named main_<number>.ico after its resource number; the picture tells the
# role:
#   1    the program: a blue shield with a white rhinoceros horn
#   101  network monitor: a blue globe       102  clear the log: page, red cross
#   104  export: page with a green arrow    108  find: a magnifier
#   110  protection running: green shield   111  system scan: magnifier over a disk
#   115  real-time alert: shield with "!"    135  quarantine: an orange box
#   137  history: a clock over a page       138  report a threat: a red flag
#   139  stop on errors: a red octagon      141  option settings: a grey gear
#   143  real-time protection: blue shield  144  custom scan: magnifier over a folder
#   145  scan shortcuts: a blue arrow       146  schedules: a calendar page
#   147  scan report: a page with lines     148  update: a green down arrow
#   151  all hard disks: a hard disk        152  removables: a USB stick
#   153  my documents: a yellow folder      154  memory: a chip
#   155  registry: three blue cubes         156  CD-ROM drives: a disc
#   157  system area: a window with a gear  160  uncheck all: an empty box
#   162  protection stopped: a grey shield  164  settings: a gear on white
#   165  support: a blue question mark      167  threat types: a tag
# The scan windows' pictures:
#   112  custom targets (large): ticked folders   118  web query: a globe under a magnifier
#   121  all CD-ROM drives (large): two discs     122  all hard disks (large): two disks
#   123  memory (large): a chip with a blue die   124  my documents (large): folder and page
#   125  removables (large): a stick with an arrow 126 detailed settings: three sliders
#   128  add files: a page with a green plus      129  ignore: a crossed-out eye
#   130  clean: a broom                           131  system area (large): window, gear, shield
#   132  discard: a grey waste bin                134  details of a row: a page with a blue "i"
#   142  row cleaned: a green tick in a circle    158  registry (large): four blue cubes
#   159  trust: a green padlock                   168  row ignored: a grey circle with a bar
#   169  row trusted: a gold star                 171  after the scan: a power button
# The threat detail window's pictures:
#   330  previous threat: a blue left arrow      331  next threat: a blue right arrow
#   332  locate: a folder under a magnifier      333  stay on top: a red pin
#   334  close the window: a door with an arrow
set -euo pipefail
A=()  # the drawing arguments the helpers add
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

icon() { # number draw-arguments...
  local name=main_$1
  shift
  convert -size 32x32 xc:none "$@" -depth 8 PNG32:"$work/$name-32.png"
  convert "$work/$name-32.png" -resize 24x24 -depth 8 PNG32:"$work/$name-24.png"
  convert "$work/$name-32.png" -resize 16x16 -depth 8 PNG32:"$work/$name-16.png"
  icotool -c -o "$here/$name.ico" "$work/$name-16.png" "$work/$name-24.png" "$work/$name-32.png"
}

shield() { # fill stroke
  A+=(-fill "$1" -stroke "$2" -strokewidth 2 \
    -draw "path 'M 16,2 L 28,6 L 27,17 Q 24,26 16,30 Q 8,26 5,17 L 4,6 Z'")
}
page() { # a white page with a folded corner
  A+=(-fill white -stroke 'rgb(90,90,90)' -strokewidth 1.5 \
    -draw "polygon 6,2 21,2 27,8 27,30 6,30" -fill 'rgb(210,210,210)' -draw "polygon 21,2 21,8 27,8")
}
gear() { # fill, centre x y, radius
  local f=$1 x=$2 y=$3 r=$4
  A+=(-fill "$f" -stroke 'rgb(60,60,60)' -strokewidth 1 \
    -draw "translate $x,$y rectangle -2,-$((r + 3)) 2,$((r + 3))" \
    -draw "translate $x,$y rotate 45 rectangle -2,-$((r + 3)) 2,$((r + 3))" \
    -draw "translate $x,$y rotate 90 rectangle -2,-$((r + 3)) 2,$((r + 3))" \
    -draw "translate $x,$y rotate 135 rectangle -2,-$((r + 3)) 2,$((r + 3))" \
    -draw "circle $x,$y $x,$((y - r))" -fill white -draw "circle $x,$y $x,$((y - r / 2))")
}
magnifier() { # x y of the lens centre
  A+=(-fill 'rgba(200,230,255,0.8)' -stroke 'rgb(40,40,40)' -strokewidth 3 \
    -draw "circle $1,$2 $1,$(($2 - 7))" -strokewidth 5 \
    -draw "line $(($1 + 5)),$(($2 + 5)) $(($1 + 12)),$(($2 + 12))")
}
disk() { # a hard disk box
  A+=(-fill 'rgb(160,160,170)' -stroke 'rgb(70,70,80)' -strokewidth 2 \
    -draw "roundrectangle 3,10 29,24 3,3" -fill 'rgb(60,200,60)' -stroke none \
    -draw "rectangle 22,18 26,20")
}
folder() {
  A+=(-fill 'rgb(240,200,80)' -stroke 'rgb(160,120,30)' -strokewidth 1.5 \
    -draw "polygon 2,7 12,7 14,10 29,10 29,27 2,27")
}

A=()
shield 'rgb(30,90,190)' 'rgb(10,50,120)'
icon 1 "${A[@]}" -fill white -stroke none \
  -draw "polygon 10,22 19,8 22,9 17,22"
icon 101 -fill 'rgb(60,130,220)' -stroke 'rgb(20,60,140)' -strokewidth 2 \
  -draw "circle 16,16 16,2" -fill none -stroke white -strokewidth 1.5 \
  -draw "ellipse 16,16 6,14 0,360" -draw "line 2,16 30,16" -draw "line 4,9 28,9" \
  -draw "line 4,23 28,23"
A=()
page
icon 102 "${A[@]}" -stroke 'rgb(200,30,30)' -strokewidth 4 -draw "line 10,12 24,26" \
  -draw "line 24,12 10,26"
A=()
page
icon 104 "${A[@]}" -fill 'rgb(40,160,60)' -stroke 'rgb(20,100,30)' -strokewidth 1 \
  -draw "polygon 12,13 22,13 22,9 30,17 22,25 22,21 12,21"
A=()
magnifier 13 13
icon 108 "${A[@]}"
A=()
shield 'rgb(40,170,70)' 'rgb(20,110,40)'
icon 110 "${A[@]}" -fill none -stroke white -strokewidth 3.5 \
  -draw "polyline 10,16 15,21 23,11"
A=()
disk
magnifier 12 12
icon 111 "${A[@]}"
A=()
shield 'rgb(230,150,30)' 'rgb(150,90,10)'
icon 115 "${A[@]}" -fill white -stroke none \
  -draw "rectangle 14,8 18,19" -draw "circle 16,23 16,21"
icon 135 -fill 'rgb(240,160,40)' -stroke 'rgb(150,90,20)' -strokewidth 2 \
  -draw "rectangle 3,10 28,29" -fill 'rgb(120,70,20)' -draw "rectangle 1,5 30,11"
A=()
page
icon 137 "${A[@]}" -fill 'rgb(250,250,210)' -stroke 'rgb(40,40,120)' -strokewidth 2 \
  -draw "circle 17,18 17,8" -draw "line 17,18 17,11" -draw "line 17,18 22,20"
icon 138 -stroke 'rgb(80,60,40)' -strokewidth 3 -draw "line 7,3 7,30" -fill 'rgb(220,40,40)' \
  -stroke 'rgb(140,20,20)' -strokewidth 1 -draw "polygon 8,4 27,9 8,17"
icon 139 -fill 'rgb(210,30,30)' -stroke 'rgb(120,10,10)' -strokewidth 2 \
  -draw "polygon 11,2 21,2 30,11 30,21 21,30 11,30 2,21 2,11" -fill white -stroke none \
  -draw "rectangle 8,14 24,18"
A=()
gear 'rgb(150,150,160)' 16 16 9
icon 141 "${A[@]}"
A=()
shield 'rgb(40,110,210)' 'rgb(20,60,140)'
icon 143 "${A[@]}" -fill 'rgb(180,210,255)' -stroke none \
  -draw "path 'M 16,6 L 23,8 L 22,16 Q 20,22 16,25 Z'"
A=()
folder
magnifier 18 16
icon 144 "${A[@]}"
icon 145 -fill 'rgb(40,110,210)' -stroke 'rgb(20,60,140)' -strokewidth 1.5 \
  -draw "polygon 3,13 17,13 17,6 29,16 17,26 17,19 3,19"
icon 146 -fill white -stroke 'rgb(70,70,70)' -strokewidth 1.5 -draw "rectangle 3,5 29,29" \
  -fill 'rgb(210,50,50)' -draw "rectangle 3,5 29,11" -fill 'rgb(70,70,70)' -stroke none \
  -draw "rectangle 8,15 11,18" -draw "rectangle 15,15 18,18" -draw "rectangle 22,15 25,18" \
  -draw "rectangle 8,22 11,25" -draw "rectangle 15,22 18,25"
A=()
page
icon 147 "${A[@]}" -stroke 'rgb(60,90,160)' -strokewidth 2 -draw "line 10,12 23,12" \
  -draw "line 10,17 23,17" -draw "line 10,22 23,22" -draw "line 10,26 18,26"
icon 148 -fill 'rgb(40,170,70)' -stroke 'rgb(20,110,40)' -strokewidth 1.5 \
  -draw "polygon 11,2 21,2 21,14 28,14 16,29 4,14 11,14"
A=()
disk
icon 151 "${A[@]}"
icon 152 -fill 'rgb(60,120,200)' -stroke 'rgb(30,60,120)' -strokewidth 1.5 \
  -draw "roundrectangle 9,10 23,30 2,2" -fill 'rgb(200,200,200)' -draw "rectangle 12,2 20,10" \
  -fill 'rgb(90,90,90)' -stroke none -draw "rectangle 14,4 15,6" -draw "rectangle 17,4 18,6"
A=()
folder
icon 153 "${A[@]}" -fill white -stroke 'rgb(90,90,90)' -strokewidth 1 \
  -draw "rectangle 8,13 23,24" -draw "line 11,17 20,17" -draw "line 11,20 20,20"
icon 154 -fill 'rgb(40,130,60)' -stroke 'rgb(20,80,30)' -strokewidth 1.5 \
  -draw "rectangle 3,9 29,23" -fill 'rgb(30,30,30)' -stroke none -draw "rectangle 6,12 11,20" \
  -draw "rectangle 13,12 18,20" -draw "rectangle 20,12 26,20" -fill 'rgb(220,180,40)' \
  -draw "rectangle 5,24 7,28" -draw "rectangle 11,24 13,28" -draw "rectangle 17,24 19,28" \
  -draw "rectangle 23,24 25,28"
icon 155 -fill 'rgb(60,120,220)' -stroke 'rgb(20,50,130)' -strokewidth 1.5 \
  -draw "rectangle 3,17 14,28" -draw "rectangle 17,17 28,28" -fill 'rgb(100,160,240)' \
  -draw "rectangle 10,4 21,15"
icon 156 -fill 'rgb(210,210,220)' -stroke 'rgb(100,100,120)' -strokewidth 1.5 \
  -draw "circle 16,16 16,2" -fill 'rgba(150,200,255,0.6)' -stroke none \
  -draw "path 'M 16,16 L 16,3 A 13,13 0 0,1 29,16 Z'" -fill white -stroke 'rgb(100,100,120)' \
  -draw "circle 16,16 16,12"
A=(-fill white -stroke 'rgb(30,60,130)' -strokewidth 1.5 -draw "rectangle 2,4 29,27"
  -fill 'rgb(40,90,190)' -draw "rectangle 2,4 29,9")
gear 'rgb(150,150,160)' 16 18 4
icon 157 "${A[@]}"
icon 160 -fill white -stroke 'rgb(70,70,70)' -strokewidth 2.5 -draw "rectangle 5,5 27,27"
A=()
shield 'rgb(160,160,160)' 'rgb(90,90,90)'
icon 162 "${A[@]}" -stroke 'rgb(200,30,30)' -strokewidth 3 \
  -draw "line 9,9 23,23"
A=()
gear 'rgb(90,130,200)' 16 16 9
icon 164 "${A[@]}"
icon 165 -fill 'rgb(40,110,210)' -stroke 'rgb(20,60,140)' -strokewidth 2 \
  -draw "circle 16,16 16,2" -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 22 \
  -gravity center -annotate +0+1 "?"
icon 167 -fill 'rgb(240,190,60)' -stroke 'rgb(150,110,20)' -strokewidth 1.5 \
  -draw "polygon 2,14 14,2 29,2 29,17 17,29" -fill white -draw "circle 23,8 23,5"

# The scan windows' pictures.
A=()
folder
icon 112 "${A[@]}" -fill white -stroke 'rgb(70,70,70)' -strokewidth 1.5 -draw "rectangle 5,13 14,22" \
  -draw "rectangle 17,13 26,22" -fill none -stroke 'rgb(20,130,40)' -strokewidth 2.5 \
  -draw "polyline 6,17 9,20 14,12" -draw "polyline 18,17 21,20 26,12"
icon 118 -fill 'rgb(60,130,220)' -stroke 'rgb(20,60,140)' -strokewidth 1.5 \
  -draw "circle 13,13 13,2" -fill none -stroke white -strokewidth 1.2 \
  -draw "ellipse 13,13 5,11 0,360" -draw "line 2,13 24,13" \
  -fill 'rgba(200,230,255,0.85)' -stroke 'rgb(40,40,40)' -strokewidth 2.5 \
  -draw "circle 21,21 21,15" -strokewidth 4 -draw "line 25,25 30,30"
icon 121 -fill 'rgb(210,210,220)' -stroke 'rgb(100,100,120)' -strokewidth 1.5 \
  -draw "circle 12,12 12,2" -fill white -draw "circle 12,12 12,9" \
  -fill 'rgb(210,210,220)' -draw "circle 19,19 19,6" -fill 'rgba(150,200,255,0.6)' -stroke none \
  -draw "path 'M 19,19 L 19,7 A 12,12 0 0,1 31,19 Z'" -fill white -stroke 'rgb(100,100,120)' \
  -draw "circle 19,19 19,16"
icon 122 -fill 'rgb(160,160,170)' -stroke 'rgb(70,70,80)' -strokewidth 1.5 \
  -draw "roundrectangle 2,3 29,14 3,3" -draw "roundrectangle 2,17 29,28 3,3" \
  -fill 'rgb(60,200,60)' -stroke none -draw "rectangle 22,9 26,11" -draw "rectangle 22,23 26,25"
icon 123 -fill 'rgb(40,130,60)' -stroke 'rgb(20,80,30)' -strokewidth 1.5 \
  -draw "rectangle 5,5 27,27" -fill 'rgb(40,90,190)' -stroke 'rgb(20,40,110)' \
  -draw "rectangle 10,10 22,22" -fill 'rgb(220,180,40)' -stroke none \
  -draw "rectangle 8,1 10,5" -draw "rectangle 15,1 17,5" -draw "rectangle 22,1 24,5" \
  -draw "rectangle 8,27 10,31" -draw "rectangle 15,27 17,31" -draw "rectangle 22,27 24,31" \
  -draw "rectangle 1,8 5,10" -draw "rectangle 1,15 5,17" -draw "rectangle 1,22 5,24" \
  -draw "rectangle 27,8 31,10" -draw "rectangle 27,15 31,17" -draw "rectangle 27,22 31,24"
A=()
folder
icon 124 "${A[@]}" -fill white -stroke 'rgb(90,90,90)' -strokewidth 1 \
  -draw "polygon 12,4 24,4 28,8 28,24 12,24" -stroke 'rgb(60,90,160)' -strokewidth 1.5 \
  -draw "line 15,10 25,10" -draw "line 15,14 25,14" -draw "line 15,18 25,18"
icon 125 -fill 'rgb(60,120,200)' -stroke 'rgb(30,60,120)' -strokewidth 1.5 \
  -draw "roundrectangle 4,12 16,30 2,2" -fill 'rgb(200,200,200)' -draw "rectangle 6,5 14,12" \
  -fill 'rgb(40,170,70)' -stroke 'rgb(20,110,40)' -strokewidth 1 \
  -draw "polygon 19,18 24,18 24,4 28,4 28,18 31,18 26,25"
icon 126 -stroke 'rgb(90,90,90)' -strokewidth 2 -draw "line 3,7 29,7" -draw "line 3,16 29,16" \
  -draw "line 3,25 29,25" -fill 'rgb(60,120,220)' -stroke 'rgb(20,60,140)' -strokewidth 1.5 \
  -draw "rectangle 8,3 13,11" -draw "rectangle 19,12 24,20" -draw "rectangle 12,21 17,29"
A=()
page
icon 128 "${A[@]}" -fill 'rgb(40,170,70)' -stroke 'rgb(20,110,40)' -strokewidth 1 \
  -draw "rectangle 17,13 21,29" -draw "rectangle 11,19 27,23"
icon 129 -fill white -stroke 'rgb(70,70,70)' -strokewidth 2 \
  -draw "path 'M 2,16 Q 16,2 30,16 Q 16,30 2,16 Z'" -fill 'rgb(90,90,90)' -stroke none \
  -draw "circle 16,16 16,11" -stroke 'rgb(200,30,30)' -strokewidth 3.5 -draw "line 5,27 27,5"
icon 130 -stroke 'rgb(130,80,30)' -strokewidth 3.5 -draw "line 26,2 15,17" \
  -fill 'rgb(240,200,60)' -stroke 'rgb(160,120,20)' -strokewidth 1.5 \
  -draw "polygon 12,14 20,20 14,30 3,24" -stroke 'rgb(160,120,20)' -strokewidth 1 \
  -draw "line 6,26 12,19" -draw "line 10,28 15,21" \
  -fill 'rgb(120,200,255)' -stroke none -draw "circle 25,20 25,18" -draw "circle 28,26 28,25"
A=(-fill white -stroke 'rgb(30,60,130)' -strokewidth 1.5 -draw "rectangle 2,3 29,25"
  -fill 'rgb(40,90,190)' -draw "rectangle 2,3 29,8")
icon 131 "${A[@]}" -fill 'rgb(150,150,160)' -stroke 'rgb(60,60,60)' -strokewidth 1 \
  -draw "circle 11,16 11,11" -fill white -draw "circle 11,16 11,14" \
  -fill 'rgb(40,110,210)' -stroke 'rgb(20,60,140)' -strokewidth 1.5 \
  -draw "path 'M 23,13 L 30,15 L 29,22 Q 27,27 23,30 Q 19,27 17,22 L 16,15 Z'"
icon 132 -fill 'rgb(170,170,175)' -stroke 'rgb(80,80,85)' -strokewidth 1.5 \
  -draw "polygon 7,9 25,9 23,30 9,30" -draw "rectangle 4,5 28,9" -draw "rectangle 12,2 20,5" \
  -stroke 'rgb(90,90,95)' -strokewidth 1.5 -draw "line 12,13 13,27" -draw "line 16,13 16,27" \
  -draw "line 20,13 19,27"
A=()
page
icon 134 "${A[@]}" -fill 'rgb(40,110,210)' -stroke 'rgb(20,60,140)' -strokewidth 1 \
  -draw "circle 17,19 17,10" -fill white -stroke none -draw "rectangle 15,17 19,25" \
  -draw "circle 17,13 17,11"
icon 142 -fill 'rgb(40,170,70)' -stroke 'rgb(20,110,40)' -strokewidth 1.5 \
  -draw "circle 16,16 16,2" -fill none -stroke white -strokewidth 4 \
  -draw "polyline 8,16 14,22 24,10"
icon 158 -fill 'rgb(60,120,220)' -stroke 'rgb(20,50,130)' -strokewidth 1.5 \
  -draw "rectangle 2,17 14,29" -draw "rectangle 17,17 29,29" -fill 'rgb(100,160,240)' \
  -draw "rectangle 2,2 14,14" -fill 'rgb(240,180,50)' -stroke 'rgb(150,100,20)' \
  -draw "rectangle 17,2 29,14"
icon 159 -fill none -stroke 'rgb(110,110,120)' -strokewidth 3.5 \
  -draw "arc 8,2 24,22 180,360" -draw "line 8,12 8,15" -draw "line 24,12 24,15" \
  -fill 'rgb(40,170,70)' -stroke 'rgb(20,110,40)' -strokewidth 1.5 \
  -draw "roundrectangle 4,14 28,30 3,3" -fill white -stroke none -draw "circle 16,21 16,19" \
  -draw "rectangle 15,21 17,26"
icon 168 -fill 'rgb(150,150,155)' -stroke 'rgb(90,90,95)' -strokewidth 1.5 \
  -draw "circle 16,16 16,2" -fill white -stroke none -draw "rectangle 8,14 24,18"
icon 169 -fill 'rgb(250,200,40)' -stroke 'rgb(170,120,10)' -strokewidth 1.5 \
  -draw "polygon 16,2 20,12 30,12 22,19 25,29 16,23 7,29 10,19 2,12 12,12"
icon 171 -fill none -stroke 'rgb(200,40,40)' -strokewidth 4 \
  -draw "arc 4,5 28,29 -60,240" -draw "line 16,2 16,15"
icon 330 -fill 'rgb(60,120,220)' -stroke 'rgb(20,50,130)' -strokewidth 1.5 \
  -draw "polygon 3,16 15,4 15,11 29,11 29,21 15,21 15,28"
icon 331 -fill 'rgb(60,120,220)' -stroke 'rgb(20,50,130)' -strokewidth 1.5 \
  -draw "polygon 29,16 17,4 17,11 3,11 3,21 17,21 17,28"
A=()
folder
magnifier 18 17
icon 332 "${A[@]}"
icon 333 -stroke 'rgb(90,90,90)' -strokewidth 3 -draw "line 16,18 16,31" \
  -fill 'rgb(220,40,40)' -stroke 'rgb(130,20,20)' -strokewidth 1.5 \
  -draw "rectangle 11,4 21,14" -draw "rectangle 6,14 26,19"
icon 334 -fill 'rgb(190,140,80)' -stroke 'rgb(110,70,30)' -strokewidth 1.5 \
  -draw "rectangle 4,2 20,30" -fill 'rgb(250,220,80)' -stroke none -draw "circle 16,17 16,15" \
  -fill 'rgb(40,170,70)' -stroke 'rgb(20,110,40)' -strokewidth 1 \
  -draw "polygon 31,16 24,9 24,13 17,13 17,19 24,19 24,23"

# The schedules, shortcuts and target-picker pages: 370 list view (rows with
# bullets), 371 add (a green plus), 372 save (a blue floppy disk), 373 delete
# the ticked (a red cross over a box), 374 tick all (a box with a green tick),
# 375 confirm (a green tick), 376 close (a grey cross).
icon 370 -fill 'rgb(40,90,190)' -stroke none -draw "rectangle 3,5 8,10" -draw "rectangle 3,14 8,19" \
  -draw "rectangle 3,23 8,28" -stroke 'rgb(70,70,70)' -strokewidth 2.5 -draw "line 12,7 29,7" \
  -draw "line 12,16 29,16" -draw "line 12,25 29,25"
icon 371 -fill 'rgb(40,170,70)' -stroke 'rgb(20,110,40)' -strokewidth 1.5 \
  -draw "rectangle 13,3 19,29" -draw "rectangle 3,13 29,19"
icon 372 -fill 'rgb(50,100,200)' -stroke 'rgb(20,50,120)' -strokewidth 1.5 \
  -draw "polygon 3,3 25,3 29,7 29,29 3,29" -fill white -stroke none -draw "rectangle 8,4 23,13" \
  -fill 'rgb(200,200,210)' -draw "rectangle 8,19 24,29" -fill 'rgb(50,100,200)' -draw "rectangle 18,5 21,11"
icon 373 -fill white -stroke 'rgb(70,70,70)' -strokewidth 2 -draw "rectangle 4,4 28,28" \
  -stroke 'rgb(210,30,30)' -strokewidth 4 -draw "line 9,9 23,23" -draw "line 23,9 9,23"
icon 374 -fill white -stroke 'rgb(70,70,70)' -strokewidth 2 -draw "rectangle 4,4 28,28" \
  -fill none -stroke 'rgb(20,140,40)' -strokewidth 4 -draw "polyline 8,16 14,22 25,9"
icon 375 -fill none -stroke 'rgb(20,150,40)' -strokewidth 5 -draw "polyline 4,17 12,25 28,7"
icon 376 -stroke 'rgb(110,110,110)' -strokewidth 5 -draw "line 7,7 25,25" -draw "line 25,7 7,25"
# The protection page's command pictures (drawn grey by the page when off):
# 395 start protection (a green triangle), 396 pause (two blue bars),
# 397 stop (a red square).
icon 395 -fill 'rgb(40,170,60)' -stroke 'rgb(20,100,30)' -strokewidth 2 -draw "polygon 8,4 28,16 8,28"
icon 396 -fill 'rgb(50,100,200)' -stroke 'rgb(20,50,120)' -strokewidth 2 \
  -draw "rectangle 7,5 13,27" -draw "rectangle 19,5 25,27"
icon 397 -fill 'rgb(210,40,40)' -stroke 'rgb(120,20,20)' -strokewidth 2 -draw "rectangle 6,6 26,26"
# The system-changes window: 400 block a change (a red circle with a bar).
icon 400 -fill white -stroke 'rgb(200,30,30)' -strokewidth 4 -draw "circle 16,16 16,4" \
  -draw "line 8,8 24,24"
# The protection page's summary counters: 425 threats held (a red circle with
# a white cross), 426 system changes (a page with a blue pencil), 427
# suspicious behaviour (a yellow triangle with "!"), 428 the status line (a
# page under a magnifier).
icon 425 -fill 'rgb(210,40,40)' -stroke 'rgb(120,20,20)' -strokewidth 2 -draw "circle 16,16 16,3" \
  -stroke white -strokewidth 4 -draw "line 11,11 21,21" -draw "line 21,11 11,21"
A=()
page
icon 426 "${A[@]}" -fill 'rgb(50,100,200)' -stroke 'rgb(20,50,120)' -strokewidth 1 \
  -draw "polygon 12,26 10,28 11,24 24,11 26,13 13,26" -fill 'rgb(240,200,120)' \
  -draw "polygon 10,28 11,24 13,26"
icon 427 -fill 'rgb(250,200,40)' -stroke 'rgb(150,110,10)' -strokewidth 2 \
  -draw "polygon 16,3 30,28 2,28" -fill black -stroke none -draw "rectangle 14,11 18,21" \
  -draw "circle 16,24.5 16,23"
A=()
page
magnifier 17 17
icon 428 "${A[@]}"
