// cShellNotifier: the shell's change notifications as events. One notifier
// per process owns the hidden window "Shell Notify" (class "shNotNotify")
// that receives them; a second one made while the first lives gets no window
// and stays inert. StartWatch registers for every notification of the whole
// namespace (desktop, recursive); the events run on the thread that made the
// notifier. An identifier list passed with an event is valid only while the
// handler runs; its path is empty when the item has no file-system path.
// Win32 only (shell_notifier_win.cpp).
#pragma once
#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <string>

#include "foundation/event.h"
#include "protection/watcher_rules.h"

class cShellNotifier;

namespace modShellNotifier {

// The message the registration asks for (WM_USER + 0x13).
inline constexpr UINT kNotifyMessage = WM_USER + 0x13;

// Registers the class and creates the hidden window for `notifier`; nullptr
// when the class exists already in this process or the window fails.
HWND CreateNotifyWindow(const wchar_t* class_name, const wchar_t* window_name,
                        cShellNotifier* notifier);
LRESULT CALLBACK NotifyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace modShellNotifier

class cShellNotifier {
 public:
  using Path = const std::wstring&;
  using Pidl = LPCITEMIDLIST;

  cShellNotifier();
  // Stops the watch, then destroys the window.
  ~cShellNotifier();
  cShellNotifier(const cShellNotifier&) = delete;
  cShellNotifier& operator=(const cShellNotifier&) = delete;

  // Registers once; nothing without a window or when registered already. A
  // failed registration is tried again by the next call.
  void StartWatch();
  // Ends the registration; a failed end keeps it for the next call.
  void StopWatch();

  HWND hWnd() const { return hwnd_; }
  ULONG RegistrationID() const { return registration_; }

  // One notification message: wParam points at the item pair, lParam is the
  // notification's value.
  void HandleNotification(WPARAM wParam, LPARAM lParam);

  Event<Path, Pidl> FileDeleted;
  Event<Path, Pidl> FileCreated;
  Event<Path, Path, Pidl, Pidl> FileRenamed;  // strOldName, strNewName, lngOldPIDL, lngNewPIDL
  Event<Path, Pidl> FolderCreated;
  Event<Path, Pidl> FolderDeleted;
  Event<Path, Pidl> FolderUpdated;
  Event<Path, Path, Pidl, Pidl> FolderRenamed;
  Event<Path, Pidl> NetFolderShared;  // strFolderName, lngItemPIDL
  Event<Path, Pidl> NetFolderUnShared;
  Event<Path, Pidl> MediaAdded;  // strMediaName, lngMediaPIDL
  Event<Path, Pidl> MediaRemoved;
  Event<Path, Pidl> DriveAdded;  // strDriveName, lngDrivePIDL
  Event<Path, Pidl> DriveRemoved;
  Event<int32_t> SystemImgListChanged;  // lngIconIndex
  Event<Path, Pidl> ServerDisconnected;  // strServerName, lngServerPIDL
  Event<Path, Pidl> ItemUpdated;

 private:
  Event<Path, Pidl>* PathEvent(basShellNotifier::ShellEvent event);

  HWND hwnd_ = nullptr;
  ULONG registration_ = 0;
  LPITEMIDLIST desktop_ = nullptr;
};
