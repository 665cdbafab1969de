#!/usr/bin/env bash
# The threat report page on the screen at 96 and 120 DPI: its page check
# keeps a picture, OCR (tesseract, chi_sim) reads words the user sees, and a
# database hit's row is drawn white on blue.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tests=$build/tests/windows_tests.exe
# shellcheck source=ocr_words.sh
source "$here/ocr_words.sh"

check() { # suffix
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter=PageCheck.ReportThreatPage </dev/null
  local png=$build/screenshots/windows-report-threat$1.png
  convert "$build/screenshots/windows-report-threat$1.bmp" "$png"
  read_words "$png" "上报威胁 标题 附件 大小 类型 安装什么软件"
  # The highlighted row: pure blue behind white text somewhere in the picture.
  local blue
  blue=$(convert "$png" -fill black +opaque "rgb(0,0,250)" -format "%[fx:mean>0?1:0]" info:)
  [ "$blue" = 1 ] || { echo "no white-on-blue row in $png"; return 1; }
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check "-120dpi"
