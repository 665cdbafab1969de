#!/usr/bin/env bash
# The analysis page's detail views and the hex view on the display, at 96 and
# at 120 DPI: controls_demo's "analysis_views" page lists the demo program's
# resources, the segments of a copy joined to itself and two named streams;
# its "hex_view" page opens the hex view (captioned with the program title).
set -euo pipefail
source "$(dirname "$0")/demo_window_ocr.sh"
demo_window_check analysis_views analysis-views "Korvanta controls - analysis_views" \
  "类别/名称 大小 类型 Alternate ZoneTransfer payload SPLASHLO"
demo_window_check hex_view hex-view "澄岚工坊－卫犀(Korvanta)" "HEX内容查看 4D 5A 90 program"
