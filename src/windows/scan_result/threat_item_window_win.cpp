/*
 * Creates the threat detail window and keeps its current item, list position and title. Callers
 * choose an item by position or by reference, then have it displayed; the calls that set or
 * display something also append a text line to calls_. Closing only hides the window, which lives
 * as long as its object. Two process-wide flags hold window state outside the object.
 */
#include "windows/scan_result/threat_item_window.h"

namespace {
constexpr wchar_t kClass[] = L"KorvantaThreatItemStandIn";

// The class starts with DefWindowProcW, so messages sent during creation need no object; the
// constructor puts the real procedure in afterwards.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  done = true;
}
}  // namespace

bool& ThreatItemWindowOpen() {
  static bool open = false;
  return open;
}
bool& ThreatItemWindowHidden() {
  static bool hidden = false;
  return hidden;
}

frmThreatItem::frmThreatItem() {
  RegisterOnce();
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"威胁详细信息", WS_OVERLAPPEDWINDOW, 40, 40,
                          420, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd_) {
    // The object pointer goes in before the procedure that reads it.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&frmThreatItem::Proc));
  }
}

frmThreatItem::~frmThreatItem() {
  if (hwnd_) {
    // Cleared first, so that messages sent by DestroyWindow no longer reach the object being
    // destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  ThreatItemWindowOpen() = false;
}

LRESULT CALLBACK frmThreatItem::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmThreatItem*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Default handling would destroy the window and leave hwnd_ pointing at nothing.
  if (self && msg == WM_CLOSE) {  // the close box hides the window
    self->Hide();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void frmThreatItem::SetState(bool blnState) {
  calls_.push_back(std::wstring(L"SetState ") + (blnState ? L"True" : L"False"));
}
void frmThreatItem::UpdateItems() { calls_.push_back(L"UpdateItems"); }
void frmThreatItem::SetItemIndex(int32_t position) {
  position_ = position;
  item_ = basCoreEngine::FoundThreats().Item(position);
  calls_.push_back(L"SetItemIndex " + std::to_wstring(position));
}
void frmThreatItem::SetItem(ThreatItemRef item) {
  item_ = std::move(item);
  // Position and item are kept in step from either side: here the position comes from the item,
  // with 0 for no item.
  position_ = item_ ? item_->CollectionIndex : 0;
  calls_.push_back(L"SetItem " + (item_ ? item_->File : std::wstring()));
}
void frmThreatItem::DisplayItem() {
  calls_.push_back(L"DisplayItem " + std::to_wstring(position_));
  if (hwnd_) SetWindowTextW(hwnd_, (L"威胁详细信息 - " + (item_ ? item_->File : L"")).c_str());
}
void frmThreatItem::Show() {
  if (hwnd_) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
}
void frmThreatItem::Hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  ThreatItemWindowHidden() = true;
}
