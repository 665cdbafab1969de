#!/usr/bin/env bash
# The two automatic-action pages over stores the store tool writes (kvstore
# sample fs-auto / sc-auto): the pages change, add and remove entries through
# their commands, and the tool reads the files back.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
kvstore=${KORVANTA_HOST_BIN:?}/kvstore
folder=$(mktemp -d "$build/auto-actions.XXXXXX")
trap 'rm -rf "$folder"' EXIT
"$kvstore" sample fs-auto "$folder/" >/dev/null
"$kvstore" sample sc-auto "$folder/" >/dev/null
KORVANTA_AUTO_ACTIONS_FOLDER=$folder \
  "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
  --gtest_filter='AutoActionPagesStoreTool.*' --gtest_output="xml:Z:${folder//\//\\}\\result.xml" \
  </dev/null >/dev/null 2>&1 || true
grep -q 'tests="1" failures="0"' "$folder/result.xml" || { cat "$folder/result.xml"; exit 1; }
grep -q 'skipped="0"' "$folder/result.xml" || { echo "the page test was skipped"; exit 1; }
files=$("$kvstore" dump fs-auto "$folder/KorvantaConfig/KorvantaAutoActionList.dat")
changes=$("$kvstore" dump sc-auto "$folder/KorvantaConfig/KorvantaSystemChangeAutoActionList.dat")
python3 - "$files" "$changes" <<'PY'
import json, sys
files = [(i["Pattern"], i["Action"]) for i in json.loads(sys.argv[1])["Items"]]
want = [("c:\\下载\\病毒.EXE", 4), ("C:\\tmp\\a.scr", 1), ("C:\\tmp\\*.scr", 3), ("C:\\tmp\\b.scr", 3)]
assert files == want, files
changes = [(i["ChangeKind"], i["ObjectIndex"], i["Key"], i["Action"])
           for i in json.loads(sys.argv[2])["Items"]]
assert changes == [(0, 5, "启动项", 1)], changes
print("the tool reads back the pages' changes, additions and removals")
PY
