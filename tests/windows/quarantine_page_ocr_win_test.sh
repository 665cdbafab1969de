#!/usr/bin/env bash
# The quarantine page and its item dialog on the screen at 96 and 120 DPI:
# their page checks keep pictures, and OCR (tesseract, chi_sim) reads words
# the user sees on them.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
tests=$build/tests/windows_tests.exe
source "$here/ocr_words.sh"

check() { # suffix
  "$wine_run" "$tests" --gtest_brief=1 \
    --gtest_filter='PageCheck.QuarantinePage:PageCheck.QuarantineItemDialog' </dev/null
  local shot=$build/screenshots/windows-quarantine$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "隔离中心 威胁 扫描方式 隔离文件"
  shot=$build/screenshots/windows-quarantine-item$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "隔离中心 当前隔离项目如下 威胁名称 原文件 扫描方式 共2个"
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check "-120dpi"
