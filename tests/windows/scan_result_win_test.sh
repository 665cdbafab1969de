#!/usr/bin/env bash
# The scan-result control's three pages on the display, at 96 and at 120 DPI:
# controls_demo shows its "scan_result" page with the threat, event or
# statistics page in front (KORVANTA_DEMO_TAB), fed by the page's sample
# findings through the control's intake; each is kept as a screenshot
# and OCR (tesseract, chi_sim, grey, scaled x3 and x4) must read the tabs,
# toolbar captions, column titles and row texts the user sees there.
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
declare -A words=(
  [1]="统计 报告 清除 性质 扫描方式 系统扫描 setup"
  [2]="时间 事件 开始扫描 发现威胁 扫描完成"
  [3]="对象 全部 系统内存 自动启动 所有硬盘 所有可移动介质"
)

shoot() { # tab suffix; prints the picture's path
  local tab=$1 suffix=$2 done_file=$work/scan-result-done.$$ png ok=0 display
  rm -f "$done_file"
  # The pointer goes to the screen's far corner first: left where an earlier
  # test put it, it could rest on a toolbar button of the new window, whose
  # tip then covered the column titles in a picture taken on a busy machine.
  local state="${WINEPREFIX:-$build/wineprefix}.state"
  if [ -s "$state/xvfb" ] && read -r display _ <"$state/xvfb"; then
    DISPLAY=$display xdotool mousemove 1279 1023 >/dev/null 2>&1 || true
  fi
  KORVANTA_DEMO_TAB=$tab "$wine_run" "$demo" scan_result --until "$(win_path "$done_file")" \
    </dev/null >"$work/scan-result.log" 2>&1 &
  local pid=$!
  png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
        "Korvanta controls - scan_result" "scan-result-tab$tab$suffix" </dev/null) || ok=1
  touch "$done_file"
  wait $pid || true
  rm -f "$done_file"
  [ $ok = 0 ] && echo "$png"
  return $ok
}

. "$(dirname "$0")/ocr_words.sh"

check_pages() { # suffix
  local tab png attempt ok
  for tab in 1 2 3; do
    ok=1
    # A page whose words do not read is shown and read once more (another
    # program's window may have covered it).
    for attempt in 1 2; do
      png=$(shoot "$tab" "$1") || { echo "no picture of page $tab$1"; continue; }
      echo "kept $png ($(identify -format '%wx%h' "$png"))"
      if read_words "$png" "${words[$tab]}"; then ok=0; break; fi
    done
    [ $ok = 0 ] || { echo "page $tab$1 does not read"; exit 1; }
  done
}

if half 96; then
  check_pages ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
check_pages "-120dpi"
