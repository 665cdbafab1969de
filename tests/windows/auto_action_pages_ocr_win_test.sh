#!/usr/bin/env bash
# The two automatic-action pages on the screen at 96 and 120 DPI: their page
# checks keep pictures, and OCR (tesseract, chi_sim) reads words the user
# sees on them. The toolbar captions are left to the page check: OCR reads
# them beside their pictures no better than noise; so is the hint's dense
# "篡" at 9 points, which reads as several other characters.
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

# The file list's action column stands far right of the files: read on its own.
ocr_crops() { # png
  case $1 in
    *file-system-auto-actions*) crop_part "$1" 70 0 40 100 ;;
  esac
}

check() { # suffix
  "$wine_run" "$tests" --gtest_brief=1 \
    --gtest_filter='PageCheck.SystemChangeAutoActionPage:PageCheck.FileSystemAutoActionPage' </dev/null
  local shot=$build/screenshots/windows-system-change-auto-actions$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "一些威胁会对您的系统进行 实时监控 名称 操作 忽略 自动禁止 仅提示用户 ctfmon"
  shot=$build/screenshots/windows-file-system-auto-actions$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "自动操作文件列表 被检测为威胁的文件会自动被操作 文件 操作 直接删除"
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check "-120dpi"
