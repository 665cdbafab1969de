// The list view's page: a report list with check boxes, header icons, a
// progress column at 0, 50 and 100 % and label editing, beside an event log
// and two ordinary controls (a dialog page where arrows must stay in the list).
// A header click sorts by that column; the popup carries two user functions;
// "自定义标题..." opens the column-title dialog. With KORVANTA_DEMO_LISTVIEW set
// to "popup" or "names" the page opens the popup or the dialog by itself once
// shown (for screenshots).

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/base/standard_controls.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "demo_button_panel.h"
#include "demo_page.h"

namespace {

// Holds the list view, its event log and a small button panel, and keeps them wired together for
// the life of the page. Build sets up the list, its image lists, columns and rows first, then
// creates the ordinary child windows, and subscribes the logging handlers last. Most handlers just
// write a line through Log; the column click also sorts, and the pre-paint handler colours one
// cell. The handlers capture this, so the object must stay at one address once Build has run.
struct ListViewPage {
  controls::ucListView lv;
  controls::PictureBox picProgress;
  DemoButtonPanel panel;
  // One entry per column here and in sort_types; both go to the sort on each header click, so a
  // new column needs an entry in each. As members they last from one click to the next.
  std::vector<int32_t> sort_orders = std::vector<int32_t>(4, 0);
  std::vector<int32_t> sort_types = {0, 2, 2, 0};
  HWND log = nullptr;
  // Connections have a different type for each event, so they are stored as shared_ptr<void>,
  // which still runs the right destructor. Being the last member, the vector is destroyed first,
  // while lv and panel still exist.
  std::vector<std::shared_ptr<void>> links;

  // Does nothing until Build has created the list box. LB_ADDSTRING returns the new line's index,
  // which is then used to scroll that line into view.
  void Log(const std::wstring& line) {
    if (!log) return;
    LRESULT at = SendMessageW(log, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageW(log, LB_SETTOPINDEX, at, 0);
  }
  template <typename E, typename F>
  void On(E& event, F f) {
    links.push_back(std::make_shared<typename E::Connection>(event.Subscribe(f)));
  }

  void Build(DemoPage& page) {
    // Positions are given in twips while CreateWindowExW wants pixels. At 15 twips per pixel the
    // log's 6600 by 1860 becomes 440 by 124; fractions are cut off.
    const float tx = static_cast<float>(controls::TwipsPerPixelX());
    const float ty = static_cast<float>(controls::TwipsPerPixelY());
    lv.Create(*page.host, L"lvFiles", 120, 120, 8760, 3480);
    // Stays hidden because it only serves as the picture given to SetProgressPicture below.
    picProgress.Create(page.form, nullptr, L"picProgress", 0, 0, 300, 300);
    picProgress.SetVisible(false);

    lv.Initialize();
    lv.InitializeImageListSmall();
    lv.InitializeImageListHeader();
    const int file = lv.ImageListSmall_AddIcon(LoadIconW(nullptr, IDI_APPLICATION), L"file");
    const int warn = lv.ImageListSmall_AddIcon(LoadIconW(nullptr, IDI_WARNING), L"warn");
    // Header images 0 and 1: the sort arrows (ascending, descending).
    if (HBITMAP arrows = static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0, 0))) {
      lv.ImageListHeader_AddBitmap(arrows, RGB(255, 0, 255));
      DeleteObject(arrows);
    }
    // Added after the arrows so that they come first. The columns use the returned index, not a
    // fixed 2, so they still get this icon if the arrow bitmap fails to load.
    const int16_t info = lv.ImageListHeader_AddIcon(LoadIconW(nullptr, IDI_INFORMATION));
    lv.SetViewMode(1);
    lv.SetBorderStyle(2);
    lv.SetCheckBoxes(true);
    lv.SetFullRowSelect(true);
    lv.SetGridLines(true);
    lv.SetLabelEdit(true);
    lv.ColumnAdd(0, L"文件名称", 150, 0, info);
    lv.ColumnAdd(1, L"扫描进度", 130, 0, info);
    lv.ColumnAdd(2, L"大小", 80, 1);
    lv.ColumnAdd(3, L"状态", 160, 0);
    const struct {
      const wchar_t* name;
      int progress;
      const wchar_t* size;
      const wchar_t* state;
      bool warn;
    } rows[] = {
        {L"系统文件.dll", 0, L"12 KB", L"等待扫描", false},
        {L"安装程序.exe", 50, L"2.4 MB", L"正在扫描", false},
        {L"可疑脚本.vbs", 100, L"3 KB", L"发现威胁", true},
        {L"文档说明.txt", 100, L"1 KB", L"安全", false},
        {L"压缩包.zip", 50, L"880 KB", L"正在解压", false},
    };
    int i = 0;
    for (const auto& r : rows) {
      lv.ItemAdd(i, r.name, 0, static_cast<int16_t>(r.warn ? warn : file));
      lv.SetSubItemText(i, 2, r.size);
      lv.SetSubItemText(i, 3, r.state);
      lv.SetProgress(static_cast<int16_t>(i), static_cast<int16_t>(r.progress));
      ++i;
    }
    // Set before the ItemCheck handler is subscribed, so this initial tick leaves no line in the
    // log.
    lv.SetItemChecked(2, true);
    lv.SetProgressPicture(&picProgress);
    lv.SetProgressColumn(1);
    lv.SetProgressColor(0x0000A000);
    lv.SetCurrentItem(1);
    lv.RaiseSubItemPrePaint = true;
    lv.RaiseSubItemClick = true;
    On(lv.OnSubItemPrePaint, [](int32_t item, int16_t column, uint32_t& back, uint32_t&, bool& apply) {
      if (item == 2 && column == 3) {  // the threat's state cell in the button face colour
        back = 0x8000000F;
        apply = true;
      }
    });

    // The child windows borrow the list's font. WM_SETFONT does not pass ownership, so nothing
    // here deletes it.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(lv.ListHwnd(), WM_GETFONT, 0, 0));
    // Gives each control WS_TABSTOP. The caption below is created separately because a static text
    // should not be a tab stop.
    auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, float l, float t,
                     float w, float h, DWORD ex = 0) {
      HWND hwnd = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                                  static_cast<int>(l / tx), static_cast<int>(t / ty),
                                  static_cast<int>(w / tx), static_cast<int>(h / ty), page.form,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
      SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
      return hwnd;
    };
    HWND caption = CreateWindowExW(0, L"Static", L"事件记录：", WS_CHILD | WS_VISIBLE,
                                   static_cast<int>(120 / tx), static_cast<int>(3720 / ty),
                                   static_cast<int>(2400 / tx), static_cast<int>(300 / ty),
                                   page.form, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(caption, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // LBS_NOINTEGRALHEIGHT keeps the exact height asked for; otherwise the box would shrink to a
    // whole number of lines.
    log = child(L"ListBox", L"", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 120, 4020, 6600, 1860,
                WS_EX_CLIENTEDGE);
    controls::SetControlName(log, L"lstEvents");
    HWND edit = child(L"Edit", L"查找文字", ES_AUTOHSCROLL, 6900, 4020, 1980, 360, WS_EX_CLIENTEDGE);
    controls::SetControlName(edit, L"txtFind");
    HWND ok = child(L"Button", L"确定", BS_PUSHBUTTON, 6900, 4560, 1980, 420);
    controls::SetControlName(ok, L"cmdOK");

    On(lv.ItemClick, [this](int32_t& item) { Log(L"ItemClick " + std::to_wstring(item)); });
    On(lv.ItemCheck, [this](int32_t& item) { Log(L"ItemCheck " + std::to_wstring(item)); });
    On(lv.SubItemClick, [this](int32_t& row, int32_t& column) {
      Log(L"SubItemClick " + std::to_wstring(row) + L"," + std::to_wstring(column));
    });
    On(lv.ColumnClick, [this](int16_t& c) {
      Log(L"ColumnClick " + std::to_wstring(c));
      basHelper::SortListViewByColumn(lv, sort_orders, c, sort_types, true);
    });
    On(lv.UserFunctionClick, [this](const std::wstring& key) { Log(L"UserFunctionClick " + key); });
    On(lv.ColumnRightClick, [this](int16_t& c) { Log(L"ColumnRightClick " + std::to_wstring(c)); });
    On(lv.KeyDown, [this](int16_t& key, int16_t& shift) {
      Log(L"KeyDown " + std::to_wstring(key) + L" " + std::to_wstring(shift));
    });
    On(lv.DblClick, [this] { Log(L"DblClick"); });
    On(lv.BeforeListPopupMenu, [this] { Log(L"BeforeListPopupMenu"); });
    On(lv.BeforeLabelEdit, [this](int16_t&) { Log(L"BeforeLabelEdit"); });
    On(lv.AfterLabelEdit, [this](int16_t&, std::wstring& text) { Log(L"AfterLabelEdit " + text); });
    On(lv.MouseEnter, [this] { Log(L"MouseEnter"); });
    On(lv.MouseLeave, [this] { Log(L"MouseLeave"); });
    lv.AddUserFunction(L"scan", L"扫描所选文件(&F)");
    lv.AddUserFunctionHR();
    lv.AddUserFunction(L"quarantine", L"隔离到隔离区(&Q)");
    lv.InitUserFunctions();

    panel.Create(*page.host, L"panCommands", 6900, 5100, 1980, 540);
    panel.AddButton(L"自定义标题...", 0, 60, 1980, 420, [this] { lv.ShowCustomizeNames(); });
    // The value is copied into a string because the posted lambda runs after this block has ended.
    // An unset variable posts nothing, and a value other than the two names does nothing.
    if (const char* open = std::getenv("KORVANTA_DEMO_LISTVIEW")) {
      const std::string what = open;
      panel.Post([this, what] {
        if (what == "names") {
          lv.ShowCustomizeNames();
        } else if (what == "popup") {
          // LVM_GETITEMRECT reads the wanted part from rc.left, then overwrites the whole
          // rectangle. Index 1 is the second row; a label from y 40 to 60 gives a point at y 50,
          // 30 pixels in from its left edge.
          RECT rc{LVIR_LABEL, 0, 0, 0};
          SendMessageW(lv.ListHwnd(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc));
          POINT pt{rc.left + 30, (rc.top + rc.bottom) / 2};
          ClientToScreen(lv.ListHwnd(), &pt);
          SetCursorPos(pt.x, pt.y);
          // A popup menu closes properly on a click elsewhere only if its owner is in the
          // foreground, so the top-level window is brought forward first.
          SetForegroundWindow(GetAncestor(lv.hwnd(), GA_ROOT));
          lv.ShowListPopup();
        }
      });
    }
    Log(L"列表视图已就绪：勾选、编辑、点击都会记录在这里");
  }
};

}  // namespace

void BuildPage_listview(DemoPage& page) { page.Make<ListViewPage>().Build(page); }
