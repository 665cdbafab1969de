#!/usr/bin/env bash
# The real program's windows at 96 DPI in the shared prefix and at 120 DPI in
# a prefix of its own: MainWindowProgram.* checks their structure from
# inside Wine (only this script runs them) and keeps pictures of the start-up
# window and the main window taken from the X display
# (build/<kind>/screenshots/main_*[-120dpi].png); they are read back with
# tesseract (chi_sim): the start-up window's title and text, the banner's
# title and description and the buttons' "设置" and "支持" must be there whole
# (a picture missing a word is taken again from a fresh start of the program);
# the main window's picture with the first start's wizard in front of it must
# show the wizard's words.
# MainWindowPane.* keeps pictures of the task pane ("高级" open, the details
# group; again once a link of it was clicked and the pointer left; once more
# during an update) and of the tray menu (build/<kind>/screenshots/windows-main_*.bmp);
# their group, item and menu texts are read back the same way.
# ProtectionProgram.* saves test threats where users save files while the
# program runs, ReportThreatProgram.* generates the threat report and
# clicks and types into it, and FullScanProgram.* scans 所有硬盘 by clicks
# and finds the test threats saved in Documents and on the Desktop (all at
# 96 DPI only).
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/tools
tests=$build/tests/windows_tests.exe

# The caption's version: FILEVERSION's first, second (two digits) and fourth numbers.
IFS=, read -r major minor _ revision < <(sed -n 's/^FILEVERSION //p' "$root/resources/korvanta.rc")
version=$(printf '%d.%02d.0.%d' "$major" "$minor" "$revision")
title="澄岚工坊－卫犀(Korvanta)"

folder=
program=
cleanup() {
  if [[ -n $program ]]; then kill "$program" 2>/dev/null || true; fi
  if [[ -n $folder ]]; then rm -rf "$folder"; fi
}
trap cleanup EXIT

# What tesseract reads in the picture: the whole picture, and its top eighth's
# left and right thirds on their own (the banner's title and the buttons),
# each enlarged four and five times. The six reads run side by side (one
# thread each) and are put together in this order.
read_text() {
  local png=$1 w h op tmp n=0
  w=$(identify -format %w "$png")
  h=$(identify -format %h "$png")
  tmp=$(mktemp -d)
  for op in 400% 500%; do
    convert "$png" -resize "$op" -colorspace Gray -normalize - |
      tesseract stdin stdout -l chi_sim --psm 6 2>/dev/null | tr -d ' \n' >"$tmp/$n.1" &
    convert "$png" -crop "$((w / 3))x$((h / 8))+0+0" +repage -resize "$op" -colorspace Gray \
      -normalize - | tesseract stdin stdout -l chi_sim --psm 6 2>/dev/null |
      tr -d ' \n' >"$tmp/$n.2" &
    convert "$png" -crop "$((w / 3))x$((h / 8))+$((w * 7 / 12))+0" +repage -resize "$op" \
      -colorspace Gray -normalize - | tesseract stdin stdout -l chi_sim --psm 11 2>/dev/null |
      tr -d ' \n' >"$tmp/$n.3" &
    n=$((n + 1))
  done
  wait
  for ((op = 0; op < n; op++)); do
    cat "$tmp/$op.1" "$tmp/$op.2" "$tmp/$op.3"
    printf '|'
  done
  rm -rf "$tmp"
}

# The words not in the text, or nothing. A word may name the reads OCR is
# known to give for it, split by "|" ("打开卫犀|打开卫层"): any of them counts.
missing_words() { # text words...
  local text=$1 w alt found
  local -a alts
  shift
  for w in "$@"; do
    found=
    IFS='|' read -ra alts <<<"$w"
    for alt in "${alts[@]}"; do [[ $text == *"$alt"* ]] && found=1; done
    [[ -n $found ]] || printf '%s ' "$w"
  done
}

# Takes the picture of the titled window until every wanted word is read
# (a window is shown before it has painted); fails after five tries.
picture() { # title name words...
  local t=$1 name=$2 png text try missing
  shift 2
  for try in 1 2 3 4 5; do
    png=$("$tools/screenshot" --build "$build" --timeout 120 --min-colours 20 "$t" "$name") || return 1
    text=$(read_text "$png")
    missing=$(missing_words "$text" "$@")
    [[ -z $missing ]] && break
  done
  report "$png" "$missing" "$text" "$@"
}

report() { # png missing text words...
  local png=$1 missing=$2 text=$3
  shift 3
  if [[ -z $missing ]]; then
    echo "kept $png ($(identify -format '%wx%h' "$png")): $*"
    return 0
  fi
  echo "FAIL: $missing not read in $png; read: $text"
  return 1
}

# Reads a kept picture (BMP) until the words are there: the picture as kept,
# then once more from a fresh run of the test that keeps it. Enlarged three,
# four and five times (the pane's small "46%" reads at one size or another).
kept_picture() { # bmp test words...
  local bmp=$1 test=$2 png=${1%.bmp}.png text= try missing=$*
  shift 2
  for try in 1 2; do
    if [[ $try -eq 2 ]]; then
      "$wine_run" "$tests" --gtest_brief=1 --gtest_filter="$test" >/dev/null 2>&1 || true
    fi
    [[ -f $bmp ]] || continue
    convert "$bmp" "$png"
    # The three scales read side by side, put together in this order.
    text=$(tmp=$(mktemp -d)
      for op in 300 400 500; do
        convert "$png" -resize "$op%" -colorspace Gray -normalize - |
          tesseract stdin stdout -l chi_sim --psm 6 2>/dev/null | tr -d ' \n' >"$tmp/$op" &
      done
      wait
      for op in 300 400 500; do cat "$tmp/$op"; printf '|'; done
      rm -rf "$tmp")
    missing=$(missing_words "$text" "$@")
    [[ -z $missing ]] && break
  done
  report "$png" "$missing" "$text" "$@"
}

# Reads a picture the program test kept (PNG) until the words are there;
# when it is missing or lacks a word, starts the program once more and takes
# the picture from the display.
program_picture() { # title name words...
  local t=$1 name=$2 png=$build/screenshots/$2.png text missing
  shift 2
  if [[ -f $png ]]; then
    text=$(read_text "$png")
    missing=$(missing_words "$text" "$@")
    if [[ -z $missing ]]; then
      report "$png" "" "$text" "$@"
      return 0
    fi
  fi
  if [[ -z $program ]]; then
    folder=$(mktemp -d "$build/kvmain.XXXXXX")
    cp "$build"/bin/* "$folder"/
    "$wine_run" "$folder/Korvanta.exe" >/dev/null 2>&1 &
    program=$!
  fi
  picture "$t" "$name" "$@"
}

# Reads a picture a program test kept from the display (PNG) once: the
# moment it shows (the first start's wizard over the main window) does not
# come again without a fresh first start.
screen_picture() { # png words...
  local png=$1 text
  shift
  [[ -f $png ]] || { echo "FAIL: no picture $png"; return 1; }
  text=$(read_text "$png")
  report "$png" "$(missing_words "$text" "$@")" "$text" "$@"
}

run_at() { # suffix gtest-filter
  local suffix=$1 filter=$2 status=0 shots=$build/screenshots
  rm -f "$shots/windows-main_pane$suffix.bmp" "$shots/windows-main_pane_visited$suffix.bmp" \
    "$shots/windows-main_pane_update$suffix.bmp" "$shots/windows-main_tray_menu$suffix.bmp" \
    "$shots/windows-main_age_question$suffix.bmp" \
    "$shots/main_status$suffix.png" "$shots/main_window$suffix.png" "$shots/main_window_wizard$suffix.png"
  KORVANTA_PROGRAM_TESTS=1 "$wine_run" "$tests" --gtest_brief=1 --gtest_filter="$filter" || status=1
  kept_picture "$shots/windows-main_pane$suffix.bmp" 'MainWindowPane.GroupClicksKeepOneGroupOpenAndF2Rebuilds' \
    "保护" "扫描" "高级" "智能更新" "历史记录" "网络监控" "威胁" || status=1
  kept_picture "$shots/windows-main_pane_visited$suffix.bmp" 'MainWindowPane.GroupClicksKeepOneGroupOpenAndF2Rebuilds' \
    "高级" "智能更新" "使用支持" "可疑分析" "上报威胁" "隔离中心|隔高中心" "历史记录" "任务计划" "网络监控" || status=1
  kept_picture "$shots/windows-main_tray_menu$suffix.bmp" 'MainWindowPane.TrayIconTipMenuAndRestore' \
    "启动实时保护" "打开卫犀|打开卫层" "智能更新" "退出" || status=1
  kept_picture "$shots/windows-main_pane_update$suffix.bmp" 'MainWindowPane.UpdateProgressReloadFinishAndClose' \
    "智能更新" "更新进度" "46" || status=1
  kept_picture "$shots/windows-main_age_question$suffix.bmp" 'MainWindowPane.DatabaseAgeQuestionClosesUnansweredAsNo' \
    "数据库过时" "是否马上升级" || status=1
  # The main window with the first start's wizard in front of it: the wizard's words.
  screen_picture "$shots/main_window_wizard$suffix.png" "日程计划" "强烈推荐" "快捷方式" || status=1
  program_picture "$title" "main_status$suffix" "卫犀" "正在" || status=1
  # (tesseract does not read "岚" reliably at this size: the title is checked
  # by its other characters, and by eye.)
  program_picture "$title $version" "main_window$suffix" "澄" "工坊" "卫犀" "设置" "支持" || status=1
  if [[ -n $program ]]; then
    "$wine_run" taskkill /im Korvanta.exe >/dev/null 2>&1 || true
    local waited=0
    while kill -0 "$program" 2>/dev/null && [[ $waited -lt 600 ]]; do
      wait -n "$program" 2>/dev/null || true
      waited=$((waited + 1))
    done
    program=
  fi
  if [[ -n $folder ]]; then rm -rf "$folder"; fi
  folder=
  return $status
}

status=0
# The hot keys, the tray, the update window and a start-up scan of the
# program's own files at 96 DPI; the start, the
# layout and the pictures at both sizes.
if half 96; then
  run_at "" 'MainWindowProgram.*:MainWindowPane.*:OwnFilesProgram.*:ProtectionProgram.*:ReportThreatProgram.*:FullScanProgram.*' || status=1
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap 'cleanup; "$wine_run" --release >/dev/null 2>&1 || true' EXIT
run_at "-120dpi" 'MainWindowProgram.StartsShowsItsPagesAndEndsCleanly:MainWindowProgram.AChosenFolder*:MainWindowPane.*' || status=1
exit $status
