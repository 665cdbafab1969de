#!/usr/bin/env bash
# A shortcut written by cShellLink under Wine, read back by an independent
# reader (lnkinfo): same target, arguments and icon.
set -euo pipefail
exe=$KORVANTA_BUILD/tests/foundation_tests.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
target="$work/目标程序.exe"
printf 'MZ' >"$target"
KORVANTA_LNK_OUT="$work/out.lnk" KORVANTA_LNK_TARGET="$target" \
  "$KORVANTA_WINE_RUN" "$exe" --gtest_filter=ShellLinkWin.WritesShortcutForLnkinfo --gtest_brief=1 \
  >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
[ -s "$work/out.lnk" ] || { echo "no shortcut written"; cat "$work/run.log"; exit 1; }

info=$(lnkinfo -c windows-936 "$work/out.lnk")
windows_target="Z:${target//\//\\}"
field() { printf '%s\n' "$info" | sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" | head -1; }
fail=0
expect() { # name expected actual
  if [ "$2" != "$3" ]; then
    echo "$1: expected [$2], lnkinfo shows [$3]"
    fail=1
  fi
}
expect "local path" "$windows_target" "$(field 'Local path')"
expect "arguments" '/scan "D:\a b" /quiet' "$(field 'Command line arguments')"
expect "icon location" "$windows_target" "$(field 'Icon location')"
expect "icon index" "2" "$(field 'Icon index')"
expect "description" "Korvanta check" "$(field 'Description')"
# Show command and hot key from the header (this lnkinfo does not print them).
expect "show command" "07000000" "$(od -An -tx1 -j 60 -N 4 "$work/out.lnk" | tr -d ' \n')"
expect "hot key" "4106" "$(od -An -tx1 -j 64 -N 2 "$work/out.lnk" | tr -d ' \n')"
[ $fail -eq 0 ] && echo "shortcut reads back in lnkinfo"
exit $fail
