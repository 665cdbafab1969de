// The window-bound services of the entry module.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>

#include "detection/own_files.h"
#include "foundation/cpu.h"
#include "foundation/os.h"
#include "foundation/version_info.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"

namespace basDefender {

bool IsOwnProductFile(const std::wstring& file, FileVersionInfoRecord& info) {
  if (!basOwnFiles::IsOwnFile(file)) return false;
  if (!basFileVerInfo::GetFileInfo(file, info) || info.ProductName.empty())
    info.ProductName = GetAppTitle();
  return true;
}

int32_t LimitToWideScreen(int32_t value) {
  return LimitToWideScreen(value, GetSystemMetrics(SM_CXSCREEN));
}

// No owner window (the windows that call it have none to give yet); the
// shell's answer is not looked at: a failed open shows nothing.
void ShellOpen(const std::wstring& target) {
  ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ShowManual() {
  const std::wstring manual = GetManualFilePath();
  if (os::FileExists(manual)) {
    ShellOpen(manual);
    return;
  }
  MessageBoxW(nullptr, L"卫犀用户手册.chm文件丢失。", GetAppTitle().c_str(),
              MB_OK | MB_ICONINFORMATION);
}

void OpenDonationPage() { ShellOpen(DonationPageAddress()); }

void ShowPathInTextBox(void* textBox, bool shorten, std::wstring& path, void* dc) {
  HWND box = static_cast<HWND>(textBox);
  if (!box) return;
  // The width the text has: the box's inside less a text box's margins.
  RECT r{};
  GetClientRect(box, &r);
  const LRESULT margins = SendMessageW(box, EM_GETMARGINS, 0, 0);
  const int width = r.right - r.left - LOWORD(margins) - HIWORD(margins);
  if (shorten && width > 20 && dc) {
    HDC hdc = static_cast<HDC>(dc);
    SIZE size{};
    GetTextExtentPoint32W(hdc, path.c_str(), static_cast<int>(path.size()), &size);
    if (size.cx > width - 2) CompactPathToWidth(path, width - 2, dc);
  }
  SetWindowTextW(box, path.c_str());
  cpu_platform::PumpMessages();
}

bool CompactPathToWidth(std::wstring& path, int width, void* dc) {
  // The shell's compaction works in place; room for at least MAX_PATH.
  std::wstring buffer = path;
  buffer.resize(std::max<size_t>(path.size() + 8, MAX_PATH), L'\0');
  const UINT pixels = static_cast<UINT>(std::max(width, 0));
  if (!PathCompactPathW(static_cast<HDC>(dc), buffer.data(), pixels)) return false;
  path = buffer.c_str();
  return true;
}

}  // namespace basDefender
