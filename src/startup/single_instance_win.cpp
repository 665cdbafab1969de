// The Win32 side of the single-instance check and the sender of the hand-over.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "startup/settings_files.h"
#include "startup/single_instance.h"

namespace basDefender {
namespace {

HANDLE g_mutex = nullptr;  // owned from the first test until the program ends or lets it go
HWND g_found = nullptr;

intptr_t MarkOf(HWND hwnd) {
  return reinterpret_cast<intptr_t>(GetPropW(hwnd, kInstanceWindowProperty));
}

BOOL CALLBACK FindTagged(HWND hwnd, LPARAM) {
  const intptr_t mark = MarkOf(hwnd);
  if (mark != kMainWindowRunning && mark != kMainWindowEnding) return TRUE;
  g_found = hwnd;
  return FALSE;
}

// Opens (or makes) the mutex and waits up to wait_ms to own it. Ownership,
// not the mutex's existence, tells a running instance: a start that only
// looks at the mutex holds it in being for a moment, and an instance that
// ended leaves it abandoned to whoever waits on it.
bool TakeMutex(const std::wstring& name, DWORD wait_ms) {
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  // Any other failure counts as a first instance.
  if (!h) return true;
  const DWORD waited = WaitForSingleObject(h, wait_ms);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(h);
    return false;
  }
  ReleaseInstanceMutex();
  g_mutex = h;
  return true;
}

}  // namespace

bool IsFirstInstance(std::wstring_view suffix) { return TakeMutex(InstanceMutexName(suffix), 0); }

void ReleaseInstanceMutex() {
  if (!g_mutex) return;
  ReleaseMutex(g_mutex);
  CloseHandle(g_mutex);
  g_mutex = nullptr;
}

void TagMainWindow(void* hwnd) {
  SetPropW(static_cast<HWND>(hwnd), kInstanceWindowProperty,
           reinterpret_cast<HANDLE>(kMainWindowRunning));
}

bool IsTaggedMainWindow(void* hwnd) {
  return MarkOf(static_cast<HWND>(hwnd)) == kMainWindowRunning;
}

void SetMainWindowEnding(void* hwnd, bool ending) {
  if (!hwnd || MarkOf(static_cast<HWND>(hwnd)) == 0) return;  // not (or no longer) marked
  SetPropW(static_cast<HWND>(hwnd), kInstanceWindowProperty,
           reinterpret_cast<HANDLE>(ending ? kMainWindowEnding : kMainWindowRunning));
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

namespace {

// Volume and index of a file, to tell whether two paths name one file.
bool FileIdentityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return ok;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (FileIdentityOf(a, x) && FileIdentityOf(b, y))
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  return text::EqualsNoCase(a, b);
}

// The account a process runs under, as its token names it; empty when unknown.
std::vector<BYTE> AccountOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    buffer.clear();
  CloseHandle(token);
  return buffer;
}

bool SameUser(HANDLE a, HANDLE b) {
  const std::vector<BYTE> x = AccountOf(a), y = AccountOf(b);
  if (x.empty() || y.empty()) return false;
  return EqualSid(reinterpret_cast<const TOKEN_USER*>(x.data())->User.Sid,
                  reinterpret_cast<const TOKEN_USER*>(y.data())->User.Sid) != 0;
}

}  // namespace

bool IsOwnHandOverSender(void* sender_window, std::wstring& refusal) {
  refusal.clear();
  HWND sender = static_cast<HWND>(sender_window);
  DWORD pid = 0;
  if (!sender || !IsWindow(sender) || !GetWindowThreadProcessId(sender, &pid) || pid == 0) {
    refusal = L"no sender window";
    return false;
  }
  const std::wstring who = L"sender process " + std::to_wstring(pid) + L": ";
  if (pid == GetCurrentProcessId()) {
    refusal = who + L"this process's own window";
    return false;
  }
  DWORD own_session = 0, session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &own_session) ||
      !ProcessIdToSessionId(pid, &session) || session != own_session) {
    refusal = who + L"another session";
    return false;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) {
    refusal = who + L"cannot be examined";
    return false;
  }
  bool same = SameUser(process, GetCurrentProcess());
  if (!same) refusal = who + L"another user";
  if (same) {
    wchar_t image[MAX_PATH * 4] = {};
    DWORD size = static_cast<DWORD>(std::size(image));
    const std::wstring own = os::ProgramFilePath();
    // This program's file, or the program folder's program file: a
    // safe-start copy runs under a name of its own, made from that file, and
    // a later start of the program hands over to it.
    same = QueryFullProcessImageNameW(process, 0, image, &size) &&
           ((!own.empty() && SameFile(image, own.c_str())) || SameFile(image, GetProgramFilePath()));
    if (!same) refusal = who + L"runs " + image;
  }
  CloseHandle(process);
  return same;
}

HandOverResult ActivatePrevInstance(const std::wstring& arguments) {
  HWND w = static_cast<HWND>(FindPrevInstanceWindow());
  if (!w) return HandOverResult::kNoWindow;
  if (MarkOf(w) == kMainWindowEnding) return HandOverResult::kEnding;
  RestoreWindow(w);
  if (IsWindowVisible(w) && arguments.empty()) return HandOverResult::kHandedOver;

  std::optional<std::string> bytes = HandOverBytes(arguments);
  if (!bytes) {
    errors::SetError(errors::kInvalidCall, L"command line longer than 32 KiB not handed over");
    basCoreEngine::WriteErrorLog(L"(ActivatePrevInstance)", true);
    return HandOverResult::kHandedOver;
  }
  // An empty text travels as a one-byte buffer with a count of 0.
  char empty = 0;
  COPYDATASTRUCT cds{};
  cds.dwData = 0;
  cds.cbData = static_cast<DWORD>(bytes->size());
  cds.lpData = bytes->empty() ? static_cast<void*>(&empty) : static_cast<void*>(bytes->data());
  // The receiver takes the text only from a window of a process like itself.
  HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  DWORD_PTR result = 0;
  const bool answered =
      SendMessageTimeoutW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                          reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result) != 0;
  if (sender) DestroyWindow(sender);
  // Refused, or no answer from a window that is ending by now.
  if ((answered && static_cast<intptr_t>(result) == kHandOverEnding) ||
      (!answered && IsWindow(w) && MarkOf(w) == kMainWindowEnding))
    return HandOverResult::kEnding;
  return HandOverResult::kHandedOver;
}

LaterStart HandOverOrWaitForEnd(const std::wstring& arguments, uint32_t wait_ms) {
  const std::wstring name = InstanceMutexName(L"");
  const ULONGLONG end = GetTickCount64() + wait_ms;
  bool waited = false;
  for (;;) {
    switch (ActivatePrevInstance(arguments)) {
      case HandOverResult::kHandedOver:
        return LaterStart::kHandedOver;
      case HandOverResult::kNoWindow:
        // Gone between the test and the look (a window goes after its
        // program's last step), or still starting.
        return TakeMutex(name, 0) ? LaterStart::kTaken : LaterStart::kNoWindow;
      case HandOverResult::kEnding:
        break;
    }
    if (!waited) {
      errors::SetError(0, L"the running instance is ending; this start waits for its end");
      basCoreEngine::WriteErrorLog(L"(ActivatePrevInstance)", true);
      waited = true;
    }
    // In slices: a close called off gives the window its running mark back,
    // and the next look hands the arguments over.
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return LaterStart::kStillEnding;
    if (TakeMutex(name, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 500))))
      return LaterStart::kTaken;
  }
}

}  // namespace basDefender
