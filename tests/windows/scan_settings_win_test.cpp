// The scan settings page and the scan level page hosted in the page frame
// over a real settings file, driven by real clicks and keys; their questions
// are answered through the message boxes' buttons, the options window's part
// is the test's recorded host (whose level save is the store's real one).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/listview/listview.h"
#include "detection/scan_presets.h"
#include "foundation/ini.h"
#include "foundation/text_codec.h"
#include "option_test_form.h"
#include "page_check.h"
#include "page_frame.h"
#include "recorded_scan_options_host.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_env.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/main/main_window_services.h"
#include "windows/options/scan_level_slider.h"
#include "windows/scan_settings/scan_options_host.h"
#include "windows/scan_settings/scan_page_parts.h"
#include "windows/scan_settings/scan_settings_page.h"
#include "windows/scan_settings/scan_strategy_page.h"
#include "xdo_input.h"

namespace {

using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;

constexpr wchar_t kLowestQuestion[] =
    L"把启发式行为分析调到最低，意味着可以扫描出更多的潜在威胁。\r\n"
    L"但是，也可能把系统自带的正常文件作为潜在威胁。是否继续？";
constexpr wchar_t kUnknownPackerQuestion[] =
    L"启用“探测未知壳”可能会对一些文件误报，您确认要启用吗？";
constexpr wchar_t kFullScanQuestion[] = L"全面扫描速度慢，会使用较长的时间，你仍然要选择吗？";

using testing_support::Ticked;
// CB_GETCURSEL gives -1 when nothing is selected, which Shown turns into an empty text.
int Row(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
std::wstring Shown(HWND combo) {
  const int row = Row(combo);
  if (row < 0) return L"";
  // The length message leaves out the terminating null, hence the extra character; CB_GETLBTEXT
  // then returns the length copied without it, and the resize cuts the null off again.
  std::wstring text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, row, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(
      SendMessageW(combo, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// The level 3 preset of the system scan without the unknown-packer search.
ScanSettingsRecord Level3() {
  // The unknown-packer search is switched off because OK asks a question whenever it is ticked,
  // which would get in the way of the other tests. Size 150 shows as "300", and threshold 60 falls
  // in the middle band, away from the lowest row that asks.
  ScanSettingsRecord r;
  basCoreEngine::ApplyScanLevelPreset(r, 0, 3);
  r.IdentifyUnknownPackedPE = 0;
  r.PackageLargestFileSize = 150;
  r.ProvocativeHeuristic = 60;
  return r;
}

// A settings file, the frame with both pages, the stand-in host and the
// main window's dialog owner.
class ScanPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file and the settings in memory both start at level 2, so a test that works at level 3
    // can see which of the two a button changed.
    env_.WriteFile("SystemScanStrategyLevel=2\r\nRealtimeShieldStrategyLevel=2\r\n");
    basDefender::Settings().SystemScanStrategyLevel = 2;
    basDefender::Settings().RealtimeShieldStrategyLevel = 2;
    SetScanOptionsHost(&host_);
    MainForm().SetHWnd(frame_.hwnd());
    frame_.AddPage(L"frmScanSettings", settings_);
    frame_.AddPage(L"frmScanStrategy", strategy_);
    // Real clicks go to whatever window lies under the pointer, so the frame is kept on top.
    // SWP_NOSIZE makes the two zero sizes count for nothing.
    SetWindowPos(frame_.hwnd(), HWND_TOPMOST, 10, 10, 0, 0, SWP_NOSIZE);
  }
  void TearDown() override {
    // The hook holds this fixture's address and the host is one of its members, so both are taken
    // back before the fixture is destroyed; otherwise the next page to ask something would call
    // into a dead object.
    scan_page_parts::SetMessageHook(nullptr);
    SetScanOptionsHost(nullptr);
    MainForm().SetHWnd(nullptr);
    settings_.Unload();
    strategy_.Unload();
  }
  // Method 0 is the system scan and 1 real-time protection. The page is loaded before it is shown,
  // and calling this again refills the same page object. A failed ASSERT leaves this helper only,
  // not the test that called it.
  void ShowSettings(const ScanSettingsRecord& r, int32_t level, int32_t method) {
    basDefender::LoadScanSettingsToForm(settings_, r, level, method);
    ASSERT_TRUE(frame_.ShowPage(L"frmScanSettings"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    PumpUntilIdle();
  }
  void ShowStrategy(int32_t method) {
    basDefender::LoadScanStrategyToForm(strategy_, method);
    ASSERT_TRUE(frame_.ShowPage(L"frmScanStrategy"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    PumpUntilIdle();
  }
  HWND S(const wchar_t* name) { return settings_.Control(name); }
  // A real click on a button; done() is the state it leads to.
  void Click(HWND button, const std::function<bool()>& done, const char* what) {
    // The click is real input and arrives later through the message queue, so the state is waited
    // for rather than read at once. The last pump lets work that follows the awaited state finish
    // before the test checks it.
    ASSERT_TRUE(xdo::ClickCentre(button));
    ASSERT_TRUE(frame_.PumpUntil(done)) << what;
    PumpUntilIdle();
  }
  // The whole recorded text must match, arguments included.
  bool Called(const std::wstring& call) {
    for (const std::wstring& c : host_.Calls())
      if (c == call) return true;
    return false;
  }
  std::vector<uint8_t> File() { return testing_support::ReadAll(env_.file()); }
  // The page's messages answered through the hook: each text and its flags kept.
  void AnswerWith(int32_t answer) {
    // The hook stands in for the message box: it returns the answer at once, so no modal loop
    // runs, and keeps text and flags for the test. Answers pile up in asked_ until a test clears
    // it.
    scan_page_parts::SetMessageHook([this, answer](const std::wstring& text, int32_t flags) {
      asked_.push_back(text);
      flags_.push_back(flags);
      return answer;
    });
  }
  std::vector<std::wstring> asked_;
  std::vector<int32_t> flags_;

  // Members are destroyed in reverse order: both pages go before the frame that holds them, and
  // the settings file's environment goes last.
  SettingsEnv env_;
  RecordedScanOptionsHost host_;
  PageFrame frame_{L"Korvanta windows - scan pages", 720, 480};
  frmScanSettings settings_;
  frmScanStrategy strategy_;
};

TEST_F(ScanPagesTest, ArchivesOnThenOffEnableThenDisableThePasswordBox) {
  ShowSettings(Level3(), 3, 0);
  EXPECT_TRUE(Ticked(S(L"chkIncludePakcages")));
  EXPECT_TRUE(IsWindowEnabled(S(L"chkPackagePassword")));
  // The record's 150 reads as "300" because the list shows twice the stored value.
  EXPECT_EQ(Shown(S(L"cboPackageLargestFileSize")), L"300");
  ScanSettingsRecord off = Level3();
  // Size 0 turns archives off and depth 0 selects no row, so the page should show "50" in a
  // disabled size list and an empty depth list.
  off.PackageLargestFileSize = 0;
  off.MaxPackageDepth = 0;
  // The same page is filled a second time, so anything left enabled by the first record would be
  // noticed.
  ShowSettings(off, 3, 0);
  EXPECT_FALSE(Ticked(S(L"chkIncludePakcages")));
  EXPECT_EQ(Shown(S(L"cboPackageLargestFileSize")), L"50");
  EXPECT_EQ(Row(S(L"cboMaxPackageDepth")), -1);
  for (const wchar_t* name :
       {L"chkPackagePassword", L"cboPackageLargestFileSize", L"cboMaxPackageDepth"})
    EXPECT_FALSE(IsWindowEnabled(S(name))) << name;
  // A click on the box turns the three on again.
  Click(S(L"chkIncludePakcages"), [&] { return IsWindowEnabled(S(L"chkPackagePassword")); },
        "a click on the archive box enabled nothing");
  EXPECT_TRUE(IsWindowEnabled(S(L"cboMaxPackageDepth")));
}

TEST_F(ScanPagesTest, ThresholdOf30AsksAtOnceNoLeavesLowAndOkStores55) {
  // Filling with threshold 60 first puts the list above its lowest row; the question depends on
  // the row moving there, as 30 makes it do next.
  ShowSettings(Level3(), 3, 0);
  EXPECT_EQ(Shown(S(L"cboProvocativeHeuristic")), L"一般");
  ScanSettingsRecord low = Level3();
  low.ProvocativeHeuristic = 30;
  BoxAnswer box;
  // The question opens inside ShowSettings and blocks it until answered, so AnswerBox has to be
  // wrapped round the call to press No while the box is up.
  AnswerBox(IDNO, box, [&] { ShowSettings(low, 3, 0); });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, kLowestQuestion);
  // No moves the list one row up from the lowest instead of leaving 30 in place, and that row's
  // value is the 55 stored below.
  EXPECT_EQ(Shown(S(L"cboProvocativeHeuristic")), L"低");
  Click(S(L"cmdConfirm"), [&] { return Called(L"ShowSystemScanStrategy"); },
        "OK did not return to the level page");
  EXPECT_EQ(env_.Key(L"SystemScan.3.ProvocativeHeuristic"), L"55");
  // OK changes three things: the key of level 3 in the file, the current record and the level in
  // memory. The level key in the file stays at 2.
  EXPECT_EQ(basDefender::SystemScanSettings().ProvocativeHeuristic, 55);
  EXPECT_EQ(basDefender::Settings().SystemScanStrategyLevel, 3);
  // The level itself is the level page's to store.
  EXPECT_EQ(env_.Key(L"SystemScanStrategyLevel"), L"2");
  EXPECT_TRUE(Called(L"UpdateSystemScanner"));
  EXPECT_TRUE(settings_.Modified());
}

TEST_F(ScanPagesTest, NoThreatTypeSaysSoAndLeavesTheFile) {
  ShowSettings(Level3(), 3, 0);
  controls::ucListView& types = *settings_.ThreatTypes();
  // All four types are unticked, which is the one state in which OK refuses to store.
  for (int k = 0; k < 4; ++k) types.SetItemChecked(k, false);
  const std::vector<uint8_t> before = File();
  AnswerWith(IDOK);
  Click(S(L"cmdConfirm"), [&] { return !asked_.empty(); }, "OK asked nothing");
  EXPECT_EQ(asked_, std::vector<std::wstring>{L"请选择威胁类型"});
  // The flags hold the information icon alone; MB_OK is 0, so the box has just an OK button.
  EXPECT_EQ(flags_, std::vector<int32_t>{MB_ICONINFORMATION});
  EXPECT_EQ(File(), before);
  // No recorded call means that the page neither went back to the level page nor had the scanner
  // updated.
  EXPECT_TRUE(host_.Calls().empty());
  EXPECT_FALSE(settings_.Modified());
}

TEST_F(ScanPagesTest, TheUnknownPackerSearchAsksAtEveryOkAndNoStoresNothing) {
  ShowSettings(Level3(), 3, 0);
  // Level3 leaves this box clear, so one click ticks it.
  Click(S(L"chkIdentifyUnknownPackedPE"), [&] { return Ticked(S(L"chkIdentifyUnknownPackedPE")); },
        "the click did not tick the unknown-packer box");
  const std::vector<uint8_t> before = File();
  // No comes first: it leaves the page open with the box still ticked, so the second OK has to ask
  // again, and Yes then stores.
  for (int answer : {IDNO, IDYES}) {
    // Cleared on each turn, because the wait below ends as soon as anything was asked and the
    // answer of the turn before would satisfy it at once.
    asked_.clear();
    AnswerWith(answer);
    Click(S(L"cmdConfirm"), [&] { return !asked_.empty(); }, "OK asked nothing");
    EXPECT_EQ(asked_, std::vector<std::wstring>{kUnknownPackerQuestion}) << answer;
    // flags_ is not cleared between the turns, so the newest entry is the one to check.
    EXPECT_EQ(flags_.back(), MB_YESNO | MB_ICONQUESTION);
    if (answer == IDNO) {
      EXPECT_EQ(File(), before);
      EXPECT_TRUE(host_.Calls().empty());
    }
  }
  EXPECT_EQ(env_.Key(L"SystemScan.3.IdentifyUnknownPackedPE"), L"1");
}

TEST_F(ScanPagesTest, OkForRealTimeProtectionChangesOnlyItsLevelsKeys) {
  // The page is filled for the system scan first and then for real-time protection, so OK has to
  // go by the method of the last load and not by that of the first.
  ShowSettings(Level3(), 3, 0);
  // A copy of the current record, compared at the end to show that an OK for real-time protection
  // leaves the system scan's settings in memory alone.
  const ScanSettingsRecord system_before = basDefender::SystemScanSettings();
  ScanSettingsRecord r;
  basCoreEngine::ApplyScanLevelPreset(r, 1, 2);
  r.IdentifyUnknownPackedPE = 0;
  ShowSettings(r, 2, 1);
  // A found action chosen by a click: the clean boxes follow option 1 only.
  Click(S(L"optFoundThreat(1)"), [&] { return Ticked(S(L"optFoundThreat(1)")); },
        "the click did not choose the clean action");
  EXPECT_TRUE(IsWindowEnabled(S(L"chkFoundThreatCleanInfected")));
  // The keys are listed from the file itself, so the check covers keys that OK adds and not just a
  // fixed set of names.
  cINI ini;
  ini.SetPath(env_.file());
  ini.SetSection(L"Korvanta");
  std::vector<std::wstring> keys;
  int32_t count = 0;
  ini.GetKeys(keys, count);
  std::map<std::wstring, std::wstring> before;
  for (const std::wstring& k : keys) before[k] = env_.Key(k);
  Click(S(L"cmdConfirm"), [&] { return Called(L"ShowRealTimeScanStrategy"); },
        "OK did not return to the real-time level page");
  ini.GetKeys(keys, count);
  // Without this the loop below could pass with nothing stored, since it complains only about keys
  // that changed.
  ASSERT_GT(keys.size(), before.size()) << "OK stored no keys";
  for (const std::wstring& k : keys) {
    // A new key has no earlier value; the marker makes it count as changed, so it too must carry
    // the prefix of real-time level 2.
    const std::wstring was = before.count(k) ? before[k] : L"<absent>";
    if (env_.Key(k) != was) {
      EXPECT_TRUE(k.starts_with(L"RealtimeShield.2.")) << text::ToUtf8(k);
    }
  }
  EXPECT_EQ(env_.Key(L"RealtimeShield.2.FoundAction"), L"1");
  EXPECT_EQ(basDefender::RealtimeShieldSettings().FoundAction, 1);
  EXPECT_EQ(DifferingFields(basDefender::SystemScanSettings(), system_before), L"");
  // The system scanner is updated after an OK for the system scan, as the threshold test sees, and
  // not after one for real-time protection.
  EXPECT_FALSE(Called(L"UpdateSystemScanner"));
}

TEST_F(ScanPagesTest, CancelStoresNothingAndGoesBack) {
  // Method 1 decides where cancel goes back to: the real-time level page, not the system scan's.
  ShowSettings(Level3(), 3, 1);
  const std::vector<uint8_t> before = File();
  Click(S(L"cmdCancel"), [&] { return Called(L"ShowRealTimeScanStrategy"); },
        "cancel did not return to the real-time level page");
  EXPECT_EQ(File(), before);
}

TEST_F(ScanPagesTest, DefaultLevelFillsTheCurrentRecordAndSavesNothing) {
  basDefender::Settings().SystemScanStrategyLevel = 3;
  // The record is emptied first, so the preset filled in by the button can be told from what was
  // there before.
  basDefender::SystemScanSettings() = ScanSettingsRecord{};
  ShowStrategy(0);
  // The slider follows the level in memory, 3, although the file still says 2.
  EXPECT_EQ(strategy_.Slider()->ScanStrategyLevel(), 3);
  const std::vector<uint8_t> before = File();
  Click(strategy_.Control(L"cmdDefaultStrategy"),
        [&] { return basDefender::SystemScanSettings().ScanStrategyLevel == 3; },
        "the default button did not fill the current record");
  ScanSettingsRecord preset;
  basCoreEngine::ApplyScanLevelPreset(preset, 0, 3);
  EXPECT_EQ(DifferingFields(basDefender::SystemScanSettings(), preset), L"");
  // The button changes the record in memory and stops there; neither the file nor the host hears
  // of it.
  EXPECT_EQ(File(), before);
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(ScanPagesTest, OkStoresTheLevelAndLeavesTheOptions) {
  ShowStrategy(0);
  EXPECT_EQ(strategy_.Slider()->ScanStrategyLevel(), 2);
  // The level is set directly on the slider, so this test depends on neither the mouse nor the
  // keys to move it.
  strategy_.Slider()->SetScanStrategyLevel(3);
  Click(strategy_.Control(L"cmdConfirm"), [&] { return Called(L"Quit"); },
        "OK did not leave the options");
  // The order counts: the level is saved first, then the scanner is updated, and leaving the
  // options comes last.
  EXPECT_EQ(host_.Calls(),
            (std::vector<std::wstring>{L"SaveOption frmScanStrategy", L"UpdateSystemScanner",
                                       L"Quit"}));
  EXPECT_EQ(env_.Key(L"SystemScanStrategyLevel"), L"3");
  EXPECT_EQ(basDefender::Settings().SystemScanStrategyLevel, 3);
  // The level's own keys are stored as well; the file must agree with the record in memory,
  // whatever level that record names.
  EXPECT_EQ(env_.Key(L"SystemScan.3.ScanStrategyLevel"),
            std::to_wstring(basDefender::SystemScanSettings().ScanStrategyLevel));
}

TEST_F(ScanPagesTest, CustomLevelOpensTheSettingsOfTheRealTimeLevel) {
  // Real-time protection is set to 3 while the system scan stays at 2, so the slider shows which
  // of the two the page read.
  basDefender::Settings().RealtimeShieldStrategyLevel = 3;
  ShowStrategy(1);
  EXPECT_EQ(strategy_.Slider()->ScanStrategyLevel(), 3);
  EXPECT_EQ(strategy_.Slider()->ScanMethod(), 1);
  Click(strategy_.Control(L"cmdCustomizeStrategy"), [&] { return Called(L"ShowRealTimeSettings"); },
        "the custom button did not open the real-time settings");
  // The recorded host notes the call without changing the page, so the same page is still there
  // for the cancel click.
  Click(strategy_.Control(L"cmdCancel"), [&] { return Called(L"ShowRealTimeOption"); },
        "cancel did not return to the protection options");
}

TEST_F(ScanPagesTest, TheFKeyMovesTheSliderToFullAndTheSliderAsks) {
  ShowStrategy(0);
  // The key goes to the window with the focus, so a button of the page is given it first; the page
  // has to pick the letter up from there.
  SetFocus(strategy_.Control(L"cmdConfirm"));
  BoxAnswer box;
  // The slider's question is modal, so the key is sent inside AnswerBox, which presses Yes; the
  // pump keeps messages moving until the box has been seen.
  AnswerBox(IDYES, box, [&] {
    ASSERT_TRUE(xdo::Key(strategy_.Control(L"cmdConfirm"), L"f"));
    frame_.PumpUntil([&] { return box.shown; });
  });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, kFullScanQuestion);
  EXPECT_EQ(strategy_.Slider()->ScanStrategyLevel(), 4);
  // The key went to the main window's keys first.
  bool handed = false;
  // 70 is the virtual key code of F. The result is collected over all recorded calls because
  // others may stand before or after this one.
  for (const std::wstring& c : testing_support::MainCalls()) handed |= c == L"HandleMainKeys 70 0";
  EXPECT_TRUE(handed);
  // Q goes down to lightning without a question.
  SetFocus(strategy_.Control(L"cmdConfirm"));
  // The slider is at 4 after the Yes above, so reaching 1 shows that Q moved it.
  ASSERT_TRUE(xdo::Key(strategy_.Control(L"cmdConfirm"), L"q"));
  EXPECT_TRUE(frame_.PumpUntil([&] { return strategy_.Slider()->ScanStrategyLevel() == 1; }))
      << "Q did not move the slider to level 1";
}

// The pages' texts read back and measured against their windows, at the
// density of the run (scan_settings_win_test.sh runs 96 and 120 DPI); the
// pictures are kept.
void CheckPage(HWND page, const char* picture) {
  // Each problem is a non-fatal failure of its own, so all are listed and the picture is still
  // kept. The picture is of the top-level window, frame included.
  const std::vector<std::wstring> problems = page_check::Problems(page);
  for (const std::wstring& p : problems) ADD_FAILURE() << text::ToUtf8(p);
  page_check::KeepPicture(GetAncestor(page, GA_ROOT), picture);
}

// The rows of a check list fit its column beside the box and icon.
void CheckListRows(controls::ucListView& lv) {
  HWND list = lv.ListHwnd();
  RECT client;
  GetClientRect(list, &client);
  HDC dc = GetDC(list);
  // A device context from GetDC starts with the system font, so the list's own font is selected
  // before measuring; otherwise the widths would belong to another font.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  for (int32_t i = 0; i < lv.Count(); ++i) {
    // LVM_GETITEMRECT reads from the left field which part is wanted and then overwrites the
    // structure with that part's rectangle.
    RECT label{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&label));
    const std::wstring text = lv.ItemText(i);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The text needs 4 pixels more than its own width, so a label that fits exactly still fails.
    EXPECT_LE(size.cx + 4, label.right - label.left) << text::ToUtf8(text);
    EXPECT_LE(label.right, client.right) << text::ToUtf8(text) << " is cut off";
    EXPECT_LE(label.bottom, client.bottom) << text::ToUtf8(text) << " is below the list";
  }
  // The old font goes back before the context is released, as the list still owns the one
  // selected.
  SelectObject(dc, old);
  ReleaseDC(list, dc);
}

TEST(ScanPagesPicture, SettingsPage) {
  SettingsEnv env;
  env.WriteFile("");
  // The page's size is given in twips. At 96 DPI a pixel is 15 twips, so 8520 gives 568 and 5865
  // gives 391, plus 2 pixels each; at 120 DPI the page grows accordingly.
  const int width = static_cast<int>(8520 / controls::TwipsPerPixelX()) + 2;
  const int height = static_cast<int>(5865 / controls::TwipsPerPixelY()) + 2;
  PageFrame frame(L"Korvanta windows - scan settings page", width, height);
  frmScanSettings page;
  frame.AddPage(L"frmScanSettings", page);
  ScanSettingsRecord r = Level3();
  // Found action 1 enables the clean boxes, so the picture shows them in their enabled state.
  r.FoundAction = 1;
  basDefender::LoadScanSettingsToForm(page, r, 3, 0);
  ASSERT_TRUE(frame.ShowPage(L"frmScanSettings"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  PumpUntilIdle();
  // The counts are checked first, because CheckListRows would pass on an empty list without
  // measuring anything.
  ASSERT_EQ(page.ScanObjects()->Count(), 12);
  ASSERT_EQ(page.ThreatTypes()->Count(), 4);
  CheckListRows(*page.ScanObjects());
  CheckListRows(*page.ThreatTypes());
  CheckPage(page.hwnd(), "scan-settings");
}

TEST(ScanPagesPicture, StrategyPage) {
  SettingsEnv env;
  env.WriteFile("");
  basDefender::Settings().SystemScanStrategyLevel = 3;
  // At 96 DPI 7440 twips are 496 pixels and 5370 are 358, each with 2 added.
  const int width = static_cast<int>(7440 / controls::TwipsPerPixelX()) + 2;
  const int height = static_cast<int>(5370 / controls::TwipsPerPixelY()) + 2;
  PageFrame frame(L"Korvanta windows - scan level page", width, height);
  frmScanStrategy page;
  frame.AddPage(L"frmScanStrategy", page);
  basDefender::LoadScanStrategyToForm(page, 0);
  ASSERT_TRUE(frame.ShowPage(L"frmScanStrategy"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  PumpUntilIdle();
  EXPECT_EQ(page.Slider()->StrategyName(), L"扫描级别－高级");
  CheckPage(page.hwnd(), "scan-strategy");
  // The settings are shared by the whole process, so level 2 is put back for whatever runs next.
  basDefender::Settings().SystemScanStrategyLevel = 2;
}

}  // namespace
