/*
 * Turns the figures of a scan into report text, a suggestion and button states, without touching a
 * window. The report is appended to one string in reading order: header, targets, threat rows,
 * totals. The three functions keep nothing between calls and work from their arguments alone.
 */
#include "windows/scan_result/scan_report_text.h"

namespace scan_report {
namespace {

const wchar_t* YesNo(bool on) { return on ? L"是" : L"否"; }

}  // namespace

std::wstring BuildReportText(const ReportTextInputs& in, const std::function<void()>& yield) {
  std::wstring t;
  // Reserves room up front to avoid repeated copying: 10,000 rows reserve 1,601,024 characters.
  // Longer text still grows as needed.
  t.reserve(1024 + in.rows.size() * 160);
  auto line = [&t](const std::wstring& s) {
    t += s;
    t += L"\r\n";
  };
  line(L"澄岚工坊-卫犀(Korvanta) 扫描威胁日志记录");
  line(L"版本 " + in.version);
  line(L"数据更新版本:" + in.db_version);
  line(L"数据更新日期:" + in.db_date);
  line(L"开始时间: " + in.start_time);
  line(L"启发式:   " + in.heuristic_name);
  line(std::wstring(L"压缩文件: ") + YesNo(in.archives));
  line(std::wstring(L"内存区域: ") + YesNo(in.memory));
  line(std::wstring(L"注册表:   ") + YesNo(in.registry));
  line(std::wstring(L"系统区域: ") + YesNo(in.system));
  line(L"");
  line(L"扫描所选择的目录和文件...");
  std::wstring targets = in.targets;
  // The search resumes two characters on, just past the CR LF put in place of the bar, so "C:|D:"
  // becomes two lines.
  for (size_t at = targets.find(L'|'); at != std::wstring::npos; at = targets.find(L'|', at + 2))
    targets.replace(at, 1, L"\r\n");
  line(targets);
  line(L"");
  int32_t n = 0;
  for (const ReportRow& row : in.rows) {
    line(L"对象: " + row.object);
    line(L"威胁: " + row.threat);
    line(L"状态: " + row.status);
    line(L"");
    // Runs after rows 200, 400 and so on, and not at all below 200. The loop is still walking
    // in.rows, so the callback must not change them.
    if (++n % kRowsPerYield == 0 && yield) yield();
  }
  line(L"");
  line(L"扫描耗时: " + in.elapsed);
  const auto& s = in.total;
  const std::pair<const wchar_t*, int32_t> counts[] = {
      {L"    已检查:    ", s.lngTotalFiles},
      {L"    实际扫描:  ", s.lngTotalActualFileCount},
      {L"    程序文件:  ", s.lngTotalPEFileCount},
      {L"    压缩文件:  ", s.lngTotalArchiveFileCount},
      {L"    多媒体文件:", s.lngTotalMediaFileCount},
      {L"    图片文件:  ", s.lngTotalPicutureFileCount},
      {L"    邮件文件:  ", s.lngTotalMailFileCount},
      {L"    其它文件:  ", s.lngTotalDataFileCount},
      {L"    发现威胁:  ", s.lngThreats},
      {L"    已清除:    ", s.lngCleaned},
      {L"    已隔离:    ", s.lngQuarantined},
  };
  for (const auto& [label, value] : counts) line(label + std::to_wstring(value) + L" 个");
  line(L"    未处理:    " + std::to_wstring(in.remaining) + L"/" + std::to_wstring(s.lngUnhandled) +
       L" 个");
  line(L"");
  line(L"需要技术支持，请访问官方网站: " + in.support_address);
  return t;
}

std::wstring ScanSuggestion(int32_t remaining, const std::vector<SuggestionRow>& rows,
                            bool safe_mode) {
  if (remaining < 1) return kNoThreats;
  int32_t worms = 0;
  for (const SuggestionRow& r : rows) {
    // The eleventh match settles the answer and ends the loop; exactly ten still give the plain
    // advice.
    if (r.type >= 200 && r.type <= 206 && !r.pending) ++worms;
    if (worms > 10) return safe_mode ? kCleanNow : std::wstring(kCleanNow) + kSafeModeAdvice;
  }
  return kCleanNow;
}

ReportButtons ReportButtonState(bool pending_reboot, int32_t remaining, int32_t unknown) {
  ReportButtons b;
  b.attention = remaining > 0 || unknown > 0;
  b.do_action_caption = pending_reboot ? kRestartCaption : kHandleCheckedCaption;
  // A pending restart shows the button even with nothing remaining, and its caption takes
  // precedence.
  b.do_action_visible = pending_reboot || b.attention;
  b.report_unknown_visible = unknown > 0;
  return b;
}

}  // namespace scan_report
