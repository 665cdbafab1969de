// The threat details window over a finding of the behaviour heuristic: its
// details show the heuristic's description, the risk and the rules the risk
// stands on, whole in their box, and a picture is kept for looking at.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include "actions/threat_collection.h"
#include "detection/file_type.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "page_check.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road/threat_scanner.h"
#include "startup/settings_env.h"
#include "support/gui_support.h"
#include "windows/threat_item/threat_item.h"

namespace {

TEST(PageCheck, ThreatItemOfAHeuristicFinding) {
  if (!basCoreEngine::AreFileTypesLoaded()) basCoreEngine::BuildDefaultFileTypeSignatures();
  SettingsEnv env;
  const std::wstring fixtures = testing_support::FixtureDir("windows");
  FileFuncs().MakePath(DataFolder());
  ASSERT_TRUE(CopyFileW((fixtures + L"data\\KorvantaCore.kph").c_str(),
                        basProvocativeHeuristic::GetRuleFilePath().c_str(), FALSE));
  basProvocativeHeuristic::LoadRules();
  const std::wstring file = env.dir() / L"可疑程序.exe";
  ASSERT_TRUE(CopyFileW((fixtures + L"pe\\suspicious64.exe").c_str(), file.c_str(), FALSE));

  // The finding as the scan road reports it: the description before the path.
  cThreatScanner scanner;
  BehaviorVerdict v;
  scanner.ScanBehaviors(file, static_cast<int32_t>(*os::FileSize(file)), kFileTypePE, v);
  ASSERT_TRUE(v.blnFound);
  std::wstring name = v.strThreatName;
  bool is_new = false;
  int32_t position = 0;
  ThreatItemRef item = basCoreEngine::AddThreatItem(true, file, L"", 0, v.strResults + L"-->>" + file,
                                                    name, kFileTypePE, -1, -1, 0, 7, 0, is_new,
                                                    false, position);
  ASSERT_TRUE(item);

  threat_item::frmThreatItem detail;
  detail.SetItem(item);
  detail.Show();
  detail.ShowThreatItemEx();
  testing_support::PumpUntilIdle();
  const std::wstring shown = detail.BoxText(L"txtFullInfo");
  EXPECT_NE(shown.find(L"，风险" + std::to_wstring(v.lngRisks) + L"%，规则：Inject.RemoteThread"),
            std::wstring::npos)
      << text::ToUtf8(shown);
  // The whole text shows: its last character lies inside the box.
  HWND box = detail.Control(L"txtFullInfo");
  ASSERT_NE(box, nullptr);
  const int length = GetWindowTextLengthW(box);
  const LRESULT at = SendMessageW(box, EM_POSFROMCHAR, static_cast<WPARAM>(length - 1), 0);
  RECT rc;
  GetClientRect(box, &rc);
  ASSERT_NE(at, -1);
  EXPECT_LT(static_cast<short>(HIWORD(at)) + page_check::Dpi() / 8, rc.bottom)
      << "the details' last line is cut off";
  EXPECT_NE(page_check::KeepPicture(detail.hWnd(), "threat-item-heuristic"), L"");
  detail.Unload();
  basProvocativeHeuristic::SetRules({});
}

}  // namespace
