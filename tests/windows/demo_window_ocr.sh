# Sourced by the window scripts that picture a window a controls_demo page
# opens: takes its picture at 96 and at 120 DPI and has OCR (tesseract,
# chi_sim, grey, scaled x3 and x4, a block of text then sparse text) read the
# given words, punctuation and blanks ignored.
#   demo_window_check PAGE NAME "WINDOW TITLE" "WORD WORD ..."
# Pictures are kept as screenshots/NAME[-120dpi].png.
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
demo=$build/tests/controls_demo.exe
. "$(dirname "${BASH_SOURCE[0]}")/ocr_words.sh"
work=$build/screenshots
mkdir -p "$work"

demo_window_shoot() { # page name title suffix; prints the picture's path
  local page=$1 name=$2 title=$3 suffix=$4 done_file=$work/$2-done.$$ png ok=0
  rm -f "$done_file"
  "$wine_run" "$demo" "$page" --until "$(printf 'Z:%s' "${done_file//\//\\}")" \
    </dev/null >"$work/$name.log" 2>&1 &
  local pid=$!
  png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
        "$title" "$name$suffix" </dev/null) || ok=1
  touch "$done_file"
  wait $pid || true
  rm -f "$done_file"
  [ $ok = 0 ] && echo "$png"
  return $ok
}

demo_window_read() { # png words
  OCR_PASSES="6 300,11 300,6 400,11 400" read_words "$1" "$2"
}

demo_window_check_one() { # page name title words suffix
  local png attempt
  # A picture whose words do not read is taken and read once more (another
  # program's window may have covered it).
  for attempt in 1 2; do
    png=$(demo_window_shoot "$1" "$2" "$3" "$5") || { echo "no picture of $2$5"; continue; }
    echo "kept $png ($(identify -format '%wx%h' "$png"))"
    demo_window_read "$png" "$4" && return 0
  done
  echo "$2$5 does not read"
  return 1
}

demo_window_check() { # page name title words
  [ -e "$demo" ] || { echo "controls_demo is not built ($demo)"; return 1; }
  demo_window_check_one "$1" "$2" "$3" "$4" "" || return 1
  (
    export WINEPREFIX=$build/wineprefix-dpi120
    trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
    "$tools/wine-dpi120" "$build" >/dev/null
    demo_window_check_one "$1" "$2" "$3" "$4" "-120dpi"
  )
}
