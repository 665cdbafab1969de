// The unhandled threats kept across runs: the saved list holds only the
// unhandled items, the start-up load puts the records into the collection,
// and the records become rows that show the stored items themselves.
#include "windows/pending_threats/pending_threat_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/pending_threats.h"
#include "actions/store_test_env.h"
#include "actions/threat_collection.h"

namespace {

using pending_threats::ThreatRow;

// The rows a result view would get, and its event lines.
class RecordedRows : public pending_threats::IThreatRows {
 public:
  std::vector<ThreatRow> rows;
  std::vector<std::wstring> log;
  int yields = 0;
  bool visible = true, bulk = false, bulk_during_rows = true;
  void AddLog(const std::wstring& line, int32_t kind) override {
    EXPECT_EQ(kind, 0);
    log.push_back(line);
  }
  void SetListVisible(bool v) override { visible = v; }
  void ClearRows() override { rows.clear(); }
  int32_t RowCount() const override { return static_cast<int32_t>(rows.size()); }
  void SetBulkCheck(bool on) override { bulk = on; }
  void AddRow(const ThreatRow& row) override {
    EXPECT_FALSE(visible);
    bulk_during_rows = bulk_during_rows && bulk;
    rows.push_back(row);
  }
  void LetMessagesRun() override { ++yields; }
};

class PendingRows : public store_test::StoreTest {
 protected:
  ThreatItemRef Add(const std::wstring& file, const std::wstring& text, int32_t method,
                    int32_t status = 0) {
    std::wstring name = L"Trojan.Agent.kx";
    bool is_new = false;
    int32_t at = -1;
    ThreatItemRef item = basCoreEngine::AddThreatItem(true, file, text, method, file, name, 2, 7,
                                                      -1, 0, 7, 0, is_new, false, at);
    EXPECT_TRUE(item);
    if (item) item->ThreatStatus = status;
    return item;
  }
  void SaveAndForget() {
    ASSERT_TRUE(pending_threats::SaveScanResults());
    basPendingThreats::PendingThreats().Items.clear();
    basCoreEngine::ResetFoundThreats();
  }
  RecordedRows view_;
};

TEST_F(PendingRows, SavingKeepsTheUnhandledItemsOfEveryMethod) {
  Add(L"C:\\下载\\a.exe", L"", 0);
  Add(L"C:\\下载\\b.exe", L"", 1, 6);  // quarantined
  Add(L"", L"恶意文本", 1);
  SaveAndForget();
  basPendingThreats::LoadPendingThreats();
  const auto& items = basPendingThreats::PendingThreats().Items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].File, L"C:\\下载\\a.exe");
  EXPECT_EQ(items[1].Text, L"恶意文本");
  EXPECT_EQ(basPendingThreats::PendingThreats().Title, L"Korvanta Pending Threat List DB");
}

TEST_F(PendingRows, AllHandledSavesAnEmptyList) {
  Add(L"C:\\a.exe", L"", 0, 2);
  Add(L"C:\\b.exe", L"", 0, 4);
  SaveAndForget();
  basPendingThreats::LoadPendingThreats();
  EXPECT_TRUE(basPendingThreats::PendingThreats().Items.empty());
}

TEST_F(PendingRows, StartUpLoadEmptiesTheCollectionAndRowsShowTheStoredItems) {
  Add(L"C:\\一\\same.exe", L"", 0);
  Add(L"C:\\二\\same.exe", L"", 1);
  Add(L"", L"恶意文本", 1);
  SaveAndForget();
  ThreatItemRef other = Add(L"C:\\other.exe", L"", 0);  // shown by another view

  pending_threats::LoadScanResults(view_, true, false);
  const ThreatCollection& all = basCoreEngine::FoundThreats();
  ASSERT_EQ(all.Count(), 3);
  EXPECT_TRUE(all.Item(1)->ReloadPending);
  EXPECT_TRUE(view_.log.empty());

  pending_threats::LoadScanResults(view_, false, true);
  ASSERT_EQ(view_.rows.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    // Each row stands for its own stored item: the same file name in two
    // folders gives two rows, each with its own item.
    EXPECT_EQ(view_.rows[i].IdentifiedIndex, i + 1);
    EXPECT_EQ(all.Item(i + 1)->File, view_.rows[i].File);
  }
  EXPECT_EQ(view_.rows[1].ThreatScanMethod, 1);
  EXPECT_EQ(view_.rows[2].Text, L"恶意文本");
  EXPECT_EQ(view_.log, (std::vector<std::wstring>{L"加载上次扫描结果中未处理的威胁",
                                                   L"3 个未处理的威胁"}));
  EXPECT_TRUE(view_.visible);
  EXPECT_FALSE(view_.bulk);
  EXPECT_TRUE(view_.bulk_during_rows);
}

TEST_F(PendingRows, NoRecordsWritesTheNoneLine) {
  SaveAndForget();
  pending_threats::LoadScanResults(view_, true, false);
  pending_threats::LoadScanResults(view_, false, true);
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(view_.log, (std::vector<std::wstring>{L"加载上次扫描结果中未处理的威胁",
                                                   L"没有发现未处理的威胁"}));
}

TEST_F(PendingRows, RecordsNotInTheCollectionComeAsNewReloadedFindings) {
  Add(L"C:\\a.exe", L"", 0);
  SaveAndForget();
  basPendingThreats::LoadPendingThreats();  // read, not put into the collection
  pending_threats::LoadScanResults(view_, false, true);
  ASSERT_EQ(view_.rows.size(), 1u);
  EXPECT_EQ(view_.rows[0].IdentifiedIndex, -1);
  EXPECT_TRUE(view_.rows[0].Reload);
  EXPECT_TRUE(view_.rows[0].CheckDuplicate);
}

TEST_F(PendingRows, LongListsLetMessagesRunEvery300Rows) {
  for (int i = 0; i < 650; ++i) Add(L"C:\\t\\" + std::to_wstring(i) + L".exe", L"", 0);
  SaveAndForget();
  pending_threats::LoadScanResults(view_, true, false);
  view_.rows.resize(10);  // rows already listed count on
  pending_threats::LoadScanResults(view_, false, true);
  EXPECT_EQ(view_.rows.size(), 660u);
  EXPECT_EQ(view_.yields, 2);  // at 300 and 600
  EXPECT_EQ(view_.log.back(), L"650 个未处理的威胁");
}

// The rebuild after a scan shows the collection's threats still to be
// handled: unhandled ones of any method and one waiting for a restart, not
// those quarantined, deleted, cleaned or ignored.
TEST_F(PendingRows, RebuildShowsTheCollectionsThreatsStillToBeHandled) {
  view_.rows.resize(4);
  Add(L"C:\\quarantined.exe", L"", 0, 6);
  Add(L"C:\\unhandled.exe", L"", 1);
  Add(L"C:\\deleted.exe", L"", 0, 2);
  Add(L"C:\\cleaned.exe", L"", 0, 1);
  Add(L"C:\\ignored.exe", L"", 0, 4);
  Add(L"C:\\restart.exe", L"", 0, 2)->Pending = true;
  Add(L"C:\\scan.exe", L"", 0);
  pending_threats::LoadScanResultsEx(view_);
  std::vector<std::wstring> files;
  for (const ThreatRow& row : view_.rows) files.push_back(row.File);
  EXPECT_EQ(files,
            (std::vector<std::wstring>{L"C:\\unhandled.exe", L"C:\\restart.exe", L"C:\\scan.exe"}));
  ASSERT_EQ(view_.rows.size(), 3u);
  EXPECT_EQ(view_.rows[0].IdentifiedIndex, 2);
  EXPECT_EQ(view_.rows[2].IdentifiedIndex, 7);
  EXPECT_TRUE(view_.log.empty());
  EXPECT_TRUE(view_.visible);
}

}  // namespace
