// The tray icon: the page puts an icon into Wine's tray window (top left of
// the screen, shown when no X tray runs) and lists what the icon reports.
#include <string>

#include "controls/tray/tray_icon.h"
#include "demo_button_panel.h"
#include "demo_page.h"

namespace {

// A 16 x 16 icon drawn here: a blue square with a white centre.
HICON MakeTrayIcon() {
  HDC screen = GetDC(nullptr);
  // Made from the screen's context: a bitmap compatible with a fresh memory context would be
  // monochrome.
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, colour);
  // FillRect leaves out the right and bottom edges, so inner covers pixels 4 to 11, a centre of 8
  // x 8.
  RECT all{0, 0, 16, 16}, inner{4, 4, 12, 12};
  HBRUSH blue = CreateSolidBrush(RGB(0x10, 0x40, 0xC0));
  FillRect(dc, &all, blue);
  FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // One memory context serves both bitmaps; selecting the mask also releases the finished colour
  // bitmap.
  SelectObject(dc, mask);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // all opaque
  // Takes the mask out of the context, so that neither bitmap is still selected when the icon is
  // made and the bitmaps are deleted.
  SelectObject(dc, old);
  DeleteObject(blue);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  // TRUE asks for an icon rather than a cursor; the two zeros are the hotspot, which an icon
  // ignores.
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted here. The icon itself passes to
  // the caller, who must destroy it.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

const wchar_t* ButtonName(int16_t button) {
  // Any value other than 1 and 2 is named as the middle button.
  return button == 1 ? L"左键" : button == 2 ? L"右键" : L"中键";
}

// Keeps the tray object, its icon and the event connections together. The connections are declared
// last and so are destroyed before the tray they came from.
struct TrayDemo {
  cSystray tray;
  HICON icon = MakeTrayIcon();
  std::vector<Event<int16_t&>::Connection> mouse;
  std::vector<Event<>::Connection> balloon;
  ~TrayDemo() {
    // The icon leaves the tray before its handle is destroyed, so the tray never shows a dead
    // handle.
    tray.SysTrayShow(false);
    DestroyIcon(icon);
  }
};

}  // namespace

void BuildPage_tray_icon(DemoPage& page) {
  // Clear of Wine's tray window in the top left corner.
  SetWindowPos(page.form, nullptr, 200, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"ucTrayDemo", 0, 0, 9000, 6000);
  panel.AddLabel(L"托盘图标", 240, 180, true);
  panel.AddLabel(L"图标显示在系统托盘中（Wine 的托盘窗口在屏幕左上角）。", 240, 660);
  auto& last = panel.AddLabel(L"最近的事件：（无）", 240, 3000);
  auto& capable = panel.AddLabel(L"", 240, 3480);
  auto& demo = page.Make<TrayDemo>();
  cSystray& tray = demo.tray;
  capable.SetCaption(tray.IsBalloonCapable() ? L"气球提示：可用" : L"气球提示：不可用");
  auto report = [&last](const std::wstring& what) { last.SetCaption(L"最近的事件：" + what); };
  demo.mouse.push_back(tray.MouseUp.Subscribe(
      [report](int16_t& b) { report(std::wstring(ButtonName(b)) + L"单击"); }));
  demo.mouse.push_back(tray.MouseDblClick.Subscribe(
      [report](int16_t& b) { report(std::wstring(ButtonName(b)) + L"双击"); }));
  demo.balloon.push_back(tray.BalloonShown.Subscribe([report] { report(L"气球提示已显示"); }));
  demo.balloon.push_back(tray.BalloonClick.Subscribe([report] { report(L"气球提示被单击"); }));
  demo.balloon.push_back(tray.BalloonClose.Subscribe([report] { report(L"气球提示已超时"); }));
  tray.SysTrayIconFromHandle(demo.icon);
  tray.SetSysTrayToolTip(L"卫犀 实时防护");
  tray.SetBalloonTitle(L"卫犀");
  tray.SetBalloonText(L"实时防护已开启。");
  tray.SetBalloonIcon(NIIF_INFO);
  tray.SysTrayShow(true);
  auto& shown = panel.AddLabel(L"", 240, 3960);
  // Asks the tray whether the icon is shown instead of assuming that the last request worked. It
  // is copied into both button handlers, which run it after their change.
  auto state = [&tray, &shown] {
    shown.SetCaption(tray.Shown() ? L"图标：已显示在托盘中" : L"图标：未显示");
  };
  // Run once here, since the label starts empty and would stay so until a button is pressed.
  state();
  panel.AddButton(L"显示图标", 240, 1200, 2600, 420, [&tray, state] {
    tray.SysTrayShow(true);
    state();
  });
  panel.AddButton(L"隐藏图标", 3000, 1200, 2600, 420, [&tray, state] {
    tray.SysTrayShow(false);
    state();
  });
  panel.AddButton(L"显示气球提示", 5760, 1200, 2600, 420,
                  [&tray] { tray.BalloonShow(true, 20000); });
  panel.Post([&tray] { tray.BalloonShow(true, 20000); });
}
