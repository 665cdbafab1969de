// The task pane filled as the main window fills its pane: a special group at
// the top, the function groups with their links and icons, one collapsed, a
// group whose body is a panel of options, and the details group at the
// bottom, below the fold (the wheel brings it up); a label beside it names
// the last event.
//
// For its tests the page reads two switches from the environment:
//   KORVANTA_DEMO_TASKPANE=SCHEME   draws as under a visual style whose colour
//       name is SCHEME ("Metallic", "HomeStead"): the platform has none, so a
//       stand-in answers the style's calls; the pane's background is its only
//       themed part, the rest the pane's own art for the scheme.
//   KORVANTA_DEMO_TASKPANE_REPORT=FILE   writes the pane's state to FILE as it
//       changes: one line of name=value words (points in screen pixels).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/base/standard_controls.h"
#include "controls/images/image_list.h"
#include "controls/images/picture.h"
#include "controls/taskpane/taskpane.h"
#include "demo_page.h"
#include "flat_border_page_util.h"

namespace {

namespace tp = controls::taskpane;

// A visual style for the page that only fills the pane's background; every
// other part fails, so the pane draws its own.
class StandInStyle : public tp::ThemeApi {
 public:
  explicit StandInStyle(std::wstring colour) : colour_(std::move(colour)) {}
  HANDLE Open(HWND, const std::wstring&) override { return reinterpret_cast<HANDLE>(1); }
  void Close(HANDLE) override {}
  bool CurrentColourName(std::wstring& colour) override {
    colour = colour_;
    return true;
  }
  HRESULT DrawParentBackground(HWND, HDC, const RECT&) override { return S_OK; }
  HRESULT DrawBackground(HANDLE, HDC dc, int part, int, const RECT& rc, const RECT&) override {
    if (part != 1) return E_FAIL;
    HBRUSH brush = CreateSolidBrush(colour_ == L"Metallic" ? RGB(196, 200, 212) : RGB(212, 224, 188));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    return S_OK;
  }
  HRESULT ContentRect(HANDLE, HDC, int, int, const RECT&, RECT&) override { return E_FAIL; }
  HRESULT DrawText(HANDLE, HDC, int, int, const std::wstring&, DWORD, const RECT&) override {
    return E_FAIL;
  }

 private:
  std::wstring colour_;
};

std::wstring Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return {};
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(CP_UTF8, 0, value, -1, wide, MAX_PATH);
  return wide;
}

std::wstring Point(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  return std::to_wstring(pt.x) + L"," + std::to_wstring(pt.y);
}

std::wstring Hex(COLORREF c) {
  wchar_t text[8];
  swprintf(text, 8, L"%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// A point of a child near its right end, where no text is.
std::wstring Beside(HWND child) {
  RECT rc{};
  GetClientRect(child, &rc);
  return Point(child, rc.right - 4, rc.bottom / 2);
}

}  // namespace

void BuildPage_taskpane(DemoPage& page) {
  auto& icons = page.Make<controls::plixImageList>();
  icons.Create(*page.host, L"imlPane", 0, 0, 240, 240);
  icons.SetIconSizeX(16);
  icons.SetIconSizeY(16);
  icons.SetColourDepth(32);
  icons.Create();
  for (LPCWSTR id : {IDI_APPLICATION, IDI_WARNING, IDI_INFORMATION, IDI_ERROR})
    icons.AddFromHandle(LoadIconW(nullptr, id), IMAGE_ICON);

  auto& pane = page.Make<controls::isExplorerBar>();
  pane.Create(*page.host, L"exbFunctions", 0, 0, 3600, 6000);
  const std::wstring scheme = Env("KORVANTA_DEMO_TASKPANE");
  if (!scheme.empty()) pane.SetThemeApi(&page.Make<StandInStyle>(scheme));
  pane.DisableUpdates(true);
  pane.SetImageList(&icons);
  pane.AddSpecialGroup(L"Korvanta 防护中心");
  pane.AddItem(L"Special Group", L"status", L"系统状态：安全", 3);
  pane.AddItem(L"Special Group", L"update", L"升级病毒库", 1);
  pane.AddGroup(L"scan", L"病毒扫描");
  pane.AddItem(L"scan", L"full", L"全面扫描", 1);
  pane.AddItem(L"scan", L"quick", L"快速扫描", 3);
  pane.AddItem(L"scan", L"custom", L"自定义扫描路径并保存为常用任务", 1);
  pane.AddGroup(L"options", L"扫描选项");
  pane.AddGroup(L"shield", L"实时防护");
  pane.AddItem(L"shield", L"on", L"开启实时防护", 2);
  pane.AddItem(L"shield", L"settings", L"防护设置", 3);
  pane.AddGroup(L"tools", L"系统工具");
  pane.AddItem(L"tools", L"quarantine", L"隔离区", 4);
  pane.ExpandGroup(L"tools", false);
  pane.AddDetailsGroup(L"详细信息", L"Korvanta", L"病毒库已是最新版本。");

  // The options group's body: the caller's panel with its own controls.
  auto& panel = page.Make<controls::PictureBox>();
  panel.Create(page.form, nullptr, L"picScanOptions", 0, 6000, 3000, 1560);
  HFONT font = PageFont(page, 9);
  const auto child = [&](const wchar_t* name, const wchar_t* cls, const wchar_t* text, DWORD style,
                         DWORD ex_style, float top, float width, float height, float left = 120) {
    HWND h = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, PageX(left),
                             PageY(top), PageX(width), PageY(height), panel.hwnd(), nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    controls::SetControlName(h, name);
    return h;
  };
  HWND option = child(L"optPrograms", L"Button", L"仅扫描程序文件", BS_AUTORADIOBUTTON, 0, 90,
                      2700, 300);
  HWND check = child(L"chkArchives", L"Button", L"扫描压缩包", BS_AUTOCHECKBOX, 0, 420, 2700, 300);
  HWND label = child(L"lblExclude", L"Static", L"排除：", 0, 0, 810, 1000, 300);
  HWND text = child(L"txtExclude", L"Edit", L"*.log", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 760, 1500,
                    360, 1140);
  auto& note = page.Make<controls::Label>();
  note.Create(panel, L"lblLevel", 120, 1170, 2700, 300);
  note.SetCaption(L"防护级别：高");
  SendMessageW(option, BM_SETCHECK, BST_CHECKED, 0);
  pane.SetGroupChild(L"options", panel, 0);
  pane.DisableUpdates(false);
  pane.Refresh();

  struct Side : controls::UserControl {};
  auto& side = page.Make<Side>();
  side.Create(*page.host, L"ucEvents", 3600, 0, 5400, 6000);
  auto& event_label = page.Make<controls::Label>();
  event_label.Create(side, L"lblEvent", 240, 240, 4800, 300);
  event_label.SetBackStyle(0);
  event_label.SetAutoSize(true);
  event_label.SetCaption(L"任务窗格事件：");
  auto show = [&event_label](const std::wstring& text) {
    event_label.SetCaption(L"任务窗格事件：" + text);
  };
  page.kept.push_back(std::make_shared<Event<std::wstring, std::wstring>::Connection>(
      pane.ItemClick.Subscribe([show](std::wstring group, std::wstring item) {
        show(L"ItemClick " + group + L" " + item);
      })));
  page.kept.push_back(std::make_shared<Event<int32_t, bool&>::Connection>(
      pane.GroupClick.Subscribe([show](int32_t group, bool& expanded) {
        show(L"GroupClick " + std::to_wstring(group) + (expanded ? L" 展开" : L" 折叠"));
      })));

  // Once the page is on screen the pane takes the focus, for systems that
  // send the wheel to the focus. With the report switch the state is written
  // when it changes: where the tests point and sample, and what they wait for
  // (the hot header, the scroll offset). The wheel point lies in the pane's
  // left margin: Wine sends the wheel to the window under the pointer, and
  // over the panel, a window of its own, the pane would not get it.
  const std::wstring report = Env("KORVANTA_DEMO_TASKPANE_REPORT");
  auto& poll = page.Make<controls::ControlTimer>();
  auto last = std::make_shared<std::wstring>();
  page.kept.push_back(last);
  page.kept.push_back(std::make_shared<Event<>::Connection>(poll.Timer.Subscribe(
      [&pane, &panel, &poll, report, last, option, check, label, text, &note] {
        if (!pane.UpdatesEnabled || !IsWindowVisible(pane.hwnd())) return;
        if (last->empty()) SetFocus(pane.hwnd());
        if (report.empty()) {
          poll.SetEnabled(false);
          return;
        }
        const tp::ExplorerGroup& scan = pane.Groups[1];
        std::wstring hot = L"-";
        for (int16_t g = 1; g <= pane.NumGroups; ++g)
          if (pane.Groups[static_cast<size_t>(g)].HeaderState == 2)
            hot = pane.Groups[static_cast<size_t>(g)].Key;
        RECT form{};
        GetWindowRect(GetAncestor(pane.hwnd(), GA_ROOT), &form);
        const int bl = pane.AvailableWidth - 32;
        std::wstring line =
            L"scheme=" + pane.ColorSchemeName + L" offset=" + std::to_wstring(pane.ScrollOffset) +
            L" bar=" + std::to_wstring(pane.ScrollBarShown() ? 1 : 0) + L" hot=" + hot +
            L" form=" + std::to_wstring(form.left) + L"," + std::to_wstring(form.top) +
            L" header=" + Point(pane.hwnd(), (scan.HeaderLeft + bl) / 2, scan.HeaderTop + 12) +
            L" frame=" + Point(pane.hwnd(), bl + 4, scan.HeaderTop + 10) + L" raised=" +
            Hex(GetSysColor(COLOR_BTNHIGHLIGHT)) + L" wheel=" +
            Point(pane.hwnd(), 3, 200) + L" panel=" +
            std::to_wstring(IsWindowVisible(panel.hwnd()) ? 1 : 0) + L" option=" + Beside(option) +
            L" check=" + Beside(check) + L" label=" + Beside(label) + L" note=" +
            Beside(note.hwnd()) + L" text=" + Beside(text) + L" window=" +
            Hex(GetSysColor(COLOR_WINDOW)) + L"\n";
        if (line == *last) return;
        *last = line;
        if (FILE* f = _wfopen(report.c_str(), L"ab")) {
          std::string ascii;  // the line is ASCII only
          for (wchar_t c : line) ascii += static_cast<char>(c);
          std::fwrite(ascii.data(), 1, ascii.size(), f);
          std::fclose(f);
        }
      })));
  poll.SetInterval(50);
  poll.SetEnabled(true);
}
