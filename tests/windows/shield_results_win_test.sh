#!/usr/bin/env bash
# The real-time results window on the display, at 96 and at 120 DPI:
# controls_demo's "shield_results" page opens the window (a window of its
# own, captioned with the program title) filled with two threats, clean files
# and log lines; its picture is kept and OCR (tesseract, chi_sim, grey,
# scaled x3 and x4) must read the banner's description and the threat rows.
# And the window made larger by a test of its own, read the same way.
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
words="实时保护监控到的威胁 Trojan.Agent.kx Worm.Autorun 实时保护"

shoot() { # suffix; prints the picture's path
  local suffix=$1 done_file=$work/shield-results-done.$$ png ok=0
  rm -f "$done_file"
  "$wine_run" "$demo" shield_results --until "$(win_path "$done_file")" \
    </dev/null >"$work/shield-results.log" 2>&1 &
  local pid=$!
  png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
        "$title" "shield-results$suffix" </dev/null) || ok=1
  touch "$done_file"
  wait $pid || true
  rm -f "$done_file"
  [ $ok = 0 ] && echo "$png"
  return $ok
}

. "$(dirname "$0")/ocr_words.sh"

check() { # suffix
  local png attempt
  # A picture whose words do not read is taken and read once more (another
  # program's window may have covered it).
  for attempt in 1 2; do
    png=$(shoot "$1") || { echo "no picture of the results window$1"; continue; }
    echo "kept $png ($(identify -format '%wx%h' "$png"))"
    read_words "$png" "$words" && return 0
  done
  echo "the results window$1 does not read"
  exit 1
}

# The window made larger (ShieldResults keeps the picture): the banner and the
# tabs read whole.
check_resized() { # suffix
  local png=$work/windows-shield-results-resized$1.png
  "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
    --gtest_filter=ShieldResults.AfterAResizeTheBannerIsDrawnForTheNewWidth </dev/null
  convert "${png%.png}.bmp" "$png"
  read_words "$png" "实时保护监控到的威胁 威胁 事件 统计 文件 扫描方式 路径"
}

if half 96; then
  check ""
  check_resized ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
check "-120dpi"
check_resized "-120dpi"
