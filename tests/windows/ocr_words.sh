# Sourced by the window scripts: read_words PNG "WORD..." reads the picture
# with tesseract (chi_sim+eng, grey) and succeeds once every word was read.
# Rows of controls read best as one block of text (page segmentation 6),
# sparse text (11) reads what that misses; each at x3, then x4. Blanks,
# line ends and punctuation are not compared: OCR puts blanks between
# Chinese characters, and a word a paragraph wraps is still whole on the
# page. Last, the picture negated: light text on a dark ground (the selected
# rows of a list) reads only then. Prints what was not read.
# A script may define ocr_crops PNG, printing ImageMagick crop geometries
# (crop_part makes one): each part of the picture is then also read on its
# own (small texts beside tick boxes read better without the rest of the page
# around them).

# The geometry of a part of the picture given in hundredths of its size.
crop_part() { # png left top width height
  local w h
  w=$(identify -format %w "$1")
  h=$(identify -format %h "$1")
  echo "$((w * $4 / 100))x$((h * $5 / 100))+$((w * $2 / 100))+$((h * $3 / 100))"
}
read_words() { # png words
  [ -n "$2" ] || return 0
  if ! command -v tesseract >/dev/null; then echo "OCR skipped: no tesseract"; return 0; fi
  local png=$1 words=$2 big=${1%.png}-big.png text= flat word pass crop missing=
  local -a crops=("")
  if declare -F ocr_crops >/dev/null; then mapfile -t -O 1 crops < <(ocr_crops "$png"); fi
  for pass in "6 300" "11 300" "6 400" "11 400" "6 300 -negate"; do
    set -- $pass
    for crop in "${crops[@]}"; do
      convert "$png" ${crop:+-crop "$crop" +repage} -colorspace Gray ${3:-} -resize "$2%" "$big"
      # One thread: OpenMP threads spinning on a busy machine slow it a hundredfold.
      text+=$(OMP_THREAD_LIMIT=1 tesseract "$big" - -l chi_sim+eng --psm "$1" 2>/dev/null)
    done
    flat=${text//[[:space:][:punct:]]/}
    missing=
    for word in $words; do grep -qF "${word//[[:punct:]]/}" <<<"$flat" || missing+=" $word"; done
    [ -z "$missing" ] && break
  done
  rm -f "$big"
  [ -z "$missing" ] || { echo "OCR does not read$missing on $png:"; echo "$text"; return 1; }
  echo "OCR reads on $(basename "$png"): $words"
}
