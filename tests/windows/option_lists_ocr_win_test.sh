#!/usr/bin/env bash
# The trusted files page and the user threat list page on the screen at 96
# and 120 DPI: their page checks keep pictures, and OCR (tesseract, chi_sim)
# reads words the user sees on them.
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
    --gtest_filter='PageCheck.ExcludeFilesPage:PageCheck.UserThreatsPage' </dev/null
  local shot=$build/screenshots/windows-trusted-files$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "信任文件列表 不会扫描 文件/目录 信任文件 Korvanta"
  shot=$build/screenshots/windows-user-threats$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "未知威胁 数据库更新 可疑威胁 感染文件 MD5"
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check "-120dpi"
