// The suspicious-file analysis page as the main window hosts it (its window
// made a child of the demo page, sized in twips), analysing two of the
// system's programs. KORVANTA_DEMO_ANALYSIS_RULES may name a heuristic rule
// file to load first (without one the rows show risk 0 and no description).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner/heuristic/behavior_rules.h"
#include "windows/analysis/frm_provocative_heuristic.h"

void BuildPage_analysis(DemoPage& page) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + L"korvanta_demo_analysis\\");
  FileFuncs().MakePath(DataFolder());
  if (const char* rules = std::getenv("KORVANTA_DEMO_ANALYSIS_RULES")) {
    CopyFileW(text::FromUtf8(rules).c_str(), basProvocativeHeuristic::GetRuleFilePath().c_str(),
              FALSE);
    basProvocativeHeuristic::LoadRules();
  }

  frmProvocativeHeuristic& analysis = ProvocativeHeuristicPage();
  HWND window = analysis.hwnd();
  if (!window) return;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  SetParent(window, page.form);
  analysis.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  analysis.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                        static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  for (const wchar_t* name : {L"\\notepad.exe", L"\\regedit.exe"})
    analysis.DetectFile(std::wstring(system) + name);
  ShowWindow(window, SW_SHOW);
}
