#!/usr/bin/env bash
# The network monitor page on the screen at 96 and 120 DPI: its tests check
# that the texts fit ("频率：", the interval entries, the hint, the toolbar
# captions) and keep pictures of the page with traffic counted and without a
# capture; OCR (ocr_words.sh) reads the words the user sees on them, the
# interval box's label among them (the toolbar's small captions beside their
# icons do not read reliably: the fit check above covers them).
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
  "$wine_run" "$tests" --gtest_brief=1 </dev/null --gtest_filter='NetworkMonitorPage.TextsFitTheirWindows:NetworkMonitorPage.ListsLieInsideThePageAtTheDefaultSize:NetworkMonitorPage.CapturedTrafficIsCountedAfterTheNextTick:NetworkMonitorPage.RawSocketFailureShowsOneBalloon'
  local shot=$build/screenshots/windows-network-monitor$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "网络连接 频率 网络进程 连接数 上传包 字节"
  shot=$build/screenshots/windows-network-monitor-no-capture$1
  convert "$shot.bmp" "$shot.png"
  read_words "$shot.png" "频率"
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check "-120dpi"
