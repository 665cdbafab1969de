/*
 * Turns the shell's change notifications into events with paths and identifier lists. The
 * constructor makes a hidden popup window, StartWatch registers it for the desktop and everything
 * below, and the window procedure hands each notification to the owning notifier, which picks the
 * event to raise. The window class and the owner are shared by the whole process: while one
 * notifier holds them, a second gets no window and its StartWatch does nothing.
 */
#include "protection/shell_notifier.h"

#include <cstring>

#include "foundation/error_log.h"

namespace modShellNotifier {

namespace {

// The notifier that owns the window; notifications go to it alone.
cShellNotifier* g_notifier = nullptr;
ATOM g_class = 0;

}  // namespace

HWND CreateNotifyWindow(const wchar_t* class_name, const wchar_t* window_name,
                        cShellNotifier* notifier) {
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = NotifyWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = class_name;
  const ATOM atom = RegisterClassW(&wc);
  if (!atom) return nullptr;
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, class_name, window_name,
                              WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                              GetDesktopWindow(), nullptr, wc.hInstance, nullptr);
  if (!hwnd) {
    // Without this the name would stay registered and the next attempt would fail at
    // RegisterClassW.
    UnregisterClassW(class_name, wc.hInstance);
    return nullptr;
  }
  g_class = atom;
  g_notifier = notifier;
  return hwnd;
}

// The notifier is gone: its window and class go with it, so a later
// notifier of this process can watch again.
void ReleaseNotifyWindow(cShellNotifier* notifier, HWND hwnd) {
  if (g_notifier != notifier) return;
  // Cleared before DestroyWindow, so a message that arrives during the teardown no longer reaches
  // the notifier. The class goes last because it cannot be unregistered while a window of it
  // exists.
  g_notifier = nullptr;
  if (hwnd) DestroyWindow(hwnd);
  if (g_class) UnregisterClassW(MAKEINTATOM(g_class), GetModuleHandleW(nullptr));
  g_class = 0;
}

LRESULT CALLBACK NotifyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == kNotifyMessage && g_notifier) g_notifier->HandleNotification(wParam, lParam);
  return result;
}

}  // namespace modShellNotifier

namespace {

// Empty for a null list and for an item with no file system path, such as a virtual folder.
std::wstring PathOf(LPCITEMIDLIST pidl) {
  if (!pidl) return {};
  wchar_t buffer[MAX_PATH] = L"";
  if (!SHGetPathFromIDListW(pidl, buffer)) return {};
  return std::wstring(buffer, wcsnlen(buffer, MAX_PATH));
}

// An index item comes as a DWORD identifier list: its size (2 bytes), then
// the first and the second value.
int32_t IndexOf(LPCITEMIDLIST pidl) {
  // The size counts its own 2 bytes, so the first value needs at least 2 + 4 = 6; anything shorter
  // gives 0, which the caller cannot tell from a real index 0.
  if (!pidl || pidl->mkid.cb < sizeof(USHORT) + sizeof(DWORD)) return 0;
  DWORD value = 0;
  // The value starts at byte 2, off a DWORD boundary, hence the copy. Bytes 06 00 05 00 00 00 give
  // 5.
  std::memcpy(&value, reinterpret_cast<const BYTE*>(pidl) + sizeof(USHORT), sizeof value);
  return static_cast<int32_t>(value);
}

}  // namespace

cShellNotifier::cShellNotifier() {
  hwnd_ = modShellNotifier::CreateNotifyWindow(L"shNotNotify", L"Shell Notify", this);
}

cShellNotifier::~cShellNotifier() {
  StopWatch();
  // A deregistration that failed keeps its list; the window goes anyway.
  if (registration_ == 0 && desktop_) CoTaskMemFree(desktop_);
  if (hwnd_) modShellNotifier::ReleaseNotifyWindow(this, hwnd_);
}

void cShellNotifier::StartWatch() {
  if (!hwnd_ || registration_ != 0) return;
  // A list kept from an attempt whose registration failed is used again.
  if (!desktop_ && FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop_))) {
    desktop_ = nullptr;
    return;
  }
  if (!desktop_) return;
  SHChangeNotifyEntry entry{};
  entry.pidl = desktop_;
  entry.fRecursive = TRUE;
  registration_ = SHChangeNotifyRegister(hwnd_, 0xFF, static_cast<LONG>(0xFFFFFFFFu),
                                         modShellNotifier::kNotifyMessage, 1, &entry);
}

void cShellNotifier::StopWatch() {
  if (registration_ == 0) return;
  // On failure the id and the list both stay, so StartWatch still counts the watch as running and
  // a later StopWatch tries again.
  if (!SHChangeNotifyDeregister(registration_)) return;
  CoTaskMemFree(desktop_);
  desktop_ = nullptr;
  registration_ = 0;
}

Event<cShellNotifier::Path, cShellNotifier::Pidl>* cShellNotifier::PathEvent(
    basShellNotifier::ShellEvent event) {
  using namespace basShellNotifier;
  switch (event) {
    case kFileDeleted: return &FileDeleted;
    case kFileCreated: return &FileCreated;
    case kFolderCreated: return &FolderCreated;
    case kFolderDeleted: return &FolderDeleted;
    case kFolderUpdated: return &FolderUpdated;
    case kNetFolderShared: return &NetFolderShared;
    case kNetFolderUnShared: return &NetFolderUnShared;
    case kMediaAdded: return &MediaAdded;
    case kMediaRemoved: return &MediaRemoved;
    case kDriveAdded: return &DriveAdded;
    case kDriveRemoved: return &DriveRemoved;
    case kServerDisconnected: return &ServerDisconnected;
    case kItemUpdated: return &ItemUpdated;
    // HandleNotification raises nothing for these.
    default: return nullptr;
  }
}

void cShellNotifier::HandleNotification(WPARAM wParam, LPARAM lParam) {
  using namespace basShellNotifier;
  // No exception may leave through the window procedure into the system code that called it.
  try {
    const auto* items = reinterpret_cast<const LPCITEMIDLIST*>(wParam);
    if (!items) return;
    const LPCITEMIDLIST first = items[0];
    const LPCITEMIDLIST second = items[1];
    const ShellEvent event = EventForNotification(static_cast<uint32_t>(lParam));
    if (event == kNoEvent) return;
    if (CarriesIndex(event)) {
      SystemImgListChanged.Raise(IndexOf(first));
    } else if (HasTwoItems(event)) {
      // Every two-item event other than kFileRenamed ends up as FolderRenamed, so a new two-item
      // kind needs its own case here.
      Event<Path, Path, Pidl, Pidl>& renamed = event == kFileRenamed ? FileRenamed : FolderRenamed;
      renamed.Raise(PathOf(first), PathOf(second), first, second);
    } else if (Event<Path, Pidl>* raised = PathEvent(event)) {
      raised->Raise(PathOf(first), first);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ShellNotifier.Notify)");
  }
}
