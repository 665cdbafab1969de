#!/usr/bin/env bash
# The local addresses the capture offers, against the host's own list:
# Wine's interface list comes from the host, so `ip -4 -o addr` is the oracle.
set -euo pipefail
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
expected=$(ip -4 -o addr show | awk '{ split($4, a, "/"); print a[1] }' | tr '\n' ' ')
[ -n "$expected" ] || { echo "ip shows no IPv4 address" >&2; exit 1; }
echo "host addresses: $expected"
KORVANTA_EXPECTED_ADDRESSES=$expected "$wine_run" "$build/tests/netmon_tests.exe" \
  --gtest_filter='NetmonWinsock.LocalAddresses' --gtest_brief=1
