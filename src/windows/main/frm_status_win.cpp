#include "windows/main/frm_status.h"

#include "controls/base/screen_units.h"
#include "foundation/cpu.h"
#include "startup/command_line.h"
#include "windows/helpers/window_helpers.h"

namespace {

LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The start-up window does not close on its own; the main window unloads it.
  if (msg == WM_CLOSE) return 0;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void frmStatus::Load() {
  if (hwnd_) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = StatusProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"frmStatus";
  RegisterClassW(&wc);
  const int width = static_cast<int>(kWidth / controls::TwipsPerPixelX());
  const int height = static_cast<int>(kHeight / controls::TwipsPerPixelY());
  // The title is never drawn; tools that list windows see the program's name.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, basDefender::GetAppTitle().c_str(), WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                          width, height, nullptr, nullptr, instance, nullptr);
  if (!hwnd_) return;
  host_ = std::make_unique<controls::ControlHost>(hwnd_);
  stWait_ = std::make_unique<controls::ucStatus>();
  stWait_->Create(*host_, L"stWait", 0, 0, kWidth, kHeight);
  basHelper::CenterForm(hwnd_);
  stWait_->Play();
  SetStatus(L"正在初始化卫犀(Korvanta)，请稍候...");
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  cpu_platform::PumpMessages();
}

void frmStatus::Unload() {
  if (!hwnd_) return;
  if (stWait_) stWait_->Pause();
  stWait_.reset();
  host_.reset();
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

void frmStatus::SetStatus(const std::wstring& text) {
  if (!stWait_) return;
  stWait_->SetStatus(text);
  // A shorter text leaves the longer one's end behind the see-through label.
  RedrawWindow(stWait_->hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

frmStatus& StatusWindow() {
  static frmStatus window;
  return window;
}

namespace basDefender {
void SetSplashStatus(const std::wstring& text) {
  if (StatusWindow().Loaded()) StatusWindow().SetStatus(text);
}
}  // namespace basDefender
