#!/usr/bin/env bash
# The protection page on the screen at 96 and 120 DPI: its picture test keeps
# a picture, and OCR (tesseract, chi_sim) reads the description and the
# header, the summary frame and the rows the user sees; after a resize the
# page reads the same, and the recommendations panel with nothing to show
# reads "暂无推荐" under its caption.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
source "$here/ocr_words.sh"

# The tree's name column is read on its own too: beside the icons and the
# times of the other columns (which change from run to run) a name such as
# the engine's row once read as noise.
ocr_crops() { # png
  case $1 in
    *shield-page.png | *shield-page-120dpi.png | *shield-page-resized.png | *shield-page-resized-120dpi.png)
      crop_part "$1" 0 20 30 45 ;;
  esac
}

check() { # suffix
  "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
    --gtest_filter='ShieldPageTest.Picture:ShieldPageTest.AfterAResizeThePageIsDrawnAsANewOne:ShieldPageTest.WithoutRecommendationsThePanelSaysSo' \
    </dev/null >/dev/null
  local shots=$build/screenshots
  for name in shield-page shield-page-description shield-page-resized shield-page-no-recommendations; do
    convert "$shots/windows-$name$1.bmp" "$shots/windows-$name$1.png"
  done
  read_words "$shots/windows-shield-page$1.png" "实时保护 摘要 已监控威胁 单击更新 扫描引擎"
  read_words "$shots/windows-shield-page-description$1.png" "保护功能是保护您计算机远离安全威胁的一整套保护措施"
  read_words "$shots/windows-shield-page-resized$1.png" "实时保护 摘要 已监控威胁 扫描引擎"
  read_words "$shots/windows-shield-page-no-recommendations$1.png" "产品推荐 暂无推荐"
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check "-120dpi"
