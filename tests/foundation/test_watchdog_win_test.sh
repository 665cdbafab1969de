#!/usr/bin/env bash
# A hung test's watchdog ends the test program and every program it started:
# a started program that holds the test program's output no longer keeps its
# reader (ctest) waiting. The hung test and the program it starts are
# disabled tests of the foundation program, run only here.
set -uo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The reader stops waiting after 120 s: a sign the output was still held.
KORVANTA_TEST_LIMIT=3 "$wine_run" "$build/tests/foundation_tests.exe" --gtest_also_run_disabled_tests \
  --gtest_filter=TestWatchdog.DISABLED_HangsAfterStartingAProgramThatHoldsItsOutput 2>&1 |
  timeout 120 cat >"$log"
codes=("${PIPESTATUS[@]}")
status=0
started=$(sed -n 's/^started program \([0-9]*\).*/\1/p' "$log" | head -1)
if [ "${codes[1]}" = 124 ]; then
  echo "FAIL: the output stayed open after the watchdog ended the test program"
  [ -n "$started" ] && "$wine_run" taskkill /f /pid "$started" >/dev/null 2>&1
  status=1
fi
[ -n "$started" ] || { echo "FAIL: the hung test started no program"; status=1; }
[ "${codes[0]}" = 3 ] || { echo "FAIL: the test program ended with ${codes[0]}, not the watchdog's 3"; status=1; }
grep -q "ending the processes this program started" "$log" ||
  { echo "FAIL: the watchdog did not say it ended the started programs"; status=1; }
[ $status = 0 ] || cat "$log"
[ $status = 0 ] && echo "the watchdog ended the hung test program and the program it started"
exit $status
