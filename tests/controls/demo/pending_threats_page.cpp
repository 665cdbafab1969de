// The pending-threats window's page: the window, in a window of its own, with
// the threats earlier runs left unhandled (files in several folders and one
// text threat) as its rows; the button shows it again after its close box
// hid it.
#include "actions/threat_collection.h"
#include "demo_button_panel.h"
#include "demo_page.h"
#include "windows/pending_threats/pending_threats.h"

namespace {

void Fill(frmPendingThreats& window) {
  basCoreEngine::ResetFoundThreats();
  struct Threat {
    const wchar_t *file, *text, *name;
    int32_t method, index;
  } threats[] = {
      {L"C:\\Documents and Settings\\用户\\桌面\\readme.exe", L"", L"Worm.Autorun", 0, 3},
      {L"C:\\WINDOWS\\TEMP\\setup.exe", L"", L"Trojan.Agent.kx", 1, 5},
      {L"D:\\下载\\游戏补丁.exe", L"", L"Trojan.PSW.Game", 0, 9},
      {L"", L"http://bad.example/木马.js", L"Script.Downloader", 1, 11},
  };
  for (const Threat& t : threats) {
    std::wstring name = t.name;
    bool is_new = false;
    int32_t at = -1;
    basCoreEngine::AddThreatItem(true, t.file, t.text, t.method, *t.file ? t.file : t.text, name, 2,
                                 t.index, -1, 0, 7, 0, is_new, true, at);
  }
  window.Init();
  window.LoadScanResultsEx();
}

}  // namespace

void BuildPage_pending_threats(DemoPage& page) {
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 4200, 600);
  panel.AddButton(L"显示未处理的威胁", 0, 0, 2400, 420, [] { ShowPendingThreats(); });
  // The page takes its own title once the window is drawn: a screenshot
  // that waits for the title shows the window whole.
  const std::wstring title = demo_page::OpeningTitle(page.form);
  panel.Post([form = page.form, title] {
    Fill(PendingThreatsWindow());
    ShowPendingThreats();
    demo_page::TitleWhenDrawn(form, PendingThreatsWindow().hWnd(), title);
  });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    PendingThreatsWindow().Unload();
    basCoreEngine::ResetFoundThreats();
  }));
}
