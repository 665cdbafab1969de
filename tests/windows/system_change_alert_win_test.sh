#!/usr/bin/env bash
# The system-change alert on the display, at 96 and at 120 DPI:
# controls_demo's "system_change_alert" page opens it (captioned with the
# program title) for an autostart value naming controls_demo itself; OCR
# reads the banner, the frame's questions and a toolbar button.
set -euo pipefail
source "$(dirname "$0")/demo_window_ocr.sh"
demo_window_check system_change_alert system-change-alert "澄岚工坊－卫犀(Korvanta)" \
  "实时保护 注意：发现系统修改！ 发生了什么事情？ 我应该怎么做？ 关闭"
