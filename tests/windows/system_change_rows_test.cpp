// The system-changes window's rows: what a change line shows, and which
// listed row a new change updates.
#include "windows/system_changes/system_change_rows.h"

#include <gtest/gtest.h>

namespace {

using namespace system_changes;

// A registry line is taken apart and its .reg escapes undone. The value text "\"c:\\x.exe\" /s"
// comes out as "c:\x.exe" /s, with the inner quotes kept and the doubled backslash made single.
TEST(SystemChangeRows, LinesBecomeNameAndValue) {
  NameValue run =
      ChangeNameValue(0, L"[HKEY_CURRENT_USER\\Software\\Run\\]\"t\"=\"\\\"c:\\\\x.exe\\\" /s\"");
  EXPECT_EQ(run.name, L"t");
  EXPECT_EQ(run.value, L"\"c:\\x.exe\" /s");
  // For kind 3 the line is a plain path. A resolver that returns false leaves that path as the
  // value.
  NameValue file = ChangeNameValue(3, L"C:\\Startup\\a.exe", [](std::wstring&) { return false; });
  EXPECT_EQ(file.name, L"a.exe");
  EXPECT_EQ(file.value, L"C:\\Startup\\a.exe");
  // The resolver rewrites its argument in place. The name still comes from the original path, so
  // the row reads b.LNK with the target as its value.
  NameValue link = ChangeNameValue(3, L"C:\\Startup\\b.LNK", [](std::wstring& p) {
    p = L"C:\\target.exe";
    return true;
  });
  EXPECT_EQ(link.name, L"b.LNK");
  EXPECT_EQ(link.value, L"C:\\target.exe");
}

TEST(SystemChangeRows, RowTextsShowLocationAndEmptyValue) {
  // The fourth and fifth texts are the index and then the kind, the reverse of the argument order.
  // The last two keep the raw name and value.
  EXPECT_EQ(RowTexts(0, 2, L"t", L"c:\\x.exe"),
            (std::vector<std::wstring>{L"t", L"注册表(自动启动)", L"c:\\x.exe", L"2", L"0", L"t",
                                       L"c:\\x.exe"}));
  // An empty value is replaced by the placeholder in the shown column and in the raw value column
  // alike.
  const std::vector<std::wstring> ie = RowTexts(2, 20, L"Start Page", L"");
  EXPECT_EQ(ie[kColLocation], L"注册表(本机IE设置)");
  EXPECT_EQ(ie[kColValue], L"(无)");
  EXPECT_EQ(ie[kColKey2], L"(无)");
  EXPECT_NE(ie[kColName], L"Start Page");  // the browser value's own label
  EXPECT_EQ(RowTexts(3, 1, L"a.exe", L"C:\\a.exe")[kColLocation], L"文件(自动启动)");
}

TEST(SystemChangeRows, RowMatchByTheRowsOwnKind) {
  // Kinds 0 and 3 need the same index and the same name, ignoring case. A kind-1 row at index 19
  // accepts index 20 when the name agrees. The last case differs in both name and index and fails.
  struct Case {
    int32_t row_kind, row_index;
    const wchar_t* row_name;
    int32_t index;
    const wchar_t* name;
    bool match;
  } cases[] = {
      {0, 1, L"Tool", 1, L"tool", true},
      {0, 1, L"Tool", 2, L"Tool", false},
      {3, 0, L"a.lnk", 1, L"a.lnk", false},
      {3, 1, L"A.LNK", 1, L"a.lnk", true},
      {1, 19, L"Start Page", 20, L"start page", true},  // a kind-2 change of a kind-1 row
      {2, 20, L"Start Page", 19, L"Local Page", false},
  };
  for (const Case& c : cases) {
    const auto row = RowTexts(c.row_kind, c.row_index, c.row_name, L"v");
    // The kind is not passed here: RowMatches gets only the row's texts plus the change's index
    // and name.
    EXPECT_EQ(RowMatches(row, c.index, c.name), c.match) << c.row_kind << " " << c.row_name;
  }
}

TEST(SystemChangeRows, BannerFollowsRows) {
  EXPECT_EQ(Banner(0).text, L"没有发现系统修改！");
  EXPECT_EQ(Banner(0).colour, L"0");
  EXPECT_EQ(Banner(3).text, L"注意：发现系统修改！");
  EXPECT_EQ(Banner(3).colour, L"255");
  EXPECT_EQ(NameTitle(2), L"名称 共(2)");
}

}  // namespace
