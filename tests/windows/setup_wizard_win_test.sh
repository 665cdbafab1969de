#!/usr/bin/env bash
# The set-up wizard from the outside: the schedule file its finish leaves
# (after the store's save) is decoded by kvstore, the program's own reader
# run on the host; and its three steps on the screen at 96 and 120 DPI: its
# page check keeps a picture of each, and OCR (ocr_words.sh) reads words the
# user sees on them; and the schedules page right after the finish, each
# schedule's row read with its state.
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# Step 1 reads a file, not pictures: the 96-DPI half alone runs it (the
# 120-DPI half ran it again in the shared prefix, on its display, beside the
# tests that held it).
if half 96; then
  # 1. Both at-start schedules the first start ticked are on in the file:
  # the first scan and the update at start; the second scan keeps its flag,
  # the daily update stays off.
  KORVANTA_WIZARD_OUT=$(win_path "$work/schedules.dat") "$wine_run" "$tests" --gtest_brief=1 \
    --gtest_filter=SetupWizardTest.FirstStartSuggestsAndFinishingWritesEveryChoice \
    </dev/null >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  "${KORVANTA_HOST_BIN:?}/kvstore" dump schedules "$work/schedules.dat" >"$work/schedules.json"
  python3 - "$work/schedules.json" <<'PY'
import json, sys
items = json.load(open(sys.argv[1], encoding="utf-8"))["Items"]
got = [(i["Name"], i["Task"], i["Frequency"], i["Enabled"]) for i in items]
want = [("启动更新", 1, 3, 1), ("启动扫描一", 0, 3, 1), ("启动扫描二", 0, 3, 1), ("每天更新", 1, 0, 0)]
assert got == want, got
print("kvstore reads the schedules: both at-start tasks on")
PY
fi

# 2. The pictures.

# Each schedule's row on the schedules page reads with its state: OCR of the
# list (the page's top left, rows read as lines), at x3 then x4.
read_rows() { # png name:state...
  local png=$1 big=${1%.png}-rows.png op text= row line missing=
  shift
  if ! command -v tesseract >/dev/null; then echo "OCR skipped: no tesseract"; return 0; fi
  for op in 300 400; do
    convert "$png" -crop "$(crop_part "$png" 0 0 65 30)" +repage -colorspace Gray -resize "$op%" "$big"
    text=$(OMP_THREAD_LIMIT=1 tesseract "$big" - -l chi_sim --psm 6 2>/dev/null | tr -d ' ')
    missing=
    for row in "$@"; do
      line=$(grep -F "${row%%:*}" <<<"$text" | head -1)
      [[ $line == *"${row#*:}"* ]] || missing+=" $row"
    done
    [ -z "$missing" ] && break
  done
  rm -f "$big"
  [ -z "$missing" ] || { echo "OCR does not read$missing on $png:"; echo "$text"; return 1; }
  echo "OCR reads on $(basename "$png"): $*"
}

check() { # suffix
  "$wine_run" "$tests" --gtest_brief=1 --gtest_filter=SetupWizardTest.PageCheckOfTheThreeSteps \
    </dev/null
  local step words shot
  for step in 1:"请配置基本信息 日程计划 自动扫描内存" 2:"请配置实时保护 扫描级别 直接删除" \
              3:"请配置系统扫描 完成 询问用户"; do
    shot=$build/screenshots/windows-setup-wizard-${step%%:*}$1
    convert "$shot.bmp" "$shot.png"
    read_words "$shot.png" "${step#*:}"
  done
  # The schedules page after the wizard's finish: the at-start schedules it
  # switched on read "运行", the daily update it left alone "停止".
  "$wine_run" "$tests" --gtest_brief=1 \
    --gtest_filter=SetupWizardTest.FinishingRefreshesTheSchedulesPageMadeAtTheStart </dev/null
  shot=$build/screenshots/windows-schedules-after-wizard$1
  convert "$shot.bmp" "$shot.png"
  read_rows "$shot.png" 启动更新:运行 启动扫描一:运行 启动扫描二:运行 每天更新:停止
  read_words "$shot.png" "名称 状态 上次执行时间 周期 启动时 智能更新"
}

if half 96; then
  check ""
fi
half 120 || exit "${status:-0}"
export WINEPREFIX
WINEPREFIX=$("$tools/wine-dpi120" "$build")
trap '"$wine_run" --release >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
check "-120dpi"
