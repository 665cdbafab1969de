# Sourced by the picture scripts: icon NAME DRAWING... draws on a 64 x 64
# transparent canvas in $work, scales to each size of ICON_SIZES (default
# "16 24 32") and writes $here/NAME.ico holding them all.
icon() {
  local name=$1 s files=()
  shift
  convert -size 64x64 xc:none "$@" "$work/$name-64.png"
  for s in ${ICON_SIZES:-16 24 32}; do
    convert "$work/$name-64.png" -resize "${s}x${s}" "$work/$name-$s.png"
    files+=("$work/$name-$s.png")
  done
  convert "${files[@]}" "$here/$name.ico"
}
