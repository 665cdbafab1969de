# Sourced by the picture scripts beside it: icon NAME ARGS... draws with
# ImageMagick on a 64 x 64 transparent canvas (in $work) and writes
# $here/NAME.ico holding 16, 24 and 32 pixel images.
icon() {  # name, then the drawing arguments on a 64 x 64 transparent canvas
  local name=$1
  shift
  convert -size 64x64 xc:none "$@" "$work/$name-64.png"
  for s in 16 24 32; do
    convert "$work/$name-64.png" -resize "${s}x${s}" "$work/$name-$s.png"
  done
  convert "$work/$name-16.png" "$work/$name-24.png" "$work/$name-32.png" "$here/$name.ico"
}
