// The protection page's browser watcher: while protection runs it holds the
// browser-window monitor and blocks harmful web sites, also while protection
// is paused. A harmful main-frame navigation is cancelled and the browser
// sent to the program's blocked-site page; a frame's is only logged; a new
// window opened from a harmful site is cancelled. Win32 only
// (harm_site_blocking_win.cpp).
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "protection/browser_windows.h"

class cHarmSiteBlocker {
 public:
  // The monitor over the shell's window list (a test's own list and clock may be given).
  explicit cHarmSiteBlocker(ShellWindowListFactory source = MakeShellWindows,
                            std::function<int64_t()> clock = {});
  ~cHarmSiteBlocker();
  cHarmSiteBlocker(const cHarmSiteBlocker&) = delete;
  cHarmSiteBlocker& operator=(const cHarmSiteBlocker&) = delete;

  cIEWindows& IEWindows() { return *m_ucmIEWindows; }

  void m_ucmIEWindows_IENavigationBegin(cIEClass& ucmIEClass, VARIANT* pDisp, std::wstring& URL,
                                        VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                        VARIANT* Headers, bool& Cancel);
  void m_ucmIEWindows_IENewWindow2(cIEClass& ucmIEClass, const std::wstring& strURL, bool& Cancel);

  // The main window's tray balloon "发现以下不良网站并屏蔽：" with the address.
  static void ShowHarmSiteBalloon(const std::wstring& url);
  // This program's blocked-site page: res://<program folder>\<name>.exe/WebBlock.htm.
  static std::wstring BlockedPageAddress();

 private:
  std::unique_ptr<cIEWindows> m_ucmIEWindows;
  Event<cIEClass&, VARIANT*, std::wstring&, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
        bool&>::Connection navigation_;
  Event<cIEClass&, const std::wstring&, bool&>::Connection new_window_;
};
