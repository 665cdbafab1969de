#!/usr/bin/env bash
# The real program's windows (MainWindowProgram.*) at 96 DPI in the shared
# prefix and at 120 DPI in a prefix of its own; the pictures each run keeps
# (build/<kind>/screenshots/windows-main_*.bmp) are turned into PNG files and
# read back with tesseract (chi_sim): the banner's and the buttons' texts and
# the start-up window's text must be there whole.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe

rm -f "$build"/screenshots/windows-main_*
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='MainWindowProgram.*'

export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --stop >/dev/null 2>&1 || true' EXIT
"$wine_run" "$tests" --gtest_brief=1 --gtest_filter='MainWindowProgram.*'

# Reads a picture scaled x3; retried once on a sharper scale.
read_text() {
  local png=$1 out
  out=$(convert "$png" -scale 300% -colorspace Gray - | tesseract stdin stdout -l chi_sim --psm 6 2>/dev/null | tr -d ' ')
  if [[ -z $out ]]; then
    out=$(convert "$png" -scale 400% -colorspace Gray - | tesseract stdin stdout -l chi_sim --psm 6 2>/dev/null | tr -d ' ')
  fi
  printf '%s' "$out"
}

status=0
for bmp in "$build"/screenshots/windows-main_*.bmp; do
  png=${bmp%.bmp}.png
  convert "$bmp" "$png"
  echo "kept $png ($(identify -format '%wx%h, %k colours' "$png"))"
  text=$(read_text "$png")
  case $png in
    *main_status*) wanted=("正在初始化") ;;
    *) wanted=("澄岚工坊" "卫犀" "设置" "支持") ;;
  esac
  for w in "${wanted[@]}"; do
    if [[ $text != *"$w"* ]]; then
      echo "FAIL: \"$w\" not read in $png; read: $text"
      status=1
    fi
  done
done
exit $status
