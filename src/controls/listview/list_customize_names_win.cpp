/*
 * Shows a list view's column titles as editable rows and writes them back to that list on saving.
 * Show stores the target, drops an earlier window, and Load builds the window, its controls and
 * the rows. Toolbar and key events lead to Save or Cancel, which post WM_CLOSE; FormProc then
 * calls Unload. The window and controls live in parts_, which moves to closed_ on closing and is
 * freed at the next load, so code still running inside a control keeps its object.
 */
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/frames/flat_border.h"
#include "controls/listview/list_customize_names.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/error_log.h"

namespace controls {

namespace {
constexpr wchar_t kClass[] = L"KorvantaListCustomizeNames";
// Layout in twips.
constexpr float kFormWidth = 8430, kFormHeight = 5220;
constexpr float kHintLeft = 120, kHintTop = 600, kHintWidth = 8250, kHintHeight = 735;
constexpr float kListLeft = 120, kListTop = 1440, kListWidth = 8235, kListHeight = 3735;
// Buttons count from 1 in the order they are added, and the separator takes number 2.
constexpr int kSaveButton = 1, kCancelButton = 3;
constexpr int kKeyS = 83, kCtrlOnly = 2;

using controls::PixelsX;
using controls::PixelsY;

}  // namespace

// Everything one showing of the dialog owns. Members are destroyed in reverse order, so links,
// declared last, goes before the controls whose events it is connected to; the destructor body
// clears the borders ahead of both.
struct frmListCustomizeNames::Parts {
  HWND form = nullptr;
  ControlHost host;
  ucToolbar tbCommands;
  HWND txtHint = nullptr;
  ucListView lvCustomizeNames;
  controls::OwnedFont font;
  std::vector<std::unique_ptr<cBorderEx>> borders;
  std::vector<std::shared_ptr<void>> links;
  ~Parts() { borders.clear(); }
};

frmListCustomizeNames::frmListCustomizeNames() = default;
frmListCustomizeNames::~frmListCustomizeNames() { Unload(); }

frmListCustomizeNames& ListCustomizeNames() {
  static frmListCustomizeNames form;
  return form;
}

// parts_ alone is not enough: an owned window is destroyed with its owner, which leaves parts_
// behind with a dead handle.
bool frmListCustomizeNames::Loaded() const { return parts_ && IsWindow(parts_->form); }
HWND frmListCustomizeNames::hwnd() const { return Loaded() ? parts_->form : nullptr; }
ucListView* frmListCustomizeNames::lvCustomizeNames() {
  return Loaded() ? &parts_->lvCustomizeNames : nullptr;
}
ucToolbar* frmListCustomizeNames::tbCommands() { return Loaded() ? &parts_->tbCommands : nullptr; }
HWND frmListCustomizeNames::txtHint() const { return Loaded() ? parts_->txtHint : nullptr; }

// The target is stored before Load because FillList reads its titles there. An open dialog is
// closed first, so edits not yet saved in it are lost.
void frmListCustomizeNames::Show(ucListView& target, HWND owner) {
  SetLists(&target);
  Unload();
  Load(owner);
  if (Loaded()) {
    ShowWindow(parts_->form, SW_SHOW);
    SetForegroundWindow(parts_->form);
  }
}

// DestroyWindow sends WM_DESTROY before it returns, and that handler needs parts_ still in place
// to clear the borders, so the move to closed_ comes after it. The move also happens when the
// window has already gone with its owner.
void frmListCustomizeNames::Unload() {
  if (Loaded()) DestroyWindow(parts_->form);
  if (parts_) closed_ = std::move(parts_);
}

void frmListCustomizeNames::Load(HWND owner) {
  closed_.reset();
  if (!RegisterFormClass(kClass, FormProc)) return;

  // Centred on the owner (on the screen without one).
  const int width = PixelsX(kFormWidth), height = PixelsY(kFormHeight);
  const POINT corner = CentredOn(owner, width, height);
  HWND form =
      CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, L"列表自定义标题",
                      WS_OVERLAPPEDWINDOW & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX), corner.x, corner.y,
                      width, height, owner, nullptr, GetModuleHandleW(nullptr), this);
  if (!form) return;
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  p.form = form;
  p.host.SetWindow(form);
  // Set only once parts_ exists. Messages sent during creation therefore find no object and go to
  // the default handling.
  SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  p.font = MakeDialogFont(form);

  // 1. Toolbar.
  p.tbCommands.Create(p.host, L"tbCommands", 0, 0, 8700, 495);
  p.tbCommands.Initialize(24, true, true, true);
  p.tbCommands.AddIcon(ResourceIcon(120, 24));
  p.tbCommands.AddIcon(ResourceIcon(105, 24));
  p.tbCommands.AddButton(L"确认", 0);
  p.tbCommands.AddButton(L"", -1, L"", kToolbarSeparator);
  p.tbCommands.AddButton(L"取消", 1);
  p.links.push_back(std::make_shared<Event<int32_t>::Connection>(
      p.tbCommands.ButtonClick.Subscribe([this](int32_t button) { OnButton(button); })));

  // 2. Caption and icon.
  SendMessageW(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ResourceIcon(136, 32)));
  SendMessageW(form, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ResourceIcon(136, 16)));

  // The hint.
  p.txtHint =
      CreateWindowExW(0, L"Edit", L"单击要修改的标题行，然后输入新的标题\r\n",
                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                      PixelsX(kHintLeft), PixelsY(kHintTop), PixelsX(kHintWidth),
                      PixelsY(kHintHeight), form, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetControlName(p.txtHint, L"txtHint");
  SetControlTag(p.txtHint, L"2");
  SendMessageW(p.txtHint, WM_SETFONT, reinterpret_cast<WPARAM>(p.font.get()), TRUE);

  // 3. The edit list.
  ucListView& lv = p.lvCustomizeNames;
  lv.Create(p.host, L"lvCustomizeNames", kListLeft, kListTop, kListWidth, kListHeight);
  lv.Initialize();
  lv.InitializeImageListSmall();
  lv.InitializeImageListLarge();
  lv.InitializeImageListHeader();
  // LoadImageW without the shared flag gives this code the bitmap, so it is deleted here after
  // use.
  if (HBITMAP header = static_cast<HBITMAP>(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0, 0))) {
    lv.ImageListHeader_AddBitmap(header, RGB(255, 0, 255));
    DeleteObject(header);
  }
  lv.ImageListSmall_AddIcon(ResourceIcon(136, 16));
  lv.SetViewMode(1);
  // Label editing in a list view works on the first column only, so the new title must be column 0
  // and the old one a subitem.
  lv.ColumnAdd(0, L"新标题", 200);
  lv.ColumnAdd(1, L"原标题", 200);
  lv.SetBorderStyle(1);
  lv.SetFullRowSelect(false);
  lv.SetMultiSelect(false);
  lv.SetCheckBoxes(false);
  lv.ResetCurrentItem = false;
  lv.ParentForm = owner;
  lv.AllowClear = lv.AllowColumnPopupMenu = lv.AllowCustomizeNames = lv.AllowExport =
      lv.AllowListPopupMenu = lv.AllowSort = false;
  lv.AllowCopy = lv.AllowSearch = true;
  lv.SetLabelEdit(true);
  lv.InitUserFunctions();
  p.links.push_back(std::make_shared<Event<int16_t&, int16_t&>::Connection>(
      lv.KeyDown.Subscribe([this](int16_t& key, int16_t& shift) { OnKeyDown(key, shift); })));

  // 4. Flat borders, text boxes included.
  basHelper::ApplyFlatBorders(form, p.borders, true);
  // 5. The rows.
  FillList();
  // The size messages of the window's creation came before the object was attached, so the first
  // layout is made here.
  OnResize();
}

// Row i stands for column i of the target, and Save relies on this order when writing back.
// Without a target the list stays empty. An exception is logged and goes no further.
void frmListCustomizeNames::FillList() {
  ucListView& lv = parts_->lvCustomizeNames;
  try {
    lv.SetVisible(false);
    lv.Clear();
    const int16_t columns = lists_ ? lists_->ColumnCount() : 0;
    for (int16_t i = 0; i < columns; ++i) {
      const std::wstring title = lists_->ColumnText(i);
      lv.ItemAdd(i, title, 0, -1);
      lv.SetSubItemText(i, 1, title);
    }
    if (lv.CurrentItem() < lv.Count()) {
      lv.SetItemSelected(lv.CurrentItem(), true);
      lv.ItemEnsureVisible(lv.CurrentItem());
    }
    // Five columns give the heading "新标题 (共5)".
    lv.SetColumnText(0, L"新标题 (共" + std::to_wstring(lv.Count()) + L")");
    lv.SetVisible(true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ListCustomizeNames.Load)");
  }
}

void frmListCustomizeNames::OnResize() {
  if (!parts_) return;
  Parts& p = *parts_;
  RECT inner;
  GetClientRect(p.form, &inner);
  // The client area comes in pixels while Move takes twips, so both sides are converted first.
  const float inner_width = static_cast<float>(inner.right * TwipsPerPixelX());
  const float inner_height = static_cast<float>(inner.bottom * TwipsPerPixelY());
  if (p.tbCommands.hwnd()) p.tbCommands.Move(60, 30, inner_width - 120, p.tbCommands.Height());
  if (p.lvCustomizeNames.hwnd()) {
    const float height = inner_height - p.lvCustomizeNames.Top() - 60;
    // The list starts 60 twips under the hint, at 600 + 735 + 60 = 1395, with 60 free on either
    // side. In a window too small for it, the list keeps its last place.
    if (inner_width > 120 && height > 0)
      p.lvCustomizeNames.Move(60, kHintTop + kHintHeight + 60, inner_width - 120, height);
  }
}

// ItemText gives the edited first column, which goes to the target column of the same number.
// lists_ is a plain pointer, so the target must outlive the open dialog. Closing is posted, not
// done here, because the call may come from inside a toolbar or list event that has yet to return.
void frmListCustomizeNames::Save() {
  if (!Loaded()) return;
  ucListView& lv = parts_->lvCustomizeNames;
  if (lists_)
    for (int32_t i = 0, n = lv.Count(); i < n; ++i)
      lists_->SetColumnText(static_cast<int16_t>(i), lv.ItemText(i));
  PostMessageW(parts_->form, WM_CLOSE, 0, 0);
}

void frmListCustomizeNames::Cancel() {
  if (Loaded()) PostMessageW(parts_->form, WM_CLOSE, 0, 0);
}

void frmListCustomizeNames::OnKeyDown(int key, int shift) {
  // The shift state is compared as a whole, so Ctrl+Shift+S does not save.
  if (key == kKeyS && shift == kCtrlOnly) Save();
}

void frmListCustomizeNames::OnButton(int button) {
  if (button == kSaveButton) Save();
  if (button == kCancelButton) Cancel();
}

LRESULT CALLBACK frmListCustomizeNames::FormProc(HWND hwnd, UINT msg, WPARAM wParam,
                                                 LPARAM lParam) {
  auto* self = reinterpret_cast<frmListCustomizeNames*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_SIZE:
      if (self && self->parts_ && self->parts_->form == hwnd) self->OnResize();
      break;
    // Keys pressed while the form itself has the focus; those pressed in the list arrive through
    // its KeyDown event.
    case WM_KEYDOWN:
      if (self) self->OnKeyDown(static_cast<int>(wParam), GetShiftState());
      return 0;
    // A read-only edit box asks for its colours with this message, not with WM_CTLCOLOREDIT. The
    // brush returned belongs to the system and must not be deleted.
    case WM_CTLCOLORSTATIC:
      // The hint in the tooltip colours.
      if (self && self->parts_ && reinterpret_cast<HWND>(lParam) == self->parts_->txtHint) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
      }
      break;
    case WM_CLOSE:
      // Unload destroys the window itself, so the message must not reach DefWindowProcW, which
      // would destroy it again.
      if (self) {
        self->Unload();
        return 0;
      }
      break;
    case WM_DESTROY:
      // A parent gets WM_DESTROY before its children are destroyed, so the borders are released
      // while the controls they belong to still exist.
      if (self && self->parts_ && self->parts_->form == hwnd) self->parts_->borders.clear();
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace controls
