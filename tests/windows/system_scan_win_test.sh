#!/usr/bin/env bash
# The system-scan page on the display, at 96 and at 120 DPI: controls_demo
# shows its "system_scan" page with the target tree (KORVANTA_DEMO_TAB=1) or
# the quick-scan list (2) in front; each is kept as a screenshot and OCR
# (tesseract, chi_sim, grey, scaled x3 and x4) must read the tab captions,
# the tree's node texts, the entry names, the header and the toolbar
# captions the user sees there. No row of the toolbar strip (the picture's
# bottom eighth) is left black: with a divider the toolbar once left its
# last rows unpainted, over the icons at 120 DPI. And the page's custom
# target tree as a test of the page leaves it (ticks given by a real click
# and Space), read the same way; at 120 DPI the page's double-click test
# runs once more.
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
  [1]="系统目录 快捷方式 内存区 注册表 系统区 详细设置 仅显示报告"
  [2]="系统目录 快捷方式 所有硬盘 所有光盘 我的文档 内存进程 系统区"
)

shoot() { # tab suffix; prints the picture's path
  local tab=$1 suffix=$2 done_file=$work/system-scan-done.$$ png ok=0
  rm -f "$done_file"
  KORVANTA_DEMO_TAB=$tab "$wine_run" "$demo" system_scan --until "$(win_path "$done_file")" \
    </dev/null >"$work/system-scan.log" 2>&1 &
  local pid=$!
  png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
        "Korvanta controls - system_scan" "system-scan-tab$tab$suffix" </dev/null) || ok=1
  touch "$done_file"
  wait $pid || true
  rm -f "$done_file"
  [ $ok = 0 ] && echo "$png"
  return $ok
}

. "$(dirname "$0")/ocr_words.sh"
# The left part (tabs and tree or list) and the bottom strip (progress line
# and toolbar) are read on their own too.
ocr_crops() { # png
  crop_part "$1" 0 0 36 100
  crop_part "$1" 0 86 100 14
}

# The rows of the picture's bottom eighth that are nearly black, or nothing.
dark_rows() { # png
  local w h
  w=$(identify -format %w "$1")
  h=$(identify -format %h "$1")
  convert "$1" -crop "${w}x$((h / 8))+0+$((h - h / 8))" +repage -colorspace Gray \
    -scale "1x$((h / 8))!" -depth 8 txt:- |
    awk -F'[ ,:()]+' -v top=$((h - h / 8)) 'NR > 1 && $3 + 0 < 40 { printf "%d ", top + $2 }'
}

check_pages() { # suffix
  local tab png attempt ok dark
  for tab in 1 2; do
    ok=1
    # A page whose words do not read is shown and read once more (another
    # program's window may have covered it).
    for attempt in 1 2; do
      png=$(shoot "$tab" "$1") || { echo "no picture of tab $tab$1"; continue; }
      echo "kept $png ($(identify -format '%wx%h' "$png"))"
      if read_words "$png" "${words[$tab]}"; then ok=0; break; fi
    done
    [ $ok = 0 ] || { echo "tab $tab$1 does not read"; exit 1; }
    dark=$(dark_rows "$png")
    [ -z "$dark" ] || { echo "rows $dark of $png are black (the toolbar is not painted whole)"; exit 1; }
  done
}

# The custom target tree after a quick link's tick, a real click and Space
# (SystemScanPageTest keeps the picture): its title and the nodes in view
# (the Windows folder, brought into view, and those around it) read whole.
check_custom_tree() { # suffix
  local png=$work/windows-system-scan-custom-targets$1.png
  "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
    --gtest_filter=SystemScanPageTest.TheCustomTreeKeepsNoQuickLinkTickAndSpaceActsAsAClick </dev/null
  convert "${png%.png}.bmp" "$png"
  read_words "$png" "扫描:自定义目标 系统目录 快捷方式 ProgramData windows system32 欢迎使用"
}

if half 96; then
  check_pages ""
  check_custom_tree ""
  # The start-up memory scan loads the whole main window and runs the real
  # start-up schedules: in a program of its own, so nothing of it reaches
  # the page tests that follow it in the test program's own run.
  KORVANTA_PROGRAM_TESTS=1 "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
    --gtest_filter=SystemScanRunTest.TheStartUpMemoryScanRunsUnderTheMemorysName </dev/null
fi
half 120 || exit "${status:-0}"
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
check_pages "-120dpi"
check_custom_tree "-120dpi"
# The double clicks and the space key on the target tree at this size too
# (the test program's own run gives them at 96 DPI).
"$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
  --gtest_filter=SystemScanPageTest.ADoubleClickOpensForGoodAndSpaceTicksTheFolderClickedThen </dev/null
