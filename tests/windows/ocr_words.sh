# Sourced by the window scripts: read_words PNG "WORD..." reads the picture
# with tesseract (chi_sim, grey) and succeeds once every word was read.
# Rows of controls read best as one block of text (page segmentation 6),
# sparse text (11) reads what that misses; each at x3, then x4. Blanks OCR
# puts between Chinese characters are dropped, and line ends: a word a
# paragraph wraps is still whole on the page. Prints what was not read.
read_words() { # png words
  if ! command -v tesseract >/dev/null; then echo "OCR skipped: no tesseract"; return 0; fi
  local png=$1 words=$2 big=${1%.png}-big.png text= word pass missing=
  for pass in "6 300" "11 300" "6 400" "11 400"; do
    set -- $pass
    convert "$png" -colorspace Gray -resize "$2%" "$big"
    text+=$(OMP_THREAD_LIMIT=1 tesseract "$big" - -l chi_sim+eng --psm "$1" 2>/dev/null |
            tr -d ' \n')
    missing=
    for word in $words; do grep -q "$word" <<<"$text" || missing+=" $word"; done
    [ -z "$missing" ] && break
  done
  rm -f "$big"
  [ -z "$missing" ] || { echo "OCR does not read$missing on $png:"; echo "$text"; return 1; }
  echo "OCR reads on $(basename "$png"): $words"
}
