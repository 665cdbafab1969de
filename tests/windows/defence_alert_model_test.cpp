// The behaviour-defence window's texts and its decisions on the held files,
// with a recording runner in place of the file operations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/dialogs/timed_message_box.h"
#include "protection/defence_rules.h"
#include "windows/provocative_defence/defence_alert_model.h"

namespace {

namespace pd = basProvocativeDefence;
namespace da = basDefenceAlert;

// Checks the texts of the behaviour-defence window and what each command does to a held file. The
// text builders are called directly; the commands run through a runner that logs each call and
// returns preset results, so a test can compare the order of operations as well as the final state
// and text. The tests that use the fixture may fill one list shared by the process, which is
// emptied before and after each of them. Items carry a numeric state, 0 while undecided, and the
// later tests show how that state decides which files are acted on, which commands are offered and
// which entries are removed.
TEST(DefenceAlertTexts, FolderDetailSignatureAndNames) {
  const std::wstring detail = da::DetailText(2);
  // The danger level is the first line, so everything before the first line break must match
  // exactly; the later parts are only searched for.
  EXPECT_EQ(detail.substr(0, detail.find(L"\r\n")), L"危险级别：很高");
  EXPECT_NE(detail.find(L"\r\n\r\n描述：该文件正在尝试写入到[Windows系统目录]，这很可能是"),
            std::wstring::npos);
  EXPECT_NE(detail.find(L"\r\n\r\n建议：如果您能确认这个文件是安全可靠的"), std::wstring::npos);
  EXPECT_EQ(da::DescribeFolder(0).folder, L"临时目录");
  EXPECT_EQ(da::DescribeFolder(1).level, L"很高");
  EXPECT_EQ(da::DescribeFolder(3).level, L"高");
  // An index past the known folders gives an empty name, and the detail text for 7 still builds
  // its sentence, with empty brackets.
  EXPECT_EQ(da::DescribeFolder(4).folder, L"");
  EXPECT_NE(da::DetailText(7).find(L"写入到[]，"), std::wstring::npos);

  EXPECT_EQ(da::SignatureLine(true, L"Korvanta Test Signer"), L"数字签名：Korvanta Test Signer");
  // A signature without a signer's name is worded differently from no signature at all.
  EXPECT_EQ(da::SignatureLine(true, L""), L"数字签名：存在未知签名");
  EXPECT_EQ(da::SignatureLine(false, L""), L"数字签名：没有发现签名");

  // The number is written as eight upper-case hex digits padded with zeros: 4660 is 0x1234, hence
  // 00001234. The items below have a FileSize of 4660 and expect this same name.
  EXPECT_EQ(da::QuarantineThreatName(4660), L"Heur/Sups.Malware.00001234");
  EXPECT_EQ(da::QuarantineThreatName(0x7ABCDEF0), L"Heur/Sups.Malware.7ABCDEF0");
  EXPECT_EQ(da::CountdownCaption(44, 1), L"44 秒后自动 删除");
  // The flag set keeps the hash's letters as given; cleared, it lowers them.
  EXPECT_EQ(da::Md5Line(L"ABCdef01", true), L"MD5：ABCdef01");
  EXPECT_EQ(da::Md5Line(L"ABCdef01", false), L"MD5：abcdef01");
  // The question counts down through the message box's own "\t".
  EXPECT_EQ(modMsgBox::CountdownText(da::CloseQuestion(2), 10),
            L"还存在2个未处理可疑威胁。是否暂时忽略这些可疑威胁？\r\n\r\n"
            L"“是”暂时忽略，“否”保持阻止其被访问，“取消”不关闭本窗口。\r\n\r\n"
            L"将于 10 秒后自动确定。");
}

// Stands in for the file operations. With its defaults each operation on a held file succeeds, so
// a test changes only the result it wants to fail.
class Runner : public da::IDefenceActionRunner {
 public:
  std::vector<std::wstring> calls;
  std::map<std::wstring, bool> held;  // files with a held handle
  bool trust_ok = true, lock_ok = true;
  // A kill result of 3 goes with state 2 in the table below, while 2 leaves the state at 0. The
  // quarantine result 6 goes with state 6.
  int32_t kill_result = 3, quarantine_result = 6;

  int32_t KillFile(std::wstring& file, const std::wstring& name,
                   std::wstring& message) override {
    calls.push_back(L"kill " + file + L" " + name);
    message += kill_result == 3 ? L"已删除" : L"删除失败(备份失败)";
    return kill_result;
  }
  bool Lock(const std::wstring& file) override {
    calls.push_back(L"lock " + file);
    if (lock_ok) held[file] = true;
    return lock_ok;
  }
  bool Trust(const std::wstring& file) override {
    calls.push_back(L"trust " + file);
    return trust_ok;
  }
  bool Unlock(const std::wstring& file) override {
    calls.push_back(L"unlock " + file);
    // Read before it is cleared, so a second unlock of the same file returns false, as does one
    // for a file that was never held.
    const bool was = held[file];
    held[file] = false;
    return was;
  }
  int32_t Quarantine(const std::wstring& file, const std::wstring& name,
                     std::wstring& message) override {
    calls.push_back(L"quarantine " + file + L" " + name);
    // Assigned, where KillFile appends: text already in message is lost here, so the expected
    // prefix cannot come from what the caller put there.
    message = L"已隔离";
    return quarantine_result;
  }
  void Report(const std::wstring& file) override { calls.push_back(L"report " + file); }
};

class DefenceActions : public testing::Test {
 protected:
  void SetUp() override { pd::PendingDefences().Clear(); }
  void TearDown() override { pd::PendingDefences().Clear(); }
  PendingFileRef Hold(const std::wstring& file, int32_t state = 0) {
    auto item = std::make_shared<cPendingFile>();
    item->File = file;
    item->FileSize = 4660;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns the
    // item.
    EXPECT_TRUE(pd::AddPendingDefence(item, 0));
    // Set after the add, so the state a test asks for is the one the item ends with.
    item->State = state;
    runner_.held[file] = true;
    return item;
  }
  Runner runner_;
};

TEST_F(DefenceActions, OneFileTable) {
  // One command on one file: the input, then the state, text and exact calls expected. The
  // trailing members have defaults, so only rows about failed deletion or an already decided file
  // spell them out.
  struct Row {
    int32_t action;
    bool held, trust_ok;
    int32_t state;
    const wchar_t* text;
    std::vector<std::wstring> calls;
    int32_t kill_result = 3;
    bool lock_ok = true;
    int32_t start_state = 0;
  } rows[] = {
      {1, true, true, 2, L"可疑威胁 已删除", {L"unlock f", L"kill f Heur/Sups.Malware.00001234"}},
      // No copy, no deletion: the file is held again, or the text says it is not.
      {1, true, true, 0, L"可疑威胁 删除失败(备份失败)",
       {L"unlock f", L"kill f Heur/Sups.Malware.00001234", L"lock f"}, 2},
      {1, true, true, 0,
       L"可疑威胁 删除失败(备份失败)，注意：该文件正被其他程序使用，未能再次阻止其运行，请尽快处理。",
       {L"unlock f", L"kill f Heur/Sups.Malware.00001234", L"lock f"}, 2, false},
      {2, true, true, 4, L"可疑威胁 成功添加该文件到信任。", {L"unlock f", L"trust f"}},
      {2, true, false, 0, L"可疑威胁 文件到信任失败。", {L"unlock f", L"trust f"}},
      {3, true, true, 5, L"可疑威胁 成功暂时忽略添该文件。", {L"unlock f"}},
      {3, false, true, 0, L"可疑威胁 文件已经暂时忽略了。", {L"unlock f"}},
      {4, true, true, 6, L"可疑威胁 已隔离",
       {L"unlock f", L"quarantine f Heur/Sups.Malware.00001234"}},
      {5, true, true, 0, L"可疑威胁 请在上报威胁中点“上报威胁”按钮。", {L"report f"}},
      // A file the count-down already deleted or quarantined is not acted on again.
      {2, false, true, 2, L"可疑威胁 该文件已经被删除。", {}, 3, true, 2},
      {3, false, true, 6, L"可疑威胁 该文件已经被隔离。", {}, 3, true, 6},
      {1, false, true, 6, L"可疑威胁 该文件已经被隔离。", {}, 3, true, 6},
  };
  for (const Row& row : rows) {
    // A new runner for each row keeps the calls of earlier rows out of the comparison.
    Runner runner;
    runner.held[L"f"] = row.held;
    runner.trust_ok = row.trust_ok;
    runner.kill_result = row.kill_result;
    runner.lock_ok = row.lock_ok;
    cPendingFile item;
    item.File = L"f";
    item.FileSize = 4660;
    item.State = row.start_state;
    EXPECT_EQ(da::ActOnItem(item, row.action, runner), row.text) << row.action;
    EXPECT_EQ(item.State, row.state) << row.action;
    EXPECT_EQ(runner.calls, row.calls) << row.action;
  }
}

// "Apply to all": only the undecided files are acted on; a trusted or
// ignored file is never touched again.
TEST_F(DefenceActions, ApplyToAllTakesOnlyUndecidedFiles) {
  PendingFileRef a = Hold(L"C:\\t\\a.exe");
  PendingFileRef trusted = Hold(L"C:\\t\\trusted.exe", pd::kStateTrusted);
  PendingFileRef b = Hold(L"C:\\t\\b.exe");
  trusted->Result = L"可疑威胁 成功添加该文件到信任。";
  // The current file is named in another letter case than it was stored in, and must still be
  // found as b for its text to be returned.
  const std::wstring current = da::ActOnAll(pd::PendingDefences(), 2, L"c:\\T\\B.EXE", runner_);
  EXPECT_EQ(current, L"可疑威胁 成功添加该文件到信任。");
  // Files are taken in list order and each is unlocked before it is trusted. The already trusted
  // file between them causes no call.
  EXPECT_EQ(runner_.calls,
            (std::vector<std::wstring>{L"unlock C:\\t\\a.exe", L"trust C:\\t\\a.exe",
                                       L"unlock C:\\t\\b.exe", L"trust C:\\t\\b.exe"}));
  EXPECT_EQ(a->State, pd::kStateTrusted);
  EXPECT_EQ(b->State, pd::kStateTrusted);
  EXPECT_EQ(a->Result, L"可疑威胁 成功添加该文件到信任。");
  EXPECT_EQ(b->Result, L"请选择下面的操作");  // the current file's text goes to the window

  // The list-case wording for failures.
  PendingFileRef c = Hold(L"C:\\t\\c.exe");
  // Unlock now returns false for c, which makes ignoring it fail. The other three are trusted by
  // now, so c is the only file acted on.
  runner_.held[c->File] = false;
  // An empty current path matches no file, so no text is returned and the failure is kept in c's
  // own Result.
  EXPECT_EQ(da::ActOnAll(pd::PendingDefences(), 3, L"", runner_), L"");
  EXPECT_EQ(c->Result, L"可疑威胁 注意：暂时忽略该文件失败。");
  EXPECT_EQ(c->State, pd::kStateHeld);
}

// The commands a file's state leaves: none once it is gone, no second trust
// or ignore. Columns: delete, trust, ignore, quarantine, report.
TEST(DefenceAlertCommands, FollowTheFileState) {
  const struct {
    int32_t state;
    bool offered[5];
  } rows[] = {
      {pd::kStateHeld, {true, true, true, true, true}},
      {pd::kStateDeleted, {false, false, false, false, false}},
      {pd::kStateQuarantined, {false, false, false, false, false}},
      {pd::kStateTrusted, {true, false, false, true, true}},
      {pd::kStateIgnored, {true, true, false, true, true}},
  };
  for (const auto& row : rows) {
    // Actions are numbered from 1, so action - 1 picks the column; another action would need
    // another column in each row.
    for (int32_t action = pd::kDefenceActionDelete; action <= pd::kDefenceActionReport; ++action)
      EXPECT_EQ(da::ActionAvailable(row.state, action), row.offered[action - 1])
          << "state " << row.state << " action " << action;
  }
}

TEST_F(DefenceActions, RemovingDecidedOrUndecidedFiles) {
  Hold(L"C:\\t\\held1.exe");
  Hold(L"C:\\t\\deleted.exe", pd::kStateDeleted);
  Hold(L"C:\\t\\held2.exe");
  Hold(L"C:\\t\\ignored.exe", pd::kStateIgnored);
  EXPECT_EQ(da::UndecidedCount(pd::PendingDefences()), 2);
  // True drops the decided files, here the deleted and the ignored one, and keeps the held ones in
  // order; false drops the undecided.
  da::RemoveItemsByState(true);
  // ASSERT stops the test here if the count is wrong, before items 1 and 2 are read. Positions
  // start at 1.
  ASSERT_EQ(pd::PendingDefences().Count(), 2);
  EXPECT_EQ(pd::PendingDefences().Item(1)->File, L"C:\\t\\held1.exe");
  EXPECT_EQ(pd::PendingDefences().Item(2)->File, L"C:\\t\\held2.exe");
  da::RemoveItemsByState(false);
  EXPECT_EQ(pd::PendingDefences().Count(), 0);
}

}  // namespace
