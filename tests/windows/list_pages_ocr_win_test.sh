#!/usr/bin/env bash
# The shortcuts page, the schedules page and the target picker on the
# screen at 96 and 120 DPI: their page checks keep pictures, and OCR
# (tesseract, chi_sim) reads words the user sees on each, the weekday names
# of the locale among them.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
filter='PageCheck.ShortcutsPage:PageCheck.SchedulePage:PageCheck.TargetPicker'

. "$(dirname "$0")/ocr_words.sh"

check() { # suffix
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter="$filter" </dev/null
  local shots=$build/screenshots
  for name in shortcuts schedules schedules-update target-picker; do
    convert "$shots/windows-$name$1.bmp" "$shots/windows-$name$1.png"
  done
  read_words "$shots/windows-shortcuts$1.png" "扫描目标描述 我的文档 名称"
  read_words "$shots/windows-schedules$1.png" "周期/时间 星期一 任务 仅显示报告"
  read_words "$shots/windows-schedules-update$1.png" "后台更新 智能更新"
  read_words "$shots/windows-target-picker$1.png" "请选择扫描目标 Program"
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check "-120dpi"
