// frmStatus: the start-up window shown while the program loads (a borderless
// window, not in the task bar, centred on the screen) whose one control is
// the busy status panel. basDefender::SetSplashStatus writes to it while it
// is loaded. Win32; the window lives on a thread of its own, its members are
// called from the thread that loads it.
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "controls/base/control_host.h"
#include "controls/frames/status_panel.h"

class frmStatus {
 public:
  // 5250 x 1785 twips.
  static constexpr float kWidth = 5250, kHeight = 1785;

  ~frmStatus();
  // Starts the window's own thread, which makes and shows it with the last
  // text set and keeps its animation going; returns at once, so the start-up
  // goes on beside it (the making of a process's first window is long under
  // Wine).
  void Load();
  // Ends the window and its thread, and waits for them.
  void Unload();
  bool Loaded() const { return thread_.joinable(); }
  // The window once its thread made it (nullptr before and after).
  HWND hwnd() const { return hwnd_.load(); }
  void SetStatus(const std::wstring& text);
  // The text the window shows now, asked of its thread ("" without it).
  std::wstring ShownText() const;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Run();
  void Make();
  void ShowText();
  std::thread thread_;
  std::atomic<HWND> hwnd_{nullptr};
  DWORD thread_id_ = 0;
  HANDLE queue_ready_ = nullptr;  // the thread can take posted messages
  std::mutex lock_;
  std::wstring text_ = L"正在初始化卫犀(Korvanta)，请稍候...";
  // The window's thread's own.
  std::unique_ptr<controls::ControlHost> host_;
  std::unique_ptr<controls::ucStatus> stWait_;
};

frmStatus& StatusWindow();

namespace basDefender {
// The start-up window's text, while that window is loaded.
void SetSplashStatus(const std::wstring& text);
// Tells the user that the start-up load of the threat database failed (a
// message box with an exclamation icon and OK); the start goes on after it.
void ShowDefinitionsFailure(const std::wstring& description);
}  // namespace basDefender
