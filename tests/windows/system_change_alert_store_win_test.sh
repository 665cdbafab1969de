#!/usr/bin/env bash
# The system-change alert's remembered decision read back by the store tool:
# the windows tests' decision test keeps its store file, and
# "kvstore dump sc-auto" finds the trusted change stored as "ignore" (1) and
# the change trusted without remembering absent.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
kvstore=${KORVANTA_HOST_BIN:?}/kvstore
folder=$(mktemp -d "$build/alert-store.XXXXXX")
trap 'rm -rf "$folder"' EXIT
KORVANTA_ALERT_KEEP=$folder/sc-auto.dat \
  "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
  --gtest_filter='SystemChangeAlertTest.DecisionsActOnTheRowTheAlertShows' \
  --gtest_output="xml:Z:${folder//\//\\}\\result.xml" </dev/null >/dev/null 2>&1 || true
grep -q 'tests="1" failures="0"' "$folder/result.xml" || { cat "$folder/result.xml"; exit 1; }
dump=$("$kvstore" dump sc-auto "$folder/sc-auto.dat")
python3 - "$dump" <<'PY'
import json, sys
items = json.loads(sys.argv[1])["Items"]
got = [(i["ChangeKind"], i["ObjectIndex"], i["Key"], i["Action"]) for i in items]
assert got == [(0, 1, "korvanta_u", 1)], got
print("the store tool reads the alert's remembered decision")
PY
