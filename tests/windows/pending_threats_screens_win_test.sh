#!/usr/bin/env bash
# The pending-threats window and the threat detail window on the display, at
# 96 and at 120 DPI: controls_demo's "pending_threats" page opens the window
# (captioned with the program title) with four unhandled threats as rows and
# its close button, its "threat_item" page the detail window on a file
# threat; each picture is kept and OCR (tesseract, chi_sim, grey, scaled x3
# and x4) must read the words a user sees there.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
demo=$build/tests/controls_demo.exe
[ -e "$demo" ] || { echo "controls_demo is not built ($demo)"; exit 1; }
work=$build/screenshots
mkdir -p "$work"
win_path() { printf 'Z:%s' "${1//\//\\}"; }
title="澄岚工坊－卫犀(Korvanta)"

shoot() { # page suffix; prints the picture's path
  local page=$1 suffix=$2 done_file=$work/$1-done.$$ png ok=0
  rm -f "$done_file"
  "$wine_run" "$demo" "$page" --until "$(win_path "$done_file")" \
    </dev/null >"$work/$page.log" 2>&1 &
  local pid=$!
  # The page takes its title once the window is drawn; then the window's picture.
  "$tools/screenshot" --build "$build" --timeout 90 --min-colours 1 \
    "Korvanta controls - $page" "${page//_/-}-page$suffix" </dev/null >/dev/null || ok=1
  [ $ok = 0 ] && { png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
        "$title" "${page//_/-}$suffix" </dev/null) || ok=1; }
  touch "$done_file"
  wait $pid || true
  rm -f "$done_file"
  [ $ok = 0 ] && echo "$png"
  return $ok
}

. "$(dirname "$0")/ocr_words.sh"

check() { # page suffix words
  local png attempt
  # A picture whose words do not read is taken and read once more (another
  # program's window may have covered it).
  for attempt in 1 2; do
    png=$(shoot "$1" "$2") || { echo "no picture of $1$2"; continue; }
    echo "kept $png ($(identify -format '%wx%h' "$png"))"
    read_words "$png" "$3" && return 0
  done
  echo "$1$2 does not read"
  exit 1
}

pending="未处理的威胁 Worm.Autorun Trojan.Agent.kx 病毒 扫描方式"
detail="注意：发现威胁！ 威胁对象 威胁名称 Trojan.PSW.Game 对象大小 详细信息 patch.exe 扫描方式"
both() { # suffix
  check pending_threats "$1" "$pending"
  check threat_item "$1" "$detail"
}

if half 96; then
  both ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
both "-120dpi"
