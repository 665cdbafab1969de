#!/usr/bin/env bash
# The shortcuts and schedules pages over stores the store tool writes
# (kvstore sample shortcuts / schedules): the pages delete, add and save
# through their commands, and the tool reads the files back.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
kvstore=${KORVANTA_HOST_BIN:?}/kvstore
folder=$(mktemp -d "$build/list-pages.XXXXXX")
trap 'rm -rf "$folder"' EXIT
"$kvstore" sample shortcuts "$folder/shortcuts/" >/dev/null
"$kvstore" sample schedules "$folder/schedules/" >/dev/null
KORVANTA_SHORTCUTS_FOLDER=$folder/shortcuts KORVANTA_SCHEDULES_FOLDER=$folder/schedules \
  "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
  --gtest_filter='ListPagesStoreTool.*' --gtest_output="xml:Z:${folder//\//\\}\\result.xml" \
  </dev/null >/dev/null 2>&1 || true
grep -q 'tests="1" failures="0"' "$folder/result.xml" || { cat "$folder/result.xml"; exit 1; }
grep -q 'skipped="0"' "$folder/result.xml" || { echo "the page test was skipped"; exit 1; }
shortcuts=$("$kvstore" dump shortcuts "$folder/shortcuts/KorvantaConfig/KorvantaShortcuts.dat")
schedules=$("$kvstore" dump schedules "$folder/schedules/KorvantaConfig/KorvantaSchedules.dat")
python3 - "$shortcuts" "$schedules" <<'PY'
import json, sys
shortcuts = json.loads(sys.argv[1])["Items"]
schedules = json.loads(sys.argv[2])["Items"]
names = [s["Name"] for s in shortcuts]
want = ["所有硬盘", "所有光盘", "可移动媒体", "我的文档", "系统区", "注册表", "注册表二"]
assert names == want, names
last = shortcuts[-1]
assert last["ShortcutType"] == 6 and last["Icon"] == 6 and last["Targets"] == "", last
got = [(s["Name"], s["Enabled"], s["Frequency"], s["Day"]) for s in schedules]
assert got[2][1] == 0, got
assert got[3] == ("每周一扫描", 0, 1, "1"), got
assert schedules[3]["Targets"] == "/Memory", schedules[3]
print("the tool reads back the pages' deletions, additions and saves")
PY
