// What the list benchmarks under Wine share: timing, the median round, the
// cell texts of their rows and a plain top-level window to hold the lists.
#pragma once
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace list_bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// A base folder of this process in the temporary folder: <temp>\<name><pid>\.
inline std::wstring TempBaseFolder(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId()) + L"\\";
}
inline std::wstring Cell(int row, int column) {
  return L"项目" + std::to_wstring(row) + L"." + std::to_wstring(column);
}

inline LRESULT CALLBACK FormProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}

// A shown 640 x 480 pop-up window of its own class.
inline HWND MakeForm(const wchar_t* class_name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FormProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"Korvanta list bench", WS_POPUP | WS_VISIBLE, 0,
                         0, 640, 480, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace list_bench
