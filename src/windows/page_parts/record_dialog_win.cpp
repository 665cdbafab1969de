#include "windows/page_parts/record_dialog.h"

#include <string>
#include <utility>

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

Event<int32_t, int32_t, int32_t>::Connection LinkButtonMenus(
    controls::ucToolbar& bar, HWND form, std::function<HMENU(int32_t button)> menu_of,
    std::function<void(int32_t button, UINT id)> chosen) {
  return bar.ButtonDropDown.Subscribe([form, menu_of = std::move(menu_of),
                                       chosen = std::move(chosen)](int32_t button, int32_t x,
                                                                   int32_t y) {
    HMENU menu = menu_of(button);
    if (!menu || !IsWindow(form)) return;
    const UINT id = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, form, nullptr));
    if (id) chosen(button, id);
  });
}

void ChooseNumber(HWND chooser, int32_t index, int32_t count, int32_t needed) {
  int32_t entries = static_cast<int32_t>(SendMessageW(chooser, CB_GETCOUNT, 0, 0));
  if (entries == 0) {
    SendMessageW(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"1"));
    entries = 1;
  }
  if (static_cast<int32_t>(SendMessageW(chooser, CB_GETCURSEL, 0, 0)) == index) return;
  if (needed >= entries) AddNumbers(chooser, entries, count);
  SendMessageW(chooser, CB_SETCURSEL, index, 0);
}

// Its storage is made once: grown number by number, the list copies itself
// again and again.
void AddNumbers(HWND chooser, int32_t entries, int32_t count) {
  if (count <= entries) return;
  const WPARAM added = static_cast<WPARAM>(count - entries);
  SendMessageW(chooser, CB_INITSTORAGE, added, static_cast<LPARAM>(added * 8 * sizeof(wchar_t)));
  ShowWindow(chooser, SW_HIDE);
  for (int32_t n = entries + 1; n <= count; ++n)
    SendMessageW(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(n).c_str()));
  ShowWindow(chooser, SW_SHOW);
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
