#!/usr/bin/env bash
# The scan settings and scan level pages at 96 DPI in the shared prefix and at
# 120 DPI in a prefix of its own: their texts measured against their windows
# (ScanPagesPicture.*), and the kept pictures read back by OCR
# (ocr_words.sh); a page whose words are not read is shown
# and read once more on a fresh picture. The PNG files are kept beside the
# BMP files for the developer to look at.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
tests=$build/tests/windows_tests.exe
shots=$build/screenshots
# Words OCR must read on each page.
declare -A words=(
  [scan-settings]="扫描目标 压缩文件 启发式行为识别 清除失败 询问用户 直接清除威胁 数据流"
  [scan-strategy]="扫描级别 自定义级别 识别文件真实格式 闪电扫描 标准扫描"
)

run_pages() { # suffix
  local xml=$shots/scan-pages$1.xml
  rm -f "$xml"
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter='ScanPagesPicture.*' \
    --gtest_output="xml:Z:${xml//\//\\}" </dev/null >/dev/null 2>&1 || true
  grep -q 'tests="2" failures="0"' "$xml" || { cat "$xml"; return 1; }
}

. "$(dirname "$0")/ocr_words.sh"

check_density() { # suffix
  local suffix=$1 page png missing attempt
  mkdir -p "$shots"
  run_pages "$suffix"
  for page in scan-settings scan-strategy; do
    for attempt in 1 2; do
      png=$shots/windows-$page$suffix.png
      convert "$shots/windows-$page$suffix.bmp" "$png"
      if read_words "$png" "${words[$page]}" >"$shots/ocr.log"; then missing=; break; fi
      missing=1
      [ $attempt = 1 ] && { echo "OCR missed words on $png; a fresh picture"; run_pages "$suffix"; }
    done
    [ -z "$missing" ] || { cat "$shots/ocr.log"; exit 1; }
    echo "kept $png ($(identify -format '%wx%h' "$png")); read: ${words[$page]}"
  done
}

if half 96; then
  command -v tesseract >/dev/null || { echo "tesseract is missing (tools/setup)"; exit 1; }
  check_density ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
check_density "-120dpi"
