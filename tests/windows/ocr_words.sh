# Sourced by the window scripts: read_words PNG "WORD..." reads the picture
# with tesseract (chi_sim+eng, grey) and succeeds once every word was read.
# Rows of controls read best as one block of text (page segmentation 6),
# sparse text (11) reads what that misses; each at x3, then x4. Blanks,
# line ends and punctuation are not compared: OCR puts blanks between
# Chinese characters, and a word a paragraph wraps is still whole on the
# page. Last, the picture negated: light text on a dark ground (the selected
# rows of a list) reads only then. Prints what was not read.
# OCR_PASSES may name other passes ("PSM SCALE [IMAGEMAGICK OPTION]", comma
# between); OCR_JOBS, how many reads run at once (default: the idle
# processors).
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
  local png=$1 words=$2 text= flat word pass crop missing= tmp i next p last
  # As many reads at once as processors stand idle (on a busy machine reads
  # begun ahead of need would slow the needed ones); not nproc, which
  # answers OMP_THREAD_LIMIT, set to 1 for the tests.
  local jobs=${OCR_JOBS:-$(awk -v n="$(getconf _NPROCESSORS_ONLN)" \
    '{ i = int(n - $1); print (i < 1 ? 1 : i) }' /proc/loadavg)}
  local -a crops=("") passes reads=() pids=() ends=()
  IFS=, read -ra passes <<<"${OCR_PASSES:-6 300,11 300,6 400,11 400,6 300 -negate}"
  if declare -F ocr_crops >/dev/null; then mapfile -t -O 1 crops < <(ocr_crops "$png"); fi
  # Every read of the picture, pass by pass; ends[i] marks a pass's last read.
  for pass in "${passes[@]}"; do
    for crop in "${crops[@]}"; do reads+=("$pass|$crop"); ends+=(0); done
    ends[${#ends[@]} - 1]=1
  done
  tmp=$(mktemp -d "${png%.png}-ocr.XXXXXX")
  # The reads run side by side (OCR_JOBS at once, one thread each), and are
  # taken in their order: the passes and what they read are as one after
  # another, only the later passes have often begun when the words are all
  # there, and then end unused.
  next=0
  ocr_start_read() {
    local n=$next
    [ "$n" -lt "${#reads[@]}" ] || return 0
    local spec=${reads[n]%%|*} area=${reads[n]#*|}
    (
      set -- $spec
      convert "$png" ${area:+-crop "$area" +repage} -colorspace Gray ${3:-} -resize "$2%" \
        "$tmp/$n.png" || exit 1
      export OMP_THREAD_LIMIT=1
      exec tesseract "$tmp/$n.png" - -l chi_sim+eng --psm "$1" >"$tmp/$n.txt" 2>/dev/null
    ) &
    pids[n]=$!
    next=$((n + 1))
  }
  while [ "$next" -lt "$jobs" ] && [ "$next" -lt "${#reads[@]}" ]; do ocr_start_read; done
  for ((i = 0; i < ${#reads[@]}; i++)); do
    wait "${pids[i]}" 2>/dev/null || true
    ocr_start_read
    text+=$(cat "$tmp/$i.txt" 2>/dev/null || true)
    [ "${ends[i]}" = 1 ] || continue
    flat=${text//[[:space:][:punct:]]/}
    missing=
    for word in $words; do grep -qF "${word//[[:punct:]]/}" <<<"$flat" || missing+=" $word"; done
    [ -z "$missing" ] && break
  done
  # Reads not needed end here (the read's own tools first, then the read).
  for ((last = i + 1; last < next; last++)); do
    p=${pids[last]}
    pkill -P "$p" 2>/dev/null || true
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$tmp"
  [ -z "$missing" ] || { echo "OCR does not read$missing on $png:"; echo "$text"; return 1; }
  echo "OCR reads on $(basename "$png"): $words"
}
