// The common dialogs: a button for each dialog of cDlgEx, the last result
// below them, and the open-file dialog opened by the page itself once shown
// (moved over the page, so the page's picture shows it).
#include <string>

#include "controls/dialogs/common_dialogs.h"
#include "demo_button_panel.h"
#include "demo_page.h"

namespace {

HWND page_form = nullptr;

// A visible dialog of the thread, into *found.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (std::wstring_view(cls) == L"#32770" && IsWindowVisible(hwnd))
    *reinterpret_cast<HWND*>(found) = hwnd;
  return TRUE;
}

// Puts the dialog the page opened over the page, once it is there.
void CALLBACK PlaceDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  KillTimer(nullptr, id);
  RECT page;
  GetWindowRect(page_form, &page);
  // Below the page's title, whatever the screen's density.
  HDC screen = GetDC(nullptr);
  const int below_title = MulDiv(36, GetDeviceCaps(screen, LOGPIXELSY), 96);
  ReleaseDC(nullptr, screen);
  SetWindowPos(dialog, HWND_TOP, page.left, page.top + below_title, 0, 0, SWP_NOSIZE);
}

}  // namespace

void BuildPage_common_dialogs(DemoPage& page) {
  page_form = page.form;
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"ucCommonDialogs", 0, 0, 9000, 6000);
  panel.AddLabel(L"通用对话框", 240, 180, true);
  auto& result = panel.AddLabel(L"结果：（尚未选择）", 240, 5280);
  auto& dlg = page.Make<cDlgEx>();
  dlg.hOwner = page.form;
  dlg.Filter = L"程序(*.exe)|*.exe|所有文件(*.*)|*.*";
  dlg.DialogTitle = L"选择要扫描的文件";
  dlg.DialogPrompt = L"选择要扫描的文件夹";
  auto show = [&result](const std::wstring& what) { result.SetCaption(L"结果：" + what); };
  const struct {
    const wchar_t* caption;
    std::function<void()> action;
  } buttons[] = {
      {L"打开文件", [&dlg, show] {
         dlg.flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
         dlg.ShowOpen();
         show(dlg.FileName.empty() ? L"已取消" : dlg.FileName);
       }},
      {L"保存文件", [&dlg, show] {
         dlg.flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
         dlg.ShowSave();
         show(dlg.FileName.empty() ? L"已取消" : dlg.FileName);
       }},
      {L"选择文件夹", [&dlg, show] {
         const std::wstring folder = dlg.ShowFolder();
         show(folder.empty() ? L"已取消" : folder);
       }},
      {L"颜色", [&dlg, show] {
         dlg.flags = CC_RGBINIT;
         dlg.ShowColor();
         wchar_t text[16];
         swprintf(text, 16, L"#%06X", dlg.RGBResult);
         show(text);
       }},
      {L"字体", [&dlg, show] {
         dlg.FontName = L"宋体";
         dlg.FontSize = 9;
         dlg.ShowFont();
         show(dlg.FontName + L" " + std::to_wstring(dlg.FontSize));
       }},
      {L"关于", [&dlg] {
         dlg.AppName = L"卫犀(Korvanta)";
         dlg.ShowAbout();
       }},
  };
  float left = 240, top = 1200;
  for (const auto& b : buttons) {
    panel.AddButton(b.caption, left, top, 2600, 420, b.action);
    left += 2760;
    if (left > 6000) {
      left = 240;
      top += 600;
    }
  }
  panel.AddLabel(L"文件与文件夹的名字原样返回，也包括代码页 936 以外的字符。", 240, 2700);
  panel.Post([&dlg, show] {
    SetTimer(nullptr, 0, 50, PlaceDialog);
    dlg.flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
    dlg.ShowOpen();
    show(dlg.FileName.empty() ? L"已取消" : dlg.FileName);
  });
}
