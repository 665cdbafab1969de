// The Win32 side of the single-instance check and the sender of the hand-over.
#include <windows.h>

#include "foundation/error_log.h"
#include "startup/single_instance.h"

namespace basDefender {
namespace {

HANDLE g_mutex = nullptr;  // kept from the first test until the main window detaches
HWND g_found = nullptr;

BOOL CALLBACK FindTagged(HWND hwnd, LPARAM) {
  if (!IsTaggedMainWindow(hwnd)) return TRUE;
  g_found = hwnd;
  return FALSE;
}

}  // namespace

bool IsFirstInstance(std::wstring_view suffix) {
  const std::wstring name = InstanceMutexName(suffix);
  HANDLE h = CreateMutexW(nullptr, TRUE, name.c_str());
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (h) CloseHandle(h);
    return false;
  }
  // Any other failure counts as a first instance.
  if (h) {
    ReleaseInstanceMutex();
    g_mutex = h;
  }
  return true;
}

void ReleaseInstanceMutex() {
  if (g_mutex) CloseHandle(g_mutex);
  g_mutex = nullptr;
}

void TagMainWindow(void* hwnd) {
  SetPropW(static_cast<HWND>(hwnd), kInstanceWindowProperty, reinterpret_cast<HANDLE>(1));
}

bool IsTaggedMainWindow(void* hwnd) {
  return GetPropW(static_cast<HWND>(hwnd), kInstanceWindowProperty) ==
         reinterpret_cast<HANDLE>(1);
}

void* FindPrevInstanceWindow() {
  g_found = nullptr;
  EnumWindows(FindTagged, 0);
  return g_found;
}

void ActivateWindow(void* hwnd) {
  SetForegroundWindow(static_cast<HWND>(hwnd));
  BringWindowToTop(static_cast<HWND>(hwnd));
}

void RestoreWindow(void* hwnd) {
  if (IsIconic(static_cast<HWND>(hwnd)))
    SendMessageW(static_cast<HWND>(hwnd), WM_SYSCOMMAND, SC_RESTORE, 0);
  ActivateWindow(hwnd);
}

bool ActivatePrevInstance(const std::wstring& arguments) {
  HWND w = static_cast<HWND>(FindPrevInstanceWindow());
  if (!w) return false;
  RestoreWindow(w);
  if (IsWindowVisible(w) && arguments.empty()) return true;

  std::optional<std::string> bytes = HandOverBytes(arguments);
  if (!bytes) {
    errors::SetError(errors::kInvalidCall, L"command line longer than 32 KiB not handed over");
    basCoreEngine::WriteErrorLog(L"(ActivatePrevInstance)", true);
    return true;
  }
  // An empty text travels as a one-byte buffer with a count of 0.
  char empty = 0;
  COPYDATASTRUCT cds{};
  cds.dwData = 0;
  cds.cbData = static_cast<DWORD>(bytes->size());
  cds.lpData = bytes->empty() ? static_cast<void*>(&empty) : static_cast<void*>(bytes->data());
  DWORD_PTR result = 0;
  SendMessageTimeoutW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                      &result);
  return true;
}

}  // namespace basDefender
