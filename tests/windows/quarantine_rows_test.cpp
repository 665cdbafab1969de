// What the quarantine page shows of a record that the program's own
// quarantine made and read back from its list file, and the wording of a
// command's summary.
#include "windows/quarantine/quarantine_rows.h"

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "history_page_fixture.h"
#include "support/test_support.h"

namespace {

using namespace quarantine_page;

TEST(QuarantineRows, ARecordReadBackFillsTheTwelveColumns) {
  history_fixture::Store store;
  basQuarantines::ResetQuarantines();
  const std::wstring kId = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  const std::wstring path = store.folder() + L"样本.exe";
  testing_support::WriteAll(path, std::string("MZ sample"));
  std::wstring result;
  ASSERT_TRUE(basQuarantines::QuarantineFile(path, L"Trojan.Sample", 3, 0, kId, 0, 9, 0,
                                             L"样本信息", 0, 1, false, result))
      << result;
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 1);
  const QuarantineRecord& r = basQuarantines::Quarantines().Items[0];
  const std::vector<std::wstring> texts = RowTexts(r, 0);
  ASSERT_EQ(texts.size(), Columns().size());
  EXPECT_EQ(texts[kColFile], path);
  EXPECT_EQ(texts[kColThreat], L"Trojan.Sample");
  EXPECT_EQ(texts[kColScanMethod], L"实时保护");
  EXPECT_EQ(texts[kColQuarantineFile], basQuarantines::GetQuarantineFilePath(r.guid));
  EXPECT_EQ(texts[kColDetails], L"样本信息");
  EXPECT_EQ(texts[kColIndex], L"0");
  EXPECT_EQ(texts[kColId], kId);
  EXPECT_EQ(texts[kColState], L"");
  EXPECT_FALSE(texts[kColDate].empty());
  EXPECT_EQ(DateText(0), L"");
  basQuarantines::ResetQuarantines();
}

// A record's copy is its identifier's file in the quarantine folder as it is
// now, whatever folder the record names; a copy that is not there is said in
// the result column and in the item dialog.
TEST(QuarantineRows, TheCopyIsLookedForInTheFolderAsItIsNow) {
  history_fixture::Store store;
  const std::wstring kId = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  QuarantineRecord r;
  r.guid = kId;
  r.QuarantineFile = L"D:\\旧隔离\\" + kId + L".quax";
  r.ActionText = L"隔离成功";
  const std::wstring copy = basQuarantines::GetQuarantineFilePath(kId);
  std::vector<std::wstring> texts = RowTexts(r, 0);
  EXPECT_EQ(texts[kColQuarantineFile], copy);
  EXPECT_EQ(texts[kColResult], basQuarantines::kCopyMissingText);
  EXPECT_EQ(DescribeItem(r).FileName, copy);
  EXPECT_EQ(DescribeItem(r).Description.rfind(basQuarantines::kCopyMissingText, 0), 0u);
  os::MakeFolders(basQuarantines::GetQuarantineFolder());
  testing_support::WriteAll(copy, std::string("xauq"));
  texts = RowTexts(r, 0);
  EXPECT_EQ(texts[kColResult], L"隔离成功");
  EXPECT_EQ(DescribeItem(r).Description.rfind(L"隔离成功", 0), 0u);
}

TEST(QuarantineRows, TheSummaryCountsTheRowsDoneAndNamesSkippedAndFailedOnesApart) {
  const struct {
    Outcome outcome;
    const wchar_t* verb;
    std::wstring text;
  } cases[] = {
      {{2, 0, 0}, L"还原", L"共还原威胁：2个，\r\n耗时： 1秒。"},
      {{1, 1, 0}, L"还原", L"共还原威胁：1个，跳过：1个，\r\n耗时： 1秒。"},
      {{0, 0, 3}, L"清理", L"共清理威胁：0个，失败：3个，\r\n耗时： 1秒。"},
      {{4, 2, 1}, L"直接删除", L"共直接删除威胁：4个，跳过：2个，失败：1个，\r\n耗时： 1秒。"},
  };
  for (const auto& c : cases) EXPECT_EQ(Summary(c.verb, c.outcome, L"1秒"), c.text);
}

}  // namespace
