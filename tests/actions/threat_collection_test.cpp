/*
 * Checks the program-wide collection of found threats: how entries are keyed, added, looked up,
 * counted and removed, and how the open ones survive in a file. An entry's key joins the scan
 * method with the lower-cased path or text, so adding the same threat again has a result that
 * depends on the method, on whether the old entry was handled and on the force flag. Positions
 * start at 1 and move when entries are removed. The last tests copy unhandled entries to the
 * pending list, save it, load it and put them back as reloaded.
 */
#include "actions/threat_collection.h"

#include <gtest/gtest.h>

#include "actions/pending_threats.h"
#include "store_test_env.h"

using namespace basCoreEngine;

namespace {

class Threats : public store_test::StoreTest {
 protected:
  ThreatItemRef Add(const std::wstring& file, const std::wstring& text, int32_t method,
                    int32_t status = 0, int32_t index = 5, bool force = false,
                    bool reload = false) {
    std::wstring name = L"Trojan.A";
    last_new_ = false;
    // Seeded with -2, a value the tests never expect, so a position read afterwards must come from
    // AddThreatItem.
    last_at_ = -2;
    return AddThreatItem(force, file, text, method, L"display", name, 3, index, -1, 0, 7, status,
                         last_new_, reload, last_at_);
  }
  bool last_new_ = false;
  int32_t last_at_ = -2;
};

TEST_F(Threats, KeyIsMethodAndLowerCasedPath) {
  EXPECT_EQ(GetThreatKey(0, L"C:\\Windows\\Temp\\A.exe"), L"0:c:\\windows\\temp\\a.exe");
  ASSERT_TRUE(Add(L"C:\\A.EXE", L"", 0));
  EXPECT_EQ(last_at_, 1);
  Add(L"c:\\a.exe", L"", 0);  // on-demand: fresh item, not added
  EXPECT_EQ(FoundThreats().Count(), 1);
  // The same path under another method has another key, "1:c:\a.exe" beside "0:c:\a.exe", so this
  // one is added.
  ASSERT_TRUE(Add(L"c:\\a.exe", L"", 1));
  EXPECT_EQ(FoundThreats().Count(), 2);
}

TEST_F(Threats, TextThreatAndUserListName) {
  auto t = Add(L"", L"Some Clipboard Text", 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->FileType, 0);
  // Without a file the size is the length of the text: 4 + 1 + 9 + 1 + 4 = 19 characters.
  EXPECT_EQ(t->FileSize, 19);
  EXPECT_EQ(t->User, L"张三");
  EXPECT_EQ(t->Computer, L"KV-PC");
  ASSERT_TRUE(FoundThreats().Find(L"0:some clipboard text"));

  const std::wstring file = temp_ / L"u.bin";
  Write(file, std::vector<uint8_t>(4096, 0));
  std::wstring name;
  bool is_new = false;
  int32_t at = 0;
  // The name goes in empty and is filled by the call, here with index -2 in place of the usual 5.
  // Its eight digits match the file's size in hexadecimal: 4096 is 1000.
  auto u = AddThreatItem(false, file, L"", 0, L"", name, 9, -2, -1, 0, 7, 0, is_new, false, at);
  ASSERT_TRUE(u);
  EXPECT_EQ(name, L"UserThreat.00001000");
  EXPECT_EQ(u->ThreatName, name);
  EXPECT_EQ(u->FileSize, 4096);
  // The detection core's texts: the user-list category and advice.
  EXPECT_EQ(u->ThreatType, L"用户自定义威胁");
  EXPECT_EQ(u->ActionResult,
            L"通过用户自定义威胁发现的，不代表这个文件是100%是威胁，仅仅是说明您认为这个文件，"
            L"是潜在威胁而已，请不要随便操作这些文件！！！");
  EXPECT_EQ(u->ActionResult, u->Description);
}

// A named find carries its category and advice texts.
TEST_F(Threats, CategoryAndAdviceOfANamedFind) {
  struct Case {
    const wchar_t* name;
    const wchar_t* category;
  } cases[] = {
      {L"Trojan.A", L"木马/后门"},
      {L"IRC-Worm.Win32.B", L"IRC蠕虫"},
  };
  for (const auto& c : cases) {
    std::wstring name = c.name;
    bool is_new = false;
    int32_t at = 0;
    // Each row has its own text and so its own key, because a forced add of a key already there
    // fails.
    auto t = AddThreatItem(true, L"", std::wstring(L"text of ") + c.name, 0, L"", name, 0, 5, -1,
                           0, 7, 0, is_new, false, at);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ThreatType, c.category) << name;
    EXPECT_NE(t->Description, L"(未知，请向我们报告这个威胁)") << name;
    EXPECT_FALSE(t->Description.empty()) << name;
  }
}

TEST_F(Threats, FindCases) {
  int32_t found = 0;
  EXPECT_EQ(FindThreatItem(1, L"c:\\x", L"", found), -1);
  EXPECT_EQ(found, -1);
  Add(L"c:\\w.exe", L"", 1);                // waiting, real-time
  Add(L"c:\\h.exe", L"", 1, /*status=*/1);  // handled
  // The return value is the position of a waiting entry and the last argument that of a handled
  // one. Here w.exe gives 1 and -1, while h.exe gives -1 and 2.
  EXPECT_EQ(FindThreatItem(1, L"C:\\W.EXE", L"", found), 1);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(FindThreatItem(1, L"c:\\h.exe", L"", found), -1);
  EXPECT_EQ(found, 2);
  // Re-adding a waiting real-time threat gives nothing and changes nothing.
  EXPECT_FALSE(Add(L"c:\\w.exe", L"", 1));
  EXPECT_EQ(FoundThreats().Count(), 2);
  // Re-adding a handled one: a fresh item, flagged new, pointing at the old entry.
  auto again = Add(L"c:\\h.exe", L"", 1);
  ASSERT_TRUE(again);
  EXPECT_TRUE(last_new_);
  EXPECT_EQ(last_at_, 2);
  EXPECT_NE(again, FoundThreats().Item(2));
  EXPECT_EQ(FoundThreats().Count(), 2);
}

TEST_F(Threats, ForcedDuplicateFailsAndChangesNothing) {
  Add(L"c:\\a.exe", L"", 0);
  // Upper and lower case give one key. Unlike the plain on-demand repeat, which returns a fresh
  // item, the forced one returns nothing.
  EXPECT_FALSE(Add(L"c:\\A.exe", L"", 0, 0, 5, /*force=*/true));
  EXPECT_EQ(FoundThreats().Count(), 1);
}

TEST_F(Threats, RemovalByMethodAndCounting) {
  Add(L"c:\\1", L"", 1);
  Add(L"c:\\2", L"", 1, 0, 5, false, /*reload=*/true);
  Add(L"c:\\3", L"", 0, 1);
  Add(L"c:\\4", L"", 1, 4);
  // Method 2 matches both methods and status -1 any status. Status 0 fits entries 1 and 2, so both
  // counts are 2; with -1 it is all 4.
  EXPECT_EQ(CountThreats(1, 0), 2);
  EXPECT_EQ(CountThreats(2, 0), 2);
  EXPECT_EQ(CountThreats(2, -1), 4);
  // Entries 1 and 4 go, whatever their status. Entry 2 is kept as reloaded and entry 3 belongs to
  // method 0.
  EXPECT_EQ(RemoveThreatsByScanMethod(1), 2);  // the reloaded one stays
  ASSERT_EQ(FoundThreats().Count(), 2);
  EXPECT_EQ(FoundThreats().Item(1)->File, L"c:\\2");
  // Method 2 takes the rest, the reloaded entry included.
  EXPECT_EQ(RemoveThreatsByScanMethod(2), 2);
  EXPECT_EQ(FoundThreats().Count(), 0);
}

TEST_F(Threats, RemoveItemTakesThatItemAfterEarlierRemovals) {
  Add(L"c:\\a", L"", 0);
  Add(L"c:\\b", L"", 0);
  auto rt = Add(L"c:\\r", L"", 1);  // CollectionIndex 3
  RemoveThreatsByScanMethod(0);     // positions move, the index does not
  Add(L"c:\\c", L"", 0);
  ASSERT_EQ(FoundThreats().Count(), 2);
  // The collection now holds r at 1 and c at 2, while the item still carries index 3. Taking that
  // index for a position would miss it.
  RemoveThreatItem(1, *rt);
  ASSERT_EQ(FoundThreats().Count(), 1);
  EXPECT_EQ(FoundThreats().Item(1)->File, L"c:\\c");
}

TEST_F(Threats, PendingListKeepsOnlyUnhandledItems) {
  Add(L"c:\\open.exe", L"", 1);
  Add(L"c:\\done.exe", L"", 1, 1);
  Add(L"", L"文本", 0);
  basPendingThreats::FillPendingThreats(FoundThreats());
  ASSERT_TRUE(basPendingThreats::SavePendingThreats());
  // Emptied so that what follows can only come from the saved file.
  basPendingThreats::PendingThreats().Items.clear();
  basPendingThreats::LoadPendingThreats();
  const auto& items = basPendingThreats::PendingThreats().Items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].File, L"c:\\open.exe");
  EXPECT_EQ(items[1].Text, L"文本");
  EXPECT_TRUE(items[1].SavedFlag);

  ResetFoundThreats();
  basPendingThreats::ReloadPendingThreats();
  ASSERT_EQ(FoundThreats().Count(), 2);
  EXPECT_TRUE(FoundThreats().Item(1)->ReloadPending);
  // The reloaded flag protects open.exe from the removal by method 1; the text entry belongs to
  // method 0 anyway.
  EXPECT_EQ(RemoveThreatsByScanMethod(1), 0);
}

TEST_F(Threats, EmptyPendingFileLayout) {
  basPendingThreats::FillPendingThreats(FoundThreats());
  basPendingThreats::SavePendingThreats();
  std::vector<uint8_t> b = Read(basPendingThreats::GetPendingThreatFilePath());
  // ... SavedTime, then no dimensions and Count 0 end the file.
  ASSERT_GE(b.size(), 6u);
  // Stepping back six bytes from the end needs the size check above.
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 6, b.end()), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
}

}  // namespace
