/*
 * Pins the fixed tables behind the scan-result control as plain data, without opening a window:
 * columns, toolbar buttons, menus, enabling rules, log pictures and layout arithmetic. Many of
 * these tables refer to each other by position, so the tests follow such links, for instance from
 * a button through its image index to the icon number. Command numbers start at 1 while the button
 * arrays start at 0, hence the repeated "c - 1". The enabling rules are evaluated with explicit
 * inputs (state, row count, database loaded).
 */
#include "windows/scan_result/scan_result_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scan_result;

namespace {

// Joins caption and width of the columns into one string, so that a single comparison covers
// order, names and widths. The blank after the last entry is part of the expected text.
std::wstring Captions(std::span<const scan_result::ColumnSpec> columns) {
  std::wstring all;
  for (const auto& c : columns) all += std::wstring(c.caption) + L":" + std::to_wstring(c.width) + L" ";
  return all;
}

TEST(ScanResultTables, ColumnsOfTheThreeLists) {
  // Seven of the 15 threat columns have width 0. They still take a position, so leaving one out or
  // moving it shifts the index of those behind it.
  EXPECT_EQ(Captions(ThreatColumns()),
            L"文件:150 威胁:100 性质:80 状态:120 扫描方式:80 扫描时间:90 路径:400 详细信息:500 "
            L"索引1:0 状态:0 数据:0 类型:0 索引2:0 Pending:0 目标:0 ");
  EXPECT_EQ(Captions(LogColumns()), L"时间:160 事件:500 类型:0 ");
  EXPECT_EQ(Captions(StatisticsColumns()),
            L"对象:160 已扫描:70 已识别:70 未清除:70 已删除:70 已隔离:70 压缩文件:70 "
            L"可执行文件:70 邮件文件:70 多媒体文件:70 图片文件:70 数据文件:70 实际所有:70 ");
}

TEST(ScanResultTables, StatisticsRowsFollowTheContentCodes) {
  const std::vector<std::wstring> texts{L"全部",   L"系统内存", L"自动启动",
                                        L"系统服务", L"注册表",   L"系统区",
                                        L"网络",   L"所有硬盘", L"所有可移动介质"};
  const std::vector<int32_t> icons{141, 154, 138, 157, 155, 153, 135, 151, 152};
  // Asserted before the loop, which indexes both tables and must not run past a shorter one.
  ASSERT_EQ(StatisticsRows().size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(StatisticsRows()[i].text, texts[i]);
    EXPECT_EQ(StatisticsRows()[i].icon, icons[i]);
    // The icon list has the same order as the rows, so row i can use image i.
    EXPECT_EQ(StatisticsListIcons()[i], icons[i]);
  }
}

TEST(ScanResultTables, ThreatButtonsPointAtTheirIcons) {
  // Each button's image is the position of its icon among the toolbar's.
  const std::vector<int32_t> icon_of_button{128, 134, 117, 118, 108, 120, 160, 104,
                                            -1,  130, 102, 119, 129, 132, 159};
  const auto buttons = ThreatToolbarButtons();
  ASSERT_EQ(buttons.size(), 15u);
  for (size_t i = 0; i < buttons.size(); ++i) {
    // An image index below 0 means no picture and must not be used as an index; the separator,
    // ninth in the row, is that case.
    const int32_t icon = buttons[i].image < 0 ? -1 : ThreatToolbarIcons()[buttons[i].image];
    EXPECT_EQ(icon, icon_of_button[i]) << "button " << i + 1;
  }
  EXPECT_EQ(buttons[kCmdSeparator - 1].style, kSeparator);
  for (int32_t c : {kCmdCheckAll, kCmdUncheckAll, kCmdExport}) EXPECT_TRUE(buttons[c - 1].hidden);
  // Drop-down style and arrow menu go together: these seven commands have both. The next loop
  // covers the remaining eight, whose menu comes back with an empty name.
  for (int32_t c : {1, 10, 11, 12, 13, 14, 15}) {
    EXPECT_EQ(buttons[c - 1].style, kDropDown) << c;
    EXPECT_FALSE(ThreatArrowMenu(c).name.empty()) << c;
  }
  for (int32_t c : {2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_TRUE(ThreatArrowMenu(c).name.empty()) << c;
  EXPECT_EQ(ThreatArrowMenu(kCmdDiscard).second.caption, L"放弃所有(&A)");
}

TEST(ScanResultTables, CaptionsOnlyOnWideScreens) {
  const auto& add = ThreatToolbarButtons()[0];
  EXPECT_EQ(ButtonCaption(add, 1024), L"添加");
  EXPECT_EQ(ButtonCaption(add, 800), L"");
  // This button keeps its caption at 800 because it has no tip; without the caption nothing would
  // name it.
  const auto& remove_logs = LogToolbarButtons()[5];
  EXPECT_EQ(ButtonCaption(remove_logs, 800), L"删除勾选日志");
  EXPECT_EQ(remove_logs.tip, L"");
}

// An empty optional means "leave the entry as it is" and differs from false. Add follows the
// loaded database alone: 5 rows and state true still give false without it. Report, find and
// locate follow the state, so an empty list does not matter. Check-all, export, clean and trust
// follow the row count. The separator and the numbers 0 and 16 have no rule.
TEST(ScanResultTables, EnablingTable) {
  struct Case {
    int32_t command;
    bool state;
    int32_t rows;
    bool loaded;
    std::optional<bool> enabled;
  } cases[] = {
      {kCmdAdd, false, 0, true, true},         {kCmdAdd, true, 5, false, false},
      {kCmdReport, true, 0, false, true},      {kCmdFind, false, 3, true, false},
      {kCmdLocate, true, 0, true, true},       {kCmdCheckAll, true, 0, true, false},
      {kCmdExport, false, 1, true, true},      {kCmdSeparator, true, 1, true, std::nullopt},
      {kCmdClean, true, 0, true, false},       {kCmdTrust, false, 2, true, true},
      {16, true, 2, true, std::nullopt},       {0, true, 2, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EnabledBy(ThreatCommandRule(c.command), c.state, c.rows, c.loaded), c.enabled)
        << c.command;
}

TEST(ScanResultTables, PopupEntriesAndTheirRules) {
  std::wstring order;
  for (const auto& e : ThreatPopupEntries()) order += std::wstring(e.caption) + L"|";
  EXPECT_EQ(order,
            L"详细信息(&R)|浏览器中定位(&L)|网络查询(&I)|-|勾选所有(&K)|全部都不选(&N)|"
            L"反向选择(&E)|-|隔离勾选(&Q)|清除勾选(&M)|直接删除勾选(&D)|忽略勾选(&O)|"
            L"信任勾选(&T)|放弃勾选结果(&V)|-|上报未知(&U)|上报勾选(&B)|-|导出列表(&P)|");
  for (const auto& e : ThreatPopupEntries()) {
    // The export entry is never changed; the locate entry stays hidden.
    if (e.name == L"mnuVirOpExport") {
      // With all inputs off, a rule that changes the entry could give false; the empty result
      // proves there is none.
      EXPECT_EQ(EnabledBy(e.rule, false, 0, false), std::nullopt);
    }
    EXPECT_EQ(e.hidden, e.name == L"mnuVirOpLocate");
  }
}

TEST(ScanResultTables, LogKindOfAStatus) {
  // A deleted threat's line (2) shows the cleaned picture, as its removal is one.
  const int32_t expected[] = {2, 5, 5, 6, 4, 0, 6, 0};
  for (int32_t status = 0; status < 8; ++status)
    EXPECT_EQ(GetStatusLogType(status), expected[status]) << status;
  EXPECT_EQ(GetStatusLogType(-1), 0);
  // A quarantined threat's log line shows the quarantine picture.
  EXPECT_EQ(LogKindImage(GetStatusLogType(3)), 3);
  EXPECT_EQ(LogKindImage(4), 4);
  EXPECT_EQ(LogKindImage(99), 0);
}

TEST(ScanResultTables, NamesTextsAndPlaces) {
  // The number after the dot is the scan method, which keeps the widths of the methods apart.
  EXPECT_EQ(RememberedWidthsName(L"lvScanResults", 0), L"lvScanResults.0");
  EXPECT_EQ(RememberedWidthsName(L"lvLogs", 2), L"lvLogs.2");
  EXPECT_EQ(FileColumnCaption(12), L"文件 (共12)");
  // A count of 0 drops the bracket altogether.
  EXPECT_EQ(FileColumnCaption(0), L"文件");
  // The page starts 60 from the left and 420 from the top. It is 160 narrower and 500 lower than
  // the control: 9000 - 160 = 8840, 6000 - 500 = 5500.
  const Rect page = PageRect(9000, 6000);
  EXPECT_EQ(page.left, 60);
  EXPECT_EQ(page.top, 420);
  EXPECT_EQ(page.width, 8840);
  EXPECT_EQ(page.height, 5500);
  // The list begins 30 below a toolbar of height 450 and takes the rest: 450 + 30 = 480, 5500 -
  // 480 = 5020.
  const Rect list = ListRect(8840, 5500, 0, 450);
  EXPECT_EQ(list.top, 480);
  EXPECT_EQ(list.height, 5020);
}

}  // namespace
