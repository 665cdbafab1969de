#!/usr/bin/env bash
# The animated picture control's demo page plays: screenshots of it taken one
# after another differ (a few are taken until two do; each waits on the
# window, none on a clock).
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
work=$build/screenshots
mkdir -p "$work"
done_file=$work/anigif-demo-done.$$
rm -f "$done_file"
"$wine_run" "$build/tests/controls_demo.exe" anigif --until "Z:${done_file//\//\\}" \
  >"$work/anigif-demo.log" 2>&1 &
pid=$!
trap 'touch "$done_file"; wait $pid || true; rm -f "$done_file"' EXIT
first=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
        "Korvanta controls - anigif" anigif-play-0)
for i in 1 2 3 4 5 6; do
  next=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 \
         "Korvanta controls - anigif" "anigif-play-$i")
  differ=$(compare -metric AE "$first" "$next" null: 2>&1 || true)
  echo "shot $i: $differ pixels differ"
  if [ "${differ%% *}" != 0 ]; then echo "the logo plays"; exit 0; fi
done
echo "the page did not change between screenshots"
exit 1
