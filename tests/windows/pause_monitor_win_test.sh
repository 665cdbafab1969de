#!/usr/bin/env bash
# The pause-protection dialog on the display, at 96 and at 120 DPI:
# controls_demo's "pause_monitor" page opens it; OCR reads the banner and
# the last option (the chosen one carries the focus frame).
set -euo pipefail
source "$(dirname "$0")/demo_window_ocr.sh"
demo_window_check pause_monitor pause-monitor "澄岚工坊－卫犀(Korvanta)" \
  "暂停保护 请确定下次启用实时保护的时间 从不(不启用)"
