// The behaviour-defence window's page: the window, in a window of its own,
// with two program files held from a temporary folder (the second shown,
// its countdown running for the automatic delete); the button shows it again.
#include <windows.h>

#include "demo_button_panel.h"
#include "demo_page.h"
#include "protection/defence_rules.h"
#include "startup/realtime_shield_options.h"
#include "windows/provocative_defence/frm_provocative_defence.h"

namespace {

PendingFileRef HoldFile(const std::wstring& folder, const wchar_t* name, int32_t type) {
  auto item = std::make_shared<cPendingFile>();
  item->File = folder + name;
  HANDLE h = CreateFileW(item->File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  item->MD5 = L"5d41402abc4b2a76b9719d911017c592";
  basProvocativeDefence::AddPendingDefence(item, type);
  return item;
}

}  // namespace

void BuildPage_provocative_defence(DemoPage& page) {
  wchar_t temp[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"korvanta-defence-demo\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  o.PendingDefenceAutoAction = 1;
  o.PendingDefenceAutoActionInterval = 600;  // a countdown that outlasts the page
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 4200, 600);
  panel.AddButton(L"显示启发式防御", 0, 0, 2400, 420, [] { ProvocativeDefenceWindow().Show(); });
  panel.Post([folder] {
    HoldFile(folder, L"setup_tmp.exe", 0);
    PendingFileRef shown = HoldFile(folder, L"svchost32.exe", 2);
    ProvocativeDefenceWindow().SetPendingFile(shown);
    ProvocativeDefenceWindow().Show();
  });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [folder](void*) {
    ProvocativeDefenceWindow().AskClose = [](const std::wstring&, HWND) { return IDYES; };
    ProvocativeDefenceWindow().Unload();
    basProvocativeDefence::PendingDefences().Clear();
  }));
}
