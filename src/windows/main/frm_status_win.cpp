#include "windows/main/frm_status.h"

#include "controls/base/screen_units.h"
#include "detection/database_load.h"
#include "startup/command_line.h"
#include "windows/helpers/window_helpers.h"

namespace {

// The text set last is shown.
constexpr UINT kShowText = WM_APP + 1;
// The text shown is copied to the std::wstring at lParam.
constexpr UINT kShownText = WM_APP + 2;

}  // namespace

LRESULT CALLBACK frmStatus::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The start-up window does not close on its own; the main window unloads it.
  if (msg == WM_CLOSE) return 0;
  auto* form = reinterpret_cast<frmStatus*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == kShowText && form) {
    form->ShowText();
    return 0;
  }
  if (msg == kShownText && form && form->stWait_) {
    *reinterpret_cast<std::wstring*>(lp) = form->stWait_->StatusLabel().Caption();
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

frmStatus::~frmStatus() {
  // A process that ends without the unload (a failed start) leaves the
  // thread to the end of the process rather than wait for it.
  if (!thread_.joinable()) return;
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  thread_.detach();
}

void frmStatus::Load() {
  if (thread_.joinable()) return;
  queue_ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!queue_ready_) return;
  thread_ = std::thread([this] { Run(); });
}

void frmStatus::Run() {
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
  thread_id_ = GetCurrentThreadId();
  SetEvent(queue_ready_);
  Make();
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (stWait_) stWait_->Pause();
  stWait_.reset();
  host_.reset();
  if (HWND window = hwnd_.exchange(nullptr)) DestroyWindow(window);
}

void frmStatus::Make() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"frmStatus";
  RegisterClassW(&wc);
  const int width = static_cast<int>(kWidth / controls::TwipsPerPixelX());
  const int height = static_cast<int>(kHeight / controls::TwipsPerPixelY());
  // The title is never drawn; tools that list windows see the program's name.
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName,
                                basDefender::GetAppTitle().c_str(), WS_POPUP | WS_CLIPCHILDREN, 0,
                                0, width, height, nullptr, nullptr, instance, nullptr);
  if (!window) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  host_ = std::make_unique<controls::ControlHost>(window);
  stWait_ = std::make_unique<controls::ucStatus>();
  stWait_->Create(*host_, L"stWait", 0, 0, kWidth, kHeight);
  basHelper::CenterForm(window);
  stWait_->Play();
  hwnd_ = window;
  ShowText();
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
}

void frmStatus::ShowText() {
  if (!stWait_) return;
  std::wstring text;
  {
    std::lock_guard<std::mutex> hold(lock_);
    text = text_;
  }
  stWait_->SetStatus(text);
  // A shorter text leaves the longer one's end behind the see-through label.
  RedrawWindow(stWait_->hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void frmStatus::Unload() {
  if (!thread_.joinable()) return;
  WaitForSingleObject(queue_ready_, INFINITE);
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  thread_.join();
  CloseHandle(queue_ready_);
  queue_ready_ = nullptr;
}

std::wstring frmStatus::ShownText() const {
  std::wstring text;
  if (HWND window = hwnd_.load())
    SendMessageW(window, kShownText, 0, reinterpret_cast<LPARAM>(&text));
  return text;
}

void frmStatus::SetStatus(const std::wstring& text) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    text_ = text;
  }
  if (HWND window = hwnd_.load()) PostMessageW(window, kShowText, 0, 0);
}

frmStatus& StatusWindow() {
  static frmStatus window;
  return window;
}

namespace basDefender {
void SetSplashStatus(const std::wstring& text) {
  if (StatusWindow().Loaded()) StatusWindow().SetStatus(text);
}

void ShowDefinitionsFailure(const std::wstring& description) {
  MessageBoxW(nullptr, basCoreEngine::DefinitionsFailureMessage(description).c_str(),
              GetAppTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
}
}  // namespace basDefender
