// The scan report as data: the text of fixed inputs against a golden text
// (compared again after code page 936, as the report is kept), the
// suggestion rule and the button states.
#include <gtest/gtest.h>

#include "foundation/text_codec.h"
#include "windows/scan_result/scan_report_text.h"

namespace {
using namespace scan_report;

// One finished scan as input, chosen so that values the text could mix up differ. The kinds add up
// to the checked files, 40 + 3 + 4 + 5 + 6 + 62 = 120, while the actual count is 130. Tests that
// need other rows change their own copy.
ReportTextInputs Inputs() {
  ReportTextInputs in;
  in.version = L"3.1.2";
  in.db_version = L"2026.12.13.01";
  in.db_date = L"2026-12-13";
  in.start_time = L"18:02";
  in.heuristic_name = L"标准";
  in.archives = true;
  in.memory = true;
  in.registry = false;
  in.system = true;
  // One string holds the three targets with a bar between them; the golden text has them as three
  // lines.
  in.targets = L"/Memory|C:\\|D:\\下载\\";
  in.rows = {{L"C:\\a.exe", L"Trojan.Agent.a", L"(请马上清除！)"},
             {L"D:\\下载\\b.dll", L"Worm.Net.b", L"已经隔离"}};
  in.elapsed = L"0小时2分钟5秒";
  in.total.lngTotalFiles = 120;
  in.total.lngTotalActualFileCount = 130;
  in.total.lngTotalPEFileCount = 40;
  in.total.lngTotalArchiveFileCount = 3;
  in.total.lngTotalMediaFileCount = 4;
  in.total.lngTotalPicutureFileCount = 5;
  in.total.lngTotalMailFileCount = 6;
  in.total.lngTotalDataFileCount = 62;
  in.total.lngThreats = 2;
  in.total.lngCleaned = 0;
  in.total.lngQuarantined = 1;
  in.total.lngUnhandled = 2;
  // Differs from lngUnhandled (2) so that the golden line "1/2" fixes the order: remaining first,
  // then the unhandled counter.
  in.remaining = 1;
  in.support_address = L"http://www.korvanta.example/support";
  return in;
}

// The comparison is exact, so the CRLF line ends and the padding after the labels count too. A row
// closes with a blank line and the list adds one more, which leaves two blank lines before the
// elapsed time.
constexpr wchar_t kGolden[] =
    L"澄岚工坊-卫犀(Korvanta) 扫描威胁日志记录\r\n"
    L"版本 3.1.2\r\n"
    L"数据更新版本:2026.12.13.01\r\n"
    L"数据更新日期:2026-12-13\r\n"
    L"开始时间: 18:02\r\n"
    L"启发式:   标准\r\n"
    L"压缩文件: 是\r\n"
    L"内存区域: 是\r\n"
    L"注册表:   否\r\n"
    L"系统区域: 是\r\n"
    L"\r\n"
    L"扫描所选择的目录和文件...\r\n"
    L"/Memory\r\nC:\\\r\nD:\\下载\\\r\n"
    L"\r\n"
    L"对象: C:\\a.exe\r\n威胁: Trojan.Agent.a\r\n状态: (请马上清除！)\r\n\r\n"
    L"对象: D:\\下载\\b.dll\r\n威胁: Worm.Net.b\r\n状态: 已经隔离\r\n\r\n"
    L"\r\n"
    L"扫描耗时: 0小时2分钟5秒\r\n"
    L"    已检查:    120 个\r\n"
    L"    实际扫描:  130 个\r\n"
    L"    程序文件:  40 个\r\n"
    L"    压缩文件:  3 个\r\n"
    L"    多媒体文件:4 个\r\n"
    L"    图片文件:  5 个\r\n"
    L"    邮件文件:  6 个\r\n"
    L"    其它文件:  62 个\r\n"
    L"    发现威胁:  2 个\r\n"
    L"    已清除:    0 个\r\n"
    L"    已隔离:    1 个\r\n"
    L"    未处理:    1/2 个\r\n"
    L"\r\n"
    L"需要技术支持，请访问官方网站: http://www.korvanta.example/support\r\n";

TEST(ScanReportText, FixedInputsGiveTheGoldenText) {
  const std::wstring text = BuildReportText(Inputs());
  EXPECT_EQ(text, kGolden);
  const std::string bytes = text::ToAnsi(text);
  EXPECT_EQ(bytes, text::ToAnsi(kGolden));
  EXPECT_EQ(text::FromAnsi(bytes), text);  // every character has its 936 form
}

TEST(ScanReportText, RowsGiveFourLinesEachAndYieldEvery200) {
  ReportTextInputs in = Inputs();
  // 401 rows hold two full blocks of 200, so the callback must run twice; the one row left over
  // must not cause a third call.
  in.rows.assign(401, {L"C:\\x.exe", L"Virus.X", L"已经忽略"});
  int yields = 0;
  const std::wstring text = BuildReportText(in, [&] { ++yields; });
  EXPECT_EQ(yields, 2);
  size_t objects = 0;
  // The first search needs the whole block of three lines and a blank one, so a wrong layout ends
  // the loop with a count of 0. Later searches look for the object label alone and count the
  // remaining rows.
  for (size_t at = text.find(L"对象: C:\\x.exe\r\n威胁: Virus.X\r\n状态: 已经忽略\r\n\r\n");
       at != std::wstring::npos; at = text.find(L"对象: ", at + 1))
    ++objects;
  EXPECT_EQ(objects, 401u);
}

TEST(ScanReportText, SuggestionByWormRowsAndSafeMode) {
  // Builds n counting rows of type 205 behind one row of type 102. The optional last row has type
  // 206 and waits for a restart.
  auto worms = [](int n, bool pending_extra) {
    std::vector<SuggestionRow> rows(static_cast<size_t>(n), SuggestionRow{205, false});
    rows.insert(rows.begin(), SuggestionRow{102, false});  // a trojan does not count
    if (pending_extra) rows.push_back({206, true});       // nor a row waiting for a restart
    return rows;
  };
  // The safe-mode advice starts above ten counting rows. The case with 10 rows has a pending 206
  // as well: were it counted, the sum would be 11 and the advice would appear. With 0 remaining
  // the answer is kNoThreats even for 11 rows, and in safe mode 11 rows give kCleanNow alone.
  const std::wstring both = std::wstring(kCleanNow) + kSafeModeAdvice;
  struct {
    int32_t remaining;
    int worm_rows;
    bool pending_extra, safe_mode;
    std::wstring suggestion;
  } cases[] = {
      {0, 11, false, false, kNoThreats}, {1, 10, true, false, kCleanNow},
      {1, 11, false, false, both},       {1, 11, false, true, kCleanNow},
      {1, 200, false, false, both},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScanSuggestion(c.remaining, worms(c.worm_rows, c.pending_extra), c.safe_mode),
              c.suggestion)
        << c.worm_rows << " " << c.safe_mode;
}

TEST(ScanReportText, ButtonsByState) {
  struct {
    bool pending;
    int32_t remaining, unknown;
    bool attention;
    const wchar_t* caption;
    bool action, report;
  } cases[] = {
      {false, 0, 0, false, kHandleCheckedCaption, false, false},
      {true, 0, 0, false, kRestartCaption, true, false},
      {false, 2, 0, true, kHandleCheckedCaption, true, false},
      {false, 0, 1, true, kHandleCheckedCaption, true, true},
      {true, 3, 2, true, kRestartCaption, true, true},
  };
  // A pending restart decides the caption and is enough to show the action button, but does not
  // ask for attention. Remaining or unknown files do both, and unknown files also show the report
  // button.
  for (const auto& c : cases) {
    const ReportButtons b = ReportButtonState(c.pending, c.remaining, c.unknown);
    EXPECT_EQ(b.attention, c.attention);
    EXPECT_EQ(b.do_action_caption, c.caption);
    EXPECT_EQ(b.do_action_visible, c.action);
    EXPECT_EQ(b.report_unknown_visible, c.report);
  }
}

}  // namespace
