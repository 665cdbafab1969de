#!/usr/bin/env bash
# The behaviour-defence window on the display, at 96 and at 120 DPI:
# controls_demo's "provocative_defence" page opens the window (a window of its
# own, captioned with the program title) with two held program files; its
# picture is kept and OCR (tesseract, chi_sim, grey,
# scaled x3 and x4) must read the banner and the buttons.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
demo=$build/tests/controls_demo.exe
[ -e "$demo" ] || { echo "controls_demo is not built ($demo)"; exit 1; }
work=$build/screenshots
mkdir -p "$work"
win_path() { printf 'Z:%s' "${1//\//\\}"; }
title="澄岚工坊－卫犀(Korvanta)"
words="启发式防御 注意：发现可疑行为！ 危险级别 删除 信任"

shoot() { # suffix; prints the picture's path
  local suffix=$1 done_file=$work/provocative-defence-done.$$ png ok=0
  rm -f "$done_file"
  "$wine_run" "$demo" provocative_defence --until "$(win_path "$done_file")" \
    </dev/null >"$work/provocative-defence.log" 2>&1 &
  local pid=$!
  png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
        "$title" "provocative-defence$suffix" </dev/null) || ok=1
  touch "$done_file"
  wait $pid || true
  rm -f "$done_file"
  [ $ok = 0 ] && echo "$png"
  return $ok
}

read_words() { # png words
  if ! command -v tesseract >/dev/null; then echo "OCR skipped: no tesseract"; return 0; fi
  local big=${1%.png}-big.png text= word scale missing
  for scale in 300 400; do
    convert "$1" -colorspace Gray -resize "$scale%" "$big"
    text+=$(OMP_THREAD_LIMIT=1 tesseract "$big" - -l chi_sim+eng 2>/dev/null)
    missing=
    # Punctuation and blanks are not compared.
    local flat=${text//[[:space:][:punct:]]/}
    for word in $2; do grep -qF "${word//[[:punct:]]/}" <<<"$flat" || missing+=" $word"; done
    [ -z "$missing" ] && break
  done
  rm -f "$big"
  [ -z "$missing" ] || { echo "OCR does not read$missing on $1:"; echo "$text"; return 1; }
  echo "OCR reads on $(basename "$1"): $2"
}

check() { # suffix
  local png attempt
  # A picture whose words do not read is taken and read once more (another
  # program's window may have covered it).
  for attempt in 1 2; do
    png=$(shoot "$1") || { echo "no picture of the behaviour-defence window$1"; continue; }
    echo "kept $png ($(identify -format '%wx%h' "$png"))"
    read_words "$png" "$words" && return 0
  done
  echo "the behaviour-defence window$1 does not read"
  exit 1
}

check ""
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
check "-120dpi"
