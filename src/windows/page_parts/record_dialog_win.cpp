#include "windows/page_parts/record_dialog.h"
#include "controls/edit/select_all.h"
#include "controls/images/picture.h"
#include "startup/command_line.h"
#include "windows/export/dialog_common.h"
#include "windows/page_parts/page_parts.h"

namespace record_dialog {

void MakeBanner(controls::ControlHost& host, ucHeader& banner, float width, float height,
                int logo) {
  banner.Create(host, L"hdrMain", 0, 0, width, height);
  if (HICON icon = list_dialogs::ResourceIcon(logo, 32))
    banner.SetLogo({L"", mDeclares::IconToPicture(CopyIcon(icon))});
}

void MakeTitledBanner(HWND form, controls::ControlHost& host, ucHeader& banner, float width,
                      float height, int icon, const std::wstring& description) {
  const std::wstring title = basDefender::GetAppTitle();
  SetWindowTextW(form, title.c_str());
  list_dialogs::SetFormIcons(form, icon);
  banner.Create(host, L"hdrMain", 0, 0, width, height);
  banner.SetTitle(title);
  banner.SetDescripton(description);
  HICON logo = list_dialogs::ResourceIcon(icon, 32);
  if (!logo) logo = LoadIconW(nullptr, IDI_APPLICATION);
  if (logo) banner.SetLogo({L"", mDeclares::IconToPicture(CopyIcon(logo))});
}

void MakeToolbar(controls::ControlHost& host, controls::ucToolbar& bar, float top, float width,
                 float height, const std::vector<int32_t>& icons,
                 const std::vector<ButtonSpec>& buttons) {
  bar.Create(host, L"tbCommands", 0, top, width, height);
  bar.Initialize(24, true, true, true);
  page_parts::ShareToolbarIcons(bar, icons, 24);
  for (const ButtonSpec& b : buttons) bar.AddButton(b.caption, b.image, b.tip, b.style, true);
}

std::vector<std::pair<std::wstring, HWND>> MakeBoxes(HWND form, HFONT font,
                                                     const std::vector<BoxSpec>& boxes,
                                                     float label_width, float line) {
  std::vector<std::pair<std::wstring, HWND>> made;
  for (const BoxSpec& b : boxes) {
    list_dialogs::MakeChild(form, L"STATIC", b.label, SS_LEFT, b.label_left, b.top + 30,
                            label_width, line, font, std::wstring(L"lbl") + (b.name + 3));
    const DWORD style =
        ES_READONLY | WS_TABSTOP |
        (b.multi_line ? (ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL) : ES_AUTOHSCROLL);
    HWND box = list_dialogs::MakeChild(form, L"EDIT", L"", style, b.box_left, b.top + 30, b.width,
                                       b.height - 30, font, b.name);
    basHelper::AddSelectAllOnCtrlA(box);
    made.emplace_back(b.name, box);
  }
  return made;
}

}  // namespace record_dialog
