// The real-time results window's page: the window, in a window of its own,
// with what a few minutes of protection leave there (two threats, clean
// files, log lines and counts), shown once the page is on screen; the
// button shows it again after its close box hid it.
#include "actions/threat_collection.h"
#include "demo_button_panel.h"
#include "detection/scan_presets.h"
#include "demo_page.h"
#include "startup/command_line.h"
#include "startup/scan_settings_store.h"
#include "windows/shield_results/shield_results.h"

namespace {

void Fill(frmShieldResults& window) {
  // The real-time settings as the main window reads them; no automatic action.
  basCoreEngine::ApplyScanLevelPreset(basDefender::RealtimeShieldSettings(), 1, 2);
  basDefender::RealtimeShieldSettings().FoundAction = 0;
  window.Init();
  struct Threat {
    const wchar_t *file, *name;
  } threats[] = {{L"C:\\tmp\\setup.exe", L"Trojan.Agent.kx"},
                 {L"C:\\Documents and Settings\\用户\\桌面\\readme.exe", L"Worm.Autorun"}};
  const wchar_t* clean[] = {L"C:\\tmp\\notes.txt", L"C:\\tmp\\photo.jpg", L"D:\\报告.doc"};
  for (const wchar_t* file : clean) {
    window.AddAllStatistics(7);
    window.AddLog(std::wstring(L"文件创建:") + file, 0);
    window.AddThreat(file, false, L"", -1, -1, 0, L"", 1, 7, -1);
  }
  for (const Threat& t : threats) {
    bool is_new = false;
    int32_t position = 0;
    std::wstring name = t.name;
    window.AddAllStatistics(7);
    window.AddLog(std::wstring(L"文件修改:") + t.file, 0);
    if (!basCoreEngine::AddThreatItem(false, t.file, L"", 1, t.file, name, 2, 3, -1, 0, 7, 0,
                                      is_new, false, position))
      continue;
    window.AddThreat(t.file, true, t.file, 3, -1, 0, t.name, 2, 7,
                     basCoreEngine::FoundThreats().Count());
  }
}

}  // namespace

void BuildPage_shield_results(DemoPage& page) {
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 4200, 600);
  panel.AddButton(L"显示实时保护结果", 0, 0, 2400, 420, [] { ShieldResultsWindow().Show(); });
  panel.Post([] {
    Fill(ShieldResultsWindow());  // loads it, hidden
    // Marked before it is shown: the display may map it before a later mark.
    demo_page::CaptionWhenDrawn(ShieldResultsWindow().hWnd(), basDefender::GetAppTitle());
    ShieldResultsWindow().Show();
  });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    ShieldResultsWindow().Unload();
    basCoreEngine::ResetFoundThreats();
  }));
}
