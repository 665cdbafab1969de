// The threat detail window's page: the window on the second of three found
// threats, a database detection of a file not yet handled; the button shows
// it again after its close box hid it.
#include "actions/threat_collection.h"
#include "demo_button_panel.h"
#include "demo_page.h"
#include "windows/threat_item/threat_item.h"

void BuildPage_threat_item(DemoPage& page) {
  auto& detail = page.Make<threat_item::frmThreatItem>();
  // The page takes its own title once the window is drawn: a screenshot
  // that waits for the title shows the window whole.
  const std::wstring title = demo_page::OpeningTitle(page.form);
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 4200, 600);
  panel.AddButton(L"显示威胁详细信息", 0, 0, 2400, 420, [&detail] {
    detail.Show();
    detail.ShowThreatItemEx();
  });
  panel.Post([&detail, form = page.form, title] {
    basCoreEngine::ResetFoundThreats();
    const wchar_t* files[] = {L"C:\\WINDOWS\\TEMP\\setup.exe",
                              L"D:\\下载\\游戏补丁\\patch.exe", L"E:\\autorun.inf"};
    const wchar_t* names[] = {L"Trojan.Agent.kx", L"Trojan.PSW.Game", L"Worm.Autorun"};
    for (int i = 0; i < 3; ++i) {
      std::wstring name = names[i];
      bool is_new = false;
      int32_t at = -1;
      if (auto item = basCoreEngine::AddThreatItem(true, files[i], L"", 0,
                                                   std::wstring(files[i]) + L"->payload.dll", name,
                                                   2, 3 + i, -1, 0, 7, 0, is_new, false, at))
        item->FileSize = 48128 * (i + 1);
    }
    detail.SetThreatScanMethod(0);
    detail.SetThreatIndex(2);
    detail.Show();
    detail.ShowThreatItemEx();
    demo_page::TitleWhenDrawn(form, detail.hWnd(), title);
  });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    basCoreEngine::ResetFoundThreats();
  }));
}
