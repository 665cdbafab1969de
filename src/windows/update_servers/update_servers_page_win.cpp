/*
 * Creates the page's window on the first call of hwnd() and turns clicks and keys into changes of
 * the shared server vector. The toolbar and the Ctrl shortcuts except Ctrl+L meet in OnButton,
 * which picks the command. Removing and moving change the vector, save it and then refill the list
 * from the file, and that order has to be kept. Each row carries its server's 1-based position in
 * a zero-width column, and RowServer reads it to get from a row back to the vector. The switches
 * go their own way: Load shows them and SaveSwitches writes them. OnResize lays everything out
 * from the toolbar downwards.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/dialogs/timed_message_box.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"
#include "startup/general_settings.h"
#include "update/update_servers.h"
#include "windows/export/export_dialog.h"
#include "windows/helpers/form_parts.h"
#include "windows/helpers/message_ask.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/page_parts/page_parts.h"
#include "windows/scan_names.h"
#include "windows/update_servers/update_options.h"
#include "windows/update_servers/update_server_rules.h"
#include "windows/update_servers/update_servers_page.h"

namespace update_server_messages {

int32_t Show(HWND owner, const std::wstring& text, int32_t flags) {
  return message_ask::Asker().Ask(owner, text, flags);
}

}  // namespace update_server_messages

namespace {

using controls::TwipsPerPixelX;
using controls::TwipsPerPixelY;
using update_server_messages::Show;

constexpr wchar_t kClass[] = L"KorvantaUpdateServers";
// Layout in twips.
constexpr float kFormWidth = 8430, kFormHeight = 5220;
// kListTop is the list's place while the toolbar has one row; OnResize adds the height of further
// rows to it.
constexpr float kHintHeight = 735, kListTop = 2400;
// Compared with the whole Shift value, so Ctrl held together with another modifier key does not
// match.
constexpr int16_t kCtrlOnly = 2;

using controls::PixelsX;
using controls::PixelsY;

// LR_SHARED leaves the icon with the system, so callers must not destroy the handle.
HICON ResourceIcon(int id, int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                       size, size, LR_SHARED));
}

// A column made as wide as its title and its cells where it is narrower:
// server names and descriptions stay whole at any density, and a width the
// user gave it that is wider stays.
void WidenToTexts(controls::ucListView& lv, int column) {
  HWND list = lv.ListHwnd();
  if (!list) return;
  const int before = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
  // This can also make the column narrower, which is why the old width was read first. A column of
  // 160 whose texts need 120 is put back to 160; one whose texts need 210 stays at 210.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
  if (SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0) < before)
    SendMessageW(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(before, 0));
}

// Takes its place and size in twips and creates the control in pixels. The control does not copy
// the font, so the font must live as long as the window. Answers null when the window cannot be
// created.
HWND Child(HWND form, HFONT font, const wchar_t* cls, const wchar_t* text, DWORD style,
           DWORD ex_style, float left, float top, float width, float height,
           const wchar_t* name) {
  HWND hwnd = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, PixelsX(left),
                              PixelsY(top), PixelsX(width), PixelsY(height), form, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return nullptr;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  controls::SetControlName(hwnd, name);
  return hwnd;
}

bool IsTicked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetTicked(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Changes one state bit and keeps the others, so that setting a wrap does not enable or show a
// button by accident. command is the button's command identifier, not its index; for an unknown
// one TB_GETSTATE answers -1 and nothing happens.
void SetButtonState(HWND bar, int command, BYTE bit, bool on) {
  const LRESULT state = SendMessageW(bar, TB_GETSTATE, command, 0);
  if (state == -1) return;
  const BYTE next = static_cast<BYTE>(on ? (state | bit) : (state & ~bit));
  if (next != state) SendMessageW(bar, TB_SETSTATE, command, MAKELPARAM(next, 0));
}

// Breaks the toolbar's buttons into rows that fit its width: the platform's
// own wrapping lets the last button of a row stand up to half out of the
// bar. The items are measured in one row, then the breaks set. Answers the
// bottom of the lowest row (pixels).
int WrapToolbar(HWND bar) {
  const int count = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
  std::vector<int> commands(static_cast<size_t>(std::max(count, 0)));
  std::vector<update_server_rules::BarItem> items(commands.size());
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    SendMessageW(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
    commands[static_cast<size_t>(i)] = button.idCommand;
    items[static_cast<size_t>(i)].separator = (button.fsStyle & BTNS_SEP) != 0;
    // Breaks left from an earlier layout are taken out first, otherwise the widths would not be
    // measured in a single row.
    SetButtonState(bar, button.idCommand, TBSTATE_WRAP, false);
    // Only separators are left out by the breaks; hidden buttons stay hidden.
    if (items[static_cast<size_t>(i)].separator)
      SetButtonState(bar, button.idCommand, TBSTATE_HIDDEN, false);
  }
  SendMessageW(bar, TB_AUTOSIZE, 0, 0);
  for (int i = 0; i < count; ++i) {
    update_server_rules::BarItem& item = items[static_cast<size_t>(i)];
    const LRESULT state = SendMessageW(bar, TB_GETSTATE, commands[static_cast<size_t>(i)], 0);
    // Read after the separators were shown again, so only items hidden by the page itself count as
    // invisible. They keep width 0, and BreakBarRows passes over them.
    item.visible = state != -1 && !(state & TBSTATE_HIDDEN);
    RECT rc{};
    if (item.visible && SendMessageW(bar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rc)))
      item.width = rc.right - rc.left;
  }
  RECT client{};
  GetClientRect(bar, &client);
  // The client area starts at 0, so its right edge is the width available to a row.
  const update_server_rules::BarRows rows = update_server_rules::BreakBarRows(items, client.right);
  for (int i = 0; i < count; ++i) {
    const int command = commands[static_cast<size_t>(i)];
    if (rows.hide[static_cast<size_t>(i)]) SetButtonState(bar, command, TBSTATE_HIDDEN, true);
    if (rows.wrap[static_cast<size_t>(i)]) SetButtonState(bar, command, TBSTATE_WRAP, true);
  }
  // A break alone does not lay the buttons out again; a change of a hidden
  // state does.
  for (int i = 0; i < count; ++i) {
    // visible still holds the value from before the breaks, so the item picked is one the page had
    // hidden. It is shown and hidden again, which forces the new layout and leaves its state as it
    // was. Load hides three buttons, so there is one to use.
    if (items[static_cast<size_t>(i)].visible) continue;
    SetButtonState(bar, commands[static_cast<size_t>(i)], TBSTATE_HIDDEN, false);
    SetButtonState(bar, commands[static_cast<size_t>(i)], TBSTATE_HIDDEN, true);
    break;
  }
  // Measured last, because the rectangles show the new rows only after the layout above.
  int bottom = 0;
  for (int i = 0; i < count; ++i) {
    RECT rc{};
    const LRESULT state = SendMessageW(bar, TB_GETSTATE, commands[static_cast<size_t>(i)], 0);
    if (state != -1 && !(state & TBSTATE_HIDDEN) &&
        SendMessageW(bar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rc)))
      bottom = std::max<int>(bottom, rc.bottom);
  }
  return bottom;
}

}  // namespace

// Everything that lives as long as the page's window. Members are destroyed in reverse order, so
// links goes before the list and the toolbar, and the event connections are released while the
// controls they belong to still exist. The borders are cleared even earlier, in the destructor's
// body.
struct frmUpdateServers::Parts {
  HWND form = nullptr;
  controls::ControlHost host;
  controls::ucToolbar tbCommands;
  HWND txtHint = nullptr;
  HWND chkCheckServerSpeed = nullptr, chkTryUnSelectedServers = nullptr,
       chkAllowUpdateTestVersions = nullptr, lblUpdateFinishOverwriteFile = nullptr;
  HWND optUpdateFinishOverwriteFileOptions[2] = {};
  controls::ucListView lvUpdateServers;
  controls::OwnedFont font;
  std::vector<std::unique_ptr<controls::cBorderEx>> borders;
  // The connections have different types, one for each event signature. shared_ptr<void> holds
  // them in one vector and still destroys each as its real type.
  std::vector<std::shared_ptr<void>> links;
  ~Parts() { borders.clear(); }
};

frmUpdateServers::frmUpdateServers() = default;
frmUpdateServers::~frmUpdateServers() { Unload(); }

frmUpdateServers& UpdateServersPage() {
  // Made on the first call and kept until the program ends; it has no window until hwnd() is
  // called.
  static frmUpdateServers page;
  return page;
}

// parts_ alone is not enough: when a parent window is destroyed, the form goes with it while
// parts_ stays. IsWindow notices this, and the accessors then answer null.
bool frmUpdateServers::Loaded() const { return parts_ && IsWindow(parts_->form); }
controls::ucToolbar* frmUpdateServers::tbCommands() {
  return Loaded() ? &parts_->tbCommands : nullptr;
}
controls::ucListView* frmUpdateServers::lvUpdateServers() {
  return Loaded() ? &parts_->lvUpdateServers : nullptr;
}
HWND frmUpdateServers::txtHint() const { return Loaded() ? parts_->txtHint : nullptr; }
HWND frmUpdateServers::chkCheckServerSpeed() const {
  return Loaded() ? parts_->chkCheckServerSpeed : nullptr;
}
HWND frmUpdateServers::chkTryUnSelectedServers() const {
  return Loaded() ? parts_->chkTryUnSelectedServers : nullptr;
}
HWND frmUpdateServers::chkAllowUpdateTestVersions() const {
  return Loaded() ? parts_->chkAllowUpdateTestVersions : nullptr;
}
HWND frmUpdateServers::optUpdateFinishOverwriteFileOptions(int index) const {
  return Loaded() && (index == 0 || index == 1)
             ? parts_->optUpdateFinishOverwriteFileOptions[index]
             : nullptr;
}

// Creates the page on demand. When Load cannot make the form the answer is null, and the next call
// tries again.
HWND frmUpdateServers::hwnd() {
  if (!Loaded()) Load();
  return Loaded() ? parts_->form : nullptr;
}

HWND frmUpdateServers::Owner() const {
  HWND root = Loaded() ? GetAncestor(parts_->form, GA_ROOT) : nullptr;
  return root ? root : (Loaded() ? parts_->form : nullptr);
}

void frmUpdateServers::Unload() {
  // The window goes first: FormProc still needs parts_ for WM_DESTROY, and the child windows use
  // the font that parts_ owns.
  if (Loaded()) DestroyWindow(parts_->form);
  parts_.reset();
  initialized_ = false;
}

int32_t frmUpdateServers::RowServer(int32_t row) const {
  if (!Loaded() || row < 0 || row >= parts_->lvUpdateServers.Count()) return 0;
  // The position is read from the cell and not worked out from the row number, so it holds in
  // whatever order the rows stand. After a fresh load row 0 contains "1" and gives position 1.
  return update_server_rules::PortNumber(parts_->lvUpdateServers.SubItemText(row, 4));
}

void frmUpdateServers::Load() {
  HWND form = page_parts::MakePageForm(kClass, FormProc, L"frmUpdateServers", PixelsX(kFormWidth),
                                       PixelsY(kFormHeight), this, false);
  if (!form) return;
  Parts& p = form_parts::Make(parts_, form);
  try {
    p.font = controls::MakeDialogFont(form);

    // 1. The toolbar: 24-pixel images, flat, captions beside them, no divider.
    controls::ucToolbar& tb = p.tbCommands;
    tb.Create(p.host, L"tbCommands", 60, 30, kFormWidth - 120, 540);
    tb.Initialize(24, true, true, false);
    for (int id = 301; id <= 308; ++id) tb.AddIcon(ResourceIcon(id, 24));
    using controls::kToolbarSeparator;
    // The order of these calls must match the Button enum, which names buttons by position. The
    // two separators take positions 6 and 9, which is why kMoveUp is 7 and kSearch is 10.
    tb.AddButton(L"保存", 0);
    tb.AddButton(L"添加", 1);
    tb.AddButton(L"编辑", 2);
    tb.AddButton(L"移除", 3, L"移除勾选");
    tb.AddButton(L"重置", 4, L"如果不能更新，重置更新服务器到初始化状态");
    tb.AddButton(L"", -1, L"", kToolbarSeparator);
    tb.AddButton(L"向上移动", 5);
    tb.AddButton(L"向下移动", 6);
    tb.AddButton(L"", -1, L"", kToolbarSeparator);
    tb.AddButton(L"搜索", 2);
    tb.AddButton(L"勾选全部项目", 1);
    tb.AddButton(L"取消勾选全部项目", 3);
    tb.AddButton(L"导出", 7);
    // Hidden rather than left out, so that kExport keeps position 13. WrapToolbar also relies on a
    // hidden button to force its layout.
    for (int32_t hidden : {kSearch, kCheckAll, kUncheckAll}) tb.SetButtonVisible(hidden, false);
    p.links.push_back(std::make_shared<Event<int32_t>::Connection>(
        tb.ButtonClick.Subscribe([this](int32_t button) { OnButton(button); })));

    // The hint and the switches.
    p.txtHint = Child(form, p.font, L"Edit",
                      L"您可以添加/配置卫犀(Korvanta)的更新服务器。\r\n",
                      WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 120, 600, 8250, kHintHeight,
                      L"txtHint");
    p.chkCheckServerSpeed =
        Child(form, p.font, L"Button", L"自动判断速度最快的服务器(&S)",
              BS_AUTOCHECKBOX | WS_TABSTOP, 0, 120, 1320, 3900, 330, L"chkCheckServerSpeed");
    p.chkTryUnSelectedServers =
        Child(form, p.font, L"Button", L"自动尝试其它未启用的服务器(&E)",
              BS_AUTOCHECKBOX | WS_TABSTOP, 0, 120, 1680, 3900, 330, L"chkTryUnSelectedServers");
    p.chkAllowUpdateTestVersions =
        Child(form, p.font, L"Button", L"允许下载测试版(&T)", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 120,
              2040, 3900, 330, L"chkAllowUpdateTestVersions");
    p.lblUpdateFinishOverwriteFile =
        Child(form, p.font, L"Static", L"更新完成替换文件：", 0, 0, 4080, 1440, 4200, 300,
              L"lblUpdateFinishOverwriteFile");
    // WS_GROUP on the first button only puts both into one group, so choosing one clears the
    // other. Index 1 stands for replacing at the next restart, as the loading and saving of the
    // switches assume.
    p.optUpdateFinishOverwriteFileOptions[0] =
        Child(form, p.font, L"Button", L"马上替换文件（需要暂停功能）",
              BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 4440, 1740, 3900, 300,
              L"optUpdateFinishOverwriteFileOptions(0)");
    p.optUpdateFinishOverwriteFileOptions[1] =
        Child(form, p.font, L"Button", L"Windows下次启动替换", BS_AUTORADIOBUTTON, 0, 4440, 2040,
              3900, 300, L"optUpdateFinishOverwriteFileOptions(1)");

    // 2. An empty stored list receives the built-in servers.
    basUpdate::AddDefaultUpdateServers(false);

    // 3. The list.
    controls::ucListView& lv = p.lvUpdateServers;
    lv.Create(p.host, L"lvUpdateServers", 0, kListTop, 8355, 2655);
    lv.Initialize();
    lv.InitializeImageListSmall();
    lv.InitializeImageListHeader();
    basHelper::AddHeaderArrows(lv);
    lv.ImageListSmall_AddIcon(ResourceIcon(309, 16), L"server");
    lv.SetViewMode(1);
    // Widths at 96 DPI, grown with the screen's as the list is.
    lv.ColumnAdd(0, L"服务器", static_cast<int16_t>(page_parts::Scaled(160)));
    lv.ColumnAdd(1, L"是否使用", static_cast<int16_t>(page_parts::Scaled(64)));
    lv.ColumnAdd(2, L"IE设置", static_cast<int16_t>(page_parts::Scaled(64)));
    lv.ColumnAdd(3, L"说明", static_cast<int16_t>(page_parts::Scaled(160)));
    // Zero width keeps the server's position out of sight while RowServer can still read it.
    lv.ColumnAdd(4, L"索引", 0);
    lv.SetBorderStyle(1);
    lv.SetFullRowSelect(true);
    lv.SetMultiSelect(true);
    lv.SetCheckBoxes(true);
    lv.RaiseSubItemPrePaint = true;
    lv.AllowClear = false;
    lv.ParentForm = form;
    lv.InitUserFunctions();
    p.links.push_back(std::make_shared<Event<>::Connection>(
        lv.DblClick.Subscribe([this] { EditCurrent(); })));
    // A click can make another row the current one, and whether moving down is possible depends on
    // that row.
    p.links.push_back(std::make_shared<Event<int32_t&>::Connection>(
        lv.ItemClick.Subscribe([this](int32_t&) { UpdateMoveButtons(); })));
    p.links.push_back(
        std::make_shared<Event<int32_t, int16_t, uint32_t&, uint32_t&, bool&>::Connection>(
            lv.OnSubItemPrePaint.Subscribe(
                [this](int32_t item, int16_t, uint32_t& back, uint32_t& fore, bool& apply) {
                  OnSubItemPrePaint(item, back, fore, apply);
                })));

    // 4. Flat borders, text boxes included.
    basHelper::ApplyFlatBorders(form, p.borders, true);

    // 5. The switches from the general settings.
    const GeneralSettings& s = basDefender::Settings();
    SetTicked(p.chkAllowUpdateTestVersions, s.UpdateAllowUpdateTestVersions);
    SetTicked(p.chkCheckServerSpeed, s.UpdateCheckServerSpeed);
    SetTicked(p.chkTryUnSelectedServers, s.UpdateTryUnSelectedServers);
    // One tick is enough, as both buttons are new and start unticked.
    SetTicked(p.optUpdateFinishOverwriteFileOptions[s.UpdateFinishOvewriteNextReboot ? 1 : 0],
              true);
  } catch (...) {
    // What was built before the exception stays, and the servers are still loaded and the page
    // laid out below.
    basCoreEngine::LogCaught(L"(Options.UdateServers.Load)");
  }
  // 6. The servers.
  LoadUpdateServersToUI();
  // A WM_SIZE sent while the form was being created found no matching parts_ and was ignored, so
  // the first layout is made here.
  OnResize();
}

void frmUpdateServers::LoadUpdateServersToUI() {
  if (!Loaded()) return;
  controls::ucListView& lv = parts_->lvUpdateServers;
  try {
    // Reads the file again, so a change made only in the vector is lost here. Callers that change
    // the vector themselves save it first.
    basUpdate::LoadUpdateServers();
    // The ticks and the selection go with the old rows.
    lv.Clear();
    const auto& servers = basUpdate::UpdateServers();
    const int32_t icon = lv.FindImageListSmall(L"server");
    for (int32_t i = 1; i <= static_cast<int32_t>(servers.size()); ++i) {
      const cUpdateServer& s = servers[static_cast<size_t>(i) - 1];
      lv.ItemAdd(i - 1, s.strTitle, 0, static_cast<int16_t>(icon));
      lv.SetSubItemText(i - 1, 1, basDefender::GetBooleanText(s.blnInUse));
      lv.SetSubItemText(i - 1, 2, basDefender::GetBooleanText(s.blnUseIEConfigs));
      lv.SetSubItemText(i - 1, 3, s.strDescription);
      lv.SetSubItemText(i - 1, 4, std::to_wstring(i));
    }
    // Set before the columns are widened, so that the title with the count fits as well.
    lv.SetColumnText(0, L"服务器 共(" + std::to_wstring(lv.Count()) + L")");
    // Stops before column 4, because widening would bring the hidden position column into view.
    for (int column = 0; column < 4; ++column) WidenToTexts(lv, column);
    if (lv.Count() > 0) {
      // Gives the edit and move commands a row to work on straight after loading.
      lv.SetCurrentItem(0);
      lv.SetItemSelected(0, true);
    }
    UpdateMoveButtons();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Options.UdateServers.Load)");
  }
}

void frmUpdateServers::UpdateMoveButtons() {
  if (!Loaded()) return;
  try {
    controls::ucListView& lv = parts_->lvUpdateServers;
    if (!lv.IsItemValid()) return;
    const int32_t position = RowServer(lv.CurrentItem());
    const auto count = static_cast<int32_t>(basUpdate::UpdateServers().size());
    parts_->tbCommands.SetButtonEnabled(kMoveUp, position > 0);
    // Enabled while a later server exists: of three servers, position 2 can move down and position
    // 3 cannot.
    parts_->tbCommands.SetButtonEnabled(kMoveDown, position < count);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Options.UdateServers.State)");
  }
}

void frmUpdateServers::OnSubItemPrePaint(int32_t item, uint32_t& back, uint32_t& fore,
                                         bool& apply) {
  try {
    if (!parts_->lvUpdateServers.IsItemValid()) return;
    const int32_t position = RowServer(item);
    const auto& servers = basUpdate::UpdateServers();
    // Also covers a repaint between a removal from the vector and the refilling of the list, when
    // an old row can name a position past the end. Such a row keeps its normal colours.
    if (position < 1 || static_cast<size_t>(position) > servers.size()) return;
    // Passed back first, fore second: white cells with blue text.
    if (basHelper::SetHighlightColors(servers[static_cast<size_t>(position) - 1].blnDefault, back,
                                      fore))
      apply = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Options.UdateServers.Paint)");
  }
}

void frmUpdateServers::ResizeFormEx(float width, float height) {
  if (!Loaded()) return;
  SetWindowPos(parts_->form, nullptr, 0, 0, PixelsX(width), PixelsY(height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Windows sends WM_SIZE only when the size really changes. This call lays the page out even when
  // the size is the same as before.
  OnResize();
}

void frmUpdateServers::OnResize() {
  if (!Loaded()) return;
  Parts& p = *parts_;
  const auto [width, height] = controls::InnerTwips(p.form);
  // Sizes that do not fit are passed over.
  if (width <= 240) return;
  // In a narrow page area the buttons go on in more rows (WrapToolbar), and
  // the rows push the rest of the page down.
  const int toolbar_pixels = p.tbCommands.ToolbarHeight();
  // Without a usable height from the toolbar, the control's present height is kept and no shift is
  // worked out below.
  float toolbar_height =
      toolbar_pixels > 0 ? static_cast<float>(toolbar_pixels * TwipsPerPixelY())
                         : p.tbCommands.Height();
  // The new width has to be in place before WrapToolbar runs, since that measures the bar's client
  // area.
  p.tbCommands.Move(60, 30, width - 120, toolbar_height);
  HWND bar = p.tbCommands.ToolbarWindow();
  // The maximum keeps the shift from going below zero when the buttons end above the toolbar's own
  // height.
  const int rows_bottom = std::max(WrapToolbar(bar), toolbar_pixels);
  // Pixels become twips here. With a toolbar height of 36 pixels and rows ending at 72, the
  // difference is 36 pixels, or 540 twips at 96 DPI, where a pixel is 15 twips.
  const float shift = toolbar_pixels > 0
                          ? static_cast<float>((rows_bottom - toolbar_pixels) * TwipsPerPixelY())
                          : 0;
  if (shift > 0) {
    toolbar_height += shift;
    p.tbCommands.Move(60, 30, width - 120, toolbar_height);
  }
  // A margin of 30 above and below the toolbar. With a height of 540 this gives 600, the place at
  // which Load creates the hint.
  const float hint_top = 30 + toolbar_height + 30;
  SetWindowPos(p.txtHint, nullptr, PixelsX(60), PixelsY(hint_top), PixelsX(width - 60 - 120),
               PixelsY(kHintHeight), SWP_NOZORDER | SWP_NOACTIVATE);
  // The same positions as in Load, for a toolbar of one row. A control moved there must be moved
  // here too, or the first layout puts it back.
  const std::pair<HWND, POINT> below[] = {
      {p.chkCheckServerSpeed, {120, 1320}},         {p.chkTryUnSelectedServers, {120, 1680}},
      {p.chkAllowUpdateTestVersions, {120, 2040}},  {p.lblUpdateFinishOverwriteFile, {4080, 1440}},
      {p.optUpdateFinishOverwriteFileOptions[0], {4440, 1740}},
      {p.optUpdateFinishOverwriteFileOptions[1], {4440, 2040}},
  };
  for (const auto& [child, at] : below)
    SetWindowPos(child, nullptr, PixelsX(static_cast<float>(at.x)),
                 PixelsY(static_cast<float>(at.y) + shift), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const float list_top = kListTop + shift;
  // The list takes the height that is left: 5220 - 2400 = 2820 for the form's initial height
  // without a shift. In a form that ends above list_top the list keeps its last place.
  if (height > list_top) p.lvUpdateServers.Move(60, list_top, width - 120, height - list_top);
}

void frmUpdateServers::KeyDown(int16_t& KeyCode, int16_t Shift) {
  MainWindow().HandleMainKeys(KeyCode, Shift);
  // The main window's keys come first, and a KeyCode of 0 means that the key has been used. Keys
  // not listed below return with KeyCode unchanged, so the caller can still handle them.
  if (KeyCode == 0 || Shift != kCtrlOnly) return;
  switch (KeyCode) {
    case 'L': LoadUpdateServersToUI(); break;
    case 'A': OnButton(kAdd); break;
    case 'E': OnButton(kEdit); break;
    case 'R': OnButton(kRemove); break;
    case 'U': OnButton(kMoveUp); break;
    case 'D': OnButton(kMoveDown); break;
    default: return;
  }
  KeyCode = 0;
}

void frmUpdateServers::OnButton(int32_t button) {
  // The private commands below use parts_ without checking it, so this test has to stay ahead of
  // them.
  if (!Loaded()) return;
  controls::ucListView& lv = parts_->lvUpdateServers;
  switch (button) {
    case kSave: SaveSwitches(); break;
    // -1 asks the dialog for a new server instead of an existing position.
    case kAdd: OpenOptions(-1); break;
    case kEdit: EditCurrent(); break;
    case kRemove: RemoveTicked(); break;
    case kReset: Reset(); break;
    case kMoveUp: Move(-1); break;
    case kMoveDown: Move(1); break;
    case kSearch: lv.ShowSearch(); break;
    case kCheckAll: basHelper::SetAllItemsChecked(lv, true); break;
    case kUncheckAll: basHelper::SetAllItemsChecked(lv, false); break;
    case kExport:
      basHelper::ShowExportDialog(lv, Owner(), true, L"UpdateServers", L"UpdateServer");
      break;
    default: break;
  }
}

// Stores the four switches only; the commands that change the server list save it themselves. The
// second radio button is enough to know the choice, since the two exclude each other.
void frmUpdateServers::SaveSwitches() {
  GeneralSettings& s = basDefender::Settings();
  s.UpdateCheckServerSpeed = IsTicked(parts_->chkCheckServerSpeed);
  s.UpdateTryUnSelectedServers = IsTicked(parts_->chkTryUnSelectedServers);
  s.UpdateAllowUpdateTestVersions = IsTicked(parts_->chkAllowUpdateTestVersions);
  s.UpdateFinishOvewriteNextReboot = IsTicked(parts_->optUpdateFinishOverwriteFileOptions[1]);
  basDefender::SaveGeneralSettings();
}

void frmUpdateServers::OpenOptions(int32_t position) {
  try {
    frmUpdateOptions& dialog = UpdateOptionsDialog();
    dialog.SetNeedUpdate(true);
    // The dialog is told which server to work on before it is shown.
    dialog.SetUpdateServer(position);
    HWND owner = MainWindow().hWnd();
    dialog.Show(owner ? owner : Owner());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Options.UdateServers.Edit2)");
  }
}

void frmUpdateServers::EditCurrent() {
  try {
    controls::ucListView& lv = parts_->lvUpdateServers;
    // Works on the current row, whatever is ticked; without a valid row nothing opens.
    if (lv.IsItemValid()) OpenOptions(RowServer(lv.CurrentItem()));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Options.UdateServers.Edit)");
  }
}

void frmUpdateServers::RemoveTicked() {
  try {
    controls::ucListView& lv = parts_->lvUpdateServers;
    if (!lv.IsItemValid() || lv.Count() < 1) return;
    int32_t removed = 0;
    if (Show(Owner(), L"您真的要移除勾选的更新服务器吗？", MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
      // All positions are collected before anything is removed, because the rows match the vector
      // only until the first removal.
      std::vector<int32_t> ticked;
      for (int32_t row = 0; row < lv.Count(); ++row)
        if (lv.ItemChecked(row)) ticked.push_back(RowServer(row));
      std::vector<std::wstring> refused;
      removed = update_server_rules::RemoveTicked(basUpdate::UpdateServers(), ticked, refused);
      for (const std::wstring& title : refused)
        Show(Owner(), L"[" + title + L"]是缺省的更新服务器，不允许移除。", MB_ICONINFORMATION);
    }
    if (removed == 0) {
      Show(Owner(), L"请勾选要移除的更新服务器。", MB_ICONINFORMATION);
      return;
    }
    // Saved before the reload, which reads the file and would otherwise bring the removed servers
    // back.
    basUpdate::SaveUpdateServers();
    LoadUpdateServersToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Options.UdateServers.Remove)");
  }
}

void frmUpdateServers::Move(int32_t step) {
  try {
    controls::ucListView& lv = parts_->lvUpdateServers;
    if (!lv.IsItemValid()) return;
    const int32_t position = RowServer(lv.CurrentItem());
    // The range check inside MoveServer is needed even with the toolbar's disabled buttons,
    // because Ctrl+U and Ctrl+D get here without looking at their state. At the end of the list
    // nothing is saved or reloaded.
    if (!update_server_rules::MoveServer(basUpdate::UpdateServers(), position, step)) return;
    basUpdate::SaveUpdateServers();
    LoadUpdateServersToUI();
    // From the 1-based position to the 0-based row after the move: position 3 with step -1 is now
    // the second server, in row 1.
    const int32_t row = position + step - 1;
    // The reload has selected row 0, and the list allows several selected rows, so that selection
    // is taken away before the moved server is selected.
    lv.SetItemSelected(-1, false);
    lv.SetCurrentItem(row);
    lv.SetItemSelected(row, true);
    lv.SetItemFocused(row, true);
    lv.ItemEnsureVisible(row);
    // The reload set the buttons for row 0; they have to follow the moved server.
    UpdateMoveButtons();
  } catch (...) {
    basCoreEngine::LogCaught(step < 0 ? L"(Options.UdateServers.Up)"
                                      : L"(Options.UdateServers.Down)");
  }
}

void frmUpdateServers::Reset() {
  // Any answer other than Yes leaves the servers as they are.
  if (Show(Owner(), L"您真的要重置更新服务器配置吗？", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  basUpdate::AddDefaultUpdateServers(true);
  LoadUpdateServersToUI();
}

LRESULT CALLBACK frmUpdateServers::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmUpdateServers*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // False while the form is still being created and after parts_ is gone; such messages get the
  // default handling only.
  const bool mine = self && self->parts_ && self->parts_->form == hwnd;
  switch (msg) {
    case WM_SIZE:
      if (mine) self->OnResize();
      break;
    // A read-only edit box sends this message and not WM_CTLCOLOREDIT, so the hint arrives here
    // along with the labels. The handle in lParam tells it from the others.
    case WM_CTLCOLORSTATIC:
      // The hint in the tooltip colours.
      if (mine && reinterpret_cast<HWND>(lParam) == self->parts_->txtHint) {
        return page_parts::HintColours(wParam);
      }
      break;
    case WM_DESTROY:
      // WM_DESTROY reaches the form before its children are destroyed, so the borders are released
      // while their controls still exist. This also serves when the form goes down with its
      // parent, without Unload.
      if (mine) self->parts_->borders.clear();
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
