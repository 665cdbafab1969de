#!/usr/bin/env bash
# The history page over a store the store tool writes (kvstore sample
# history: kinds 0 and 1, detail lines in both): the page lists the kind-0
# lines only and clears the store, which the tool then reads back empty.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
kvstore=${KORVANTA_HOST_BIN:?}/kvstore
folder=$(mktemp -d "$build/history-page.XXXXXX")
trap 'rm -rf "$folder"' EXIT
"$kvstore" sample history "$folder/" >/dev/null
store=$folder/KorvantaConfig/KorvantaHistories.dat
"$kvstore" dump history "$store" | grep -q '"EntryCount":3,' || { echo "the tool wrote no sample store"; exit 1; }
KORVANTA_HISTORY_TOOL_FOLDER=$folder "$wine_run" "$build/tests/windows_tests.exe" --gtest_brief=1 \
  --gtest_filter='HistoryPageStoreTool.*' --gtest_output="xml:Z:${folder//\//\\}\\result.xml" \
  </dev/null >/dev/null 2>&1 || true
grep -q 'tests="1" failures="0"' "$folder/result.xml" || { cat "$folder/result.xml"; exit 1; }
grep -q 'skipped="0"' "$folder/result.xml" || { echo "the page test was skipped"; exit 1; }
dump=$("$kvstore" dump history "$store")
grep -q '"EntryCount":0,' <<<"$dump" && grep -q '"Entries":\[\]' <<<"$dump" ||
  { echo "the store was not cleared: $dump"; exit 1; }
echo "the page listed the tool's store and cleared it; the tool reads back 0 entries"
