/*
 * Checks the parts of cSystemAutoStartup that work on tables and text alone, without touching the
 * registry. A location is known by its type number, which leads to a display name and, for
 * registry locations, to a cSystemAutoStartupBase. The text helpers split, shorten and edit comma
 * lists and command lines.
 */
#include "inspection/autostart.h"

#include <gtest/gtest.h>

#include "foundation/registry_common.h"

namespace {

using S = cSystemAutoStartup;

TEST(AutoStartupNames, DisplayNamesOfTheLocations) {
  struct Case {
    int32_t type;
    std::wstring name;
  } cases[] = {
      {0, L"注册表(当前用户)"},
      {11, L"注册表(程序初始化Dll)"},
      {17, L"注册表(初始化)"},
      {18, L"启动菜单(当前用户)"},
      {19, L"启动菜单(所有用户)"},
      {20, L""},
      {23, L""},
      {24, L"Windows登录通知"},
      {25, L""},
      {29, L"LSA安全包"},
      {37, L"文件夹列处理"},
      {38, L""},
      {-1, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(S::GetAutoStartupName(c.type), c.name) << c.type;
}

TEST(AutoStartupNames, LocationsInCollectionOrder) {
  std::vector<int32_t> order;
  for (const cSystemAutoStartupBase& base : S::AutoStartupBases())
    order.push_back(base.AutoStartupType);
  // The order is not numeric: 12 to 14 follow 17, and 11 comes last. Listings follow this order.
  EXPECT_EQ(order,
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 12, 13, 14, 11}));
  // The lookup takes the type number as text.
  const cSystemAutoStartupBase* userinit = S::FindAutoStartupBase(L"17");
  ASSERT_NE(userinit, nullptr);
  EXPECT_EQ(userinit->RootClass, kHkeyCurrentUser);
  EXPECT_EQ(userinit->Section, cRegistryCommon::WindowsNTLogon());
  // For an extended base, Section is the key path and Key the name of a value holding a comma
  // list. For a plain one such as 9, Key is the whole path and its values are the entries.
  EXPECT_EQ(userinit->Key, L"Userinit");
  EXPECT_TRUE(userinit->Extended);
  const cSystemAutoStartupBase* defaults = S::FindAutoStartupBase(L"9");
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->RootClass, kHkeyUsers);
  EXPECT_EQ(defaults->Key, L".DEFAULT\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\");
  EXPECT_FALSE(defaults->Extended);
  // 18 is a Startup folder: it has a display name but no registry base.
  EXPECT_EQ(S::FindAutoStartupBase(L"18"), nullptr);
}

// Items are compared whole, without outer blanks and regardless of case: "b.dll" leaves
// "c:\x\ab.dll" alone but removes " B.DLL ". An empty or unknown item changes nothing.
TEST(AutoStartupText, CommaListsLoseOneWholeItem) {
  struct Case {
    std::wstring list, item, result;
  } cases[] = {
      {L"a.dll,b.dll,c.dll", L"b.dll", L"a.dll,c.dll"},
      {L"a.dll,b.dll,c.dll", L"a.dll", L"b.dll,c.dll"},
      {L"c:\\x\\ab.dll,b.dll", L"b.dll", L"c:\\x\\ab.dll"},
      {L"a.dll, B.DLL ,c.dll", L"b.dll", L"a.dll,c.dll"},
      {L"a.dll,b.dll", L"", L"a.dll,b.dll"},
      {L"a.dll,b.dll", L"z.dll", L"a.dll,b.dll"},
      {L"b.dll", L"b.dll", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(S::RemoveCommaItem(c.list, c.item), c.result) << c.list;
}

TEST(AutoStartupText, CommaItemsSkipBlankOnesAndKeepLeadingBlanks) {
  EXPECT_EQ(S::CommaItems(L"C:\\WINDOWS\\system32\\userinit.exe,"),
            std::vector<std::wstring>{L"C:\\WINDOWS\\system32\\userinit.exe"});
  EXPECT_EQ(S::CommaItems(L"a.dll, b.dll,  ,c.dll"),
            (std::vector<std::wstring>{L"a.dll", L" b.dll", L"c.dll"}));
  EXPECT_TRUE(S::CommaItems(L"").empty());
}

// Arguments starting at a slash come without the blank before them; those found by the ".exe "
// rule keep it, as in " -a b".
TEST(AutoStartupText, ShortcutArgumentsOfACommandLine) {
  struct Case {
    std::wstring line, arguments;
  } cases[] = {
      {L"C:\\p\\x.exe /min /q", L"/min /q"},
      {L"C:\\p\\x.exe -a b", L" -a b"},
      {L"C:\\p\\X.EXE -a", L""},  // the ".exe " rule minds the letter case
      {L"C:\\p\\x.exe", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(S::ShortcutArguments(c.line), c.arguments) << c.line;
}

TEST(AutoStartupText, ReplaceIgnoresCase) {
  // Only the matched text changes; the rest keeps its letter case.
  EXPECT_EQ(S::ReplaceNoCase(L"A.exe,b.EXE", L"a.exe", L"c.exe"), L"c.exe,b.EXE");
  EXPECT_EQ(S::ReplaceNoCase(L"x.exe", L"", L"y"), L"x.exe");
  // Three letters become six: inserted text is not searched again, or this replacement would never
  // end.
  EXPECT_EQ(S::ReplaceNoCase(L"aaa", L"a", L"aa"), L"aaaaaa");
}

TEST(AutoStartupText, FindAutoStartupPassesOverNullElements) {
  AutoStartupList list{nullptr, std::make_shared<cSystemAutoStartupInfo>(),
                       std::make_shared<cSystemAutoStartupInfo>()};
  list[1]->udeAutoStartupType = 16;
  list[2]->udeAutoStartupType = 16;
  // Two entries have type 16; the first one wins.
  EXPECT_EQ(S::FindAutoStartup(list, 16), list[1]);
  EXPECT_EQ(S::FindAutoStartup(list, 3), nullptr);
}

}  // namespace
