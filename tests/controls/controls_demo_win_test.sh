#!/usr/bin/env bash
# controls_demo under Wine: it names its pages, reports the screen's twips per
# pixel, and shows its page list and every page on the display, each kept as a
# screenshot that is not blank. The same again at 120 DPI in a second Wine
# prefix of its own (Wine's LogPixels setting), so the shared prefix of the
# other test programs keeps 96 DPI.
set -euo pipefail
# KORVANTA_DPI=96 or 120 runs one of the two halves (ctest runs them as two
# tests, each on its prefix's own display, side by side); unset, both.
half() { [ "${KORVANTA_DPI:-$1}" = "$1" ]; }
build=${KORVANTA_BUILD:?}
wine_run=${KORVANTA_WINE_RUN:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
demo=$build/tests/controls_demo.exe
work=$build/screenshots
mkdir -p "$work"
win_path() { printf 'Z:%s' "${1//\//\\}"; }
# Words OCR (tesseract, chi_sim) must read on a page's screenshot (grey,
# scaled x3 and x4; a word read at either scale counts):
# what the user sees, not only "not blank". One line per page that has them.
declare -A ocr_words=(
  [test]="计时器 保留的绘图 图片框"
  [timed_message_box]="无倒计时 自动退出"
  [tray_icon]="托盘图标 气球提示"
  [common_dialogs]="打开文件 字体"
  [rich_edit]="扫描报告 木马 可编辑"
  [flat_border]="扫描路径 扫描方式 开始扫描"
  [busy_wait]="Korvanta 正在加载病毒库"
  [avi_animation]="扫描动画 来自程序资源"
  [anigif]="动画图片控件 当前帧"
  [header_banner]="实时防护已开启 发现系统设置被修改 扫描设置"
  [function_header]="病毒扫描 实时防护 系统设置"
  [imageList]="图像条 系统图像列表 小图标与大图标"
  [fileInfo]="未知 没有这个文件 Korvanta"
  [tbCommands]="工具栏事件"
  [tabItems]="扫描设置 高级选项 当前页"
  [listview]="文件名称 扫描进度 事件记录"
  [folder_tree]="扫描目标 当前路径 内存中的程序"
  [collapsible_frame]="产品推荐 面板内容"
  [slider]="扫描级别 水平滑块"
  [hyperlink_label]="支持与帮助链接 使用手册"
  [threat_action]="扫描到威胁时的动作 询问用户 直接删除 隔离 忽略"
  [scan_level]="滑块移动设置扫描级别 扫描级别 高级 启发式扫描"
  [finish_actions]="完成后 仅显示报告"
  [taskpane]="病毒扫描 实时防护 仅扫描程序文件"
  [scan_targets]="扫描目标 资源占用一般 平面边框 保持系统外观"
  [update_window]="智能更新 显示所有事件"
  [scan_report]="扫描文件数 未处理个数 建议"
  [scan_report_detail]="内存区域 扫描所选择的目录和文件"
  [defend_actions]="请选择动作 直接删除"
  [support]="用户使用手册 初始化向导 在线文档 技术支持"
  [trusted_files]="信任文件列表 不会扫描 信任文件"
  [user_threats]="未知威胁 可疑威胁 直接添加威胁 数据库更新"
)

pages=$("$wine_run" "$demo" --list | tr -d '\r')
echo "pages: $(echo $pages)"
grep -qx test <<<"$pages" || { echo "the test page is not listed"; exit 1; }

# Shows one page (or the list, for "pages") until its screenshot is taken;
# prints the picture's path.
shoot() { # suffix page-or-empty expected-title
  local suffix=$1 page=$2 title=$3 done_file=$work/demo-done.$$ png ok=0
  rm -f "$done_file"
  "$wine_run" "$demo" ${page:+"$page"} --until "$(win_path "$done_file")" </dev/null \
    >"$work/demo.log" 2>&1 &
  local pid=$!
  png=$("$tools/screenshot" --build "$build" --timeout 90 --min-colours 4 "$title" \
        "controls-demo-${page:-pages}$suffix" </dev/null) || ok=1
  touch "$done_file"
  # A program that never showed its window never reads the file either.
  local deadline=$((SECONDS + 30))
  while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  kill $pid 2>/dev/null || true
  wait $pid || true
  rm -f "$done_file"
  [ $ok = 0 ] && echo "$png"
  return $ok
}

# The pictures are read as the window scripts read theirs.
. "$(dirname "$0")/../windows/ocr_words.sh"
export -f read_words

# Pages that open a modal box, a dialog or a window of their own as they are
# shown are shown by a program of their own: a tour would close them under
# the box, or the last page's report window would stand in for the next's.
alone_pages="timed_message_box common_dialogs search_dialog export_dialog scan_report scan_report_detail"
alone() { [[ " $alone_pages " == *" $1 "* ]]; }
tour_pages() { local p; for p in $pages; do alone "$p" || echo "$p"; done; }

# Ends a tour that stopped showing its pages (its folder names it).
end_tour() {
  echo "the tour stopped at ${name:-?}; the rest are shown one program each"
  pkill -f "demo-tour\.$$" 2>/dev/null || true
  local deadline=$((SECONDS + 10))
  while kill -0 $tour_pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  png=
}

check_density() { # expected-twips suffix
  local twips png page list=$work/demo-ocr.$$ failed=()
  twips=$("$wine_run" "$demo" --twips | tr -d '\r')
  [ "$twips" = "$1 $1" ] || { echo "twips per pixel $twips, expected $1 $1"; exit 1; }
  echo "twips per pixel: $twips"
  # Every page is taken first (the display is needed only for that); OCR then
  # reads the pictures side by side. A page whose words do not read is shown
  # and read again (another program's window may have covered it), twice at most.
  # One program shows the pages in turn; a page it does not show (or a tour
  # that ended early) is shown by a program of its own.
  : >"$list"
  local tour=$work/demo-tour.$$ name
  rm -rf "$tour"; mkdir -p "$tour"
  "$wine_run" "$demo" --tour "$(win_path "$tour")" $(tour_pages) </dev/null \
    >"$work/demo-tour.log" 2>&1 &
  local tour_pid=$!
  for page in "" $pages; do
    name=${page:-pages}
    png=
    if kill -0 $tour_pid 2>/dev/null && ! alone "$name"; then
      png=$("$tools/screenshot" --build "$build" --timeout 60 --min-colours 4 \
            "Korvanta controls - $name" "controls-demo-$name$2" </dev/null) || end_tour
      touch "$tour/$name.next"
    fi
    if [ -z "$png" ]; then
      png=$(shoot "$2" "$page" "Korvanta controls - $name") || { echo "no picture of $name"; exit 1; }
    fi
    echo "kept $png ($(identify -format '%wx%h, %k colours' "$png"))"
    printf '%s\t%s\n' "$name" "$png" >>"$list"
  done
  for page in pages $(tour_pages); do touch "$tour/$page.next"; done
  local deadline=$((SECONDS + 30))
  while kill -0 $tour_pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  kill -0 $tour_pid 2>/dev/null && end_tour
  wait $tour_pid || true
  rm -rf "$tour"
  while IFS=$'\t' read -r page png; do
    printf '%s\0%s\0%s\0' "$page" "$png" "${ocr_words[$page]:-}"
  done <"$list" |
    OCR_JOBS=1 xargs -0 -n 3 -P "$(getconf _NPROCESSORS_ONLN)" bash -c 'read_words "$1" "$2" >"$1.ocr" 2>&1 || echo "$0" >"$1.failed"; cat "$1.ocr"; rm -f "$1.ocr"' 
  while IFS=$'\t' read -r page png; do
    [ -e "$png.failed" ] || continue
    rm -f "$png.failed"
    local attempt ok=1
    for attempt in 1 2; do
      [ "$page" = pages ] && p= || p=$page
      png=$(shoot "$2" "$p" "Korvanta controls - $page") || break
      if read_words "$png" "${ocr_words[$page]:-}"; then ok=0; break; fi
    done
    [ $ok = 0 ] || failed+=("$page")
  done <"$list"
  rm -f "$list"
  [ ${#failed[@]} = 0 ] || { echo "pages whose words do not read: ${failed[*]}"; exit 1; }
}

if half 96; then
  check_density 15 ""
fi

half 120 || exit "${status:-0}"
# 120 DPI: a prefix of its own beside the shared one, made once per build.
export WINEPREFIX=$build/wineprefix-dpi120
trap '"$wine_run" --release >/dev/null 2>&1 || true' EXIT
"$tools/wine-dpi120" "$build" >/dev/null
check_density 12 "-120dpi"
