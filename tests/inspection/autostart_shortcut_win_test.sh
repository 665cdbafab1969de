#!/usr/bin/env bash
# The Startup shortcuts that cSystemAutoStartup writes, read back with lnkinfo
# (liblnk-utils): target and arguments as the command line gave them.
set -euo pipefail
build=${KORVANTA_BUILD:?}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
KORVANTA_SHORTCUT_OUT=$out "$KORVANTA_WINE_RUN" "$build/tests/inspection_tests.exe" \
  --gtest_filter=AutoStartup.ShortcutsForBothStartupFolders --gtest_brief=1
fail=0
check() {  # file, text that lnkinfo must print
  # Read whole first: grep -q leaving early would end lnkinfo with SIGPIPE,
  # which pipefail counts as a failure.
  local info
  info=$(lnkinfo "$out/$1")
  if ! grep -qiF -- "$2" <<<"$info"; then
    echo "lnkinfo $1: no \"$2\""; echo "$info"; fail=1
  fi
}
check user.lnk 'notepad.exe'
check user.lnk '/kvt18 /min'
check all.lnk 'notepad.exe'
check all.lnk '-kvt19'
exit $fail
