/*
 * Listens to the browser-window monitor and stops navigations and new windows that lead to a
 * harmful address. The constructor subscribes both handlers. A navigation is judged by its address
 * and by whether it belongs to the main frame, and is then passed, only logged, or cancelled, with
 * the answer going back to the browser through the URL and Cancel references. A new window needs
 * no such verdict: a harmful address is enough to cancel it.
 */
#include "detection/harm_sites.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_file.h"
#include "protection/browser_monitor.h"
#include "protection/harm_site_blocking.h"
#include "protection/protection_windows.h"

namespace {

// The entries below are diagnostics: written only with "/DebugMode".
void Diagnose(const wchar_t* tag, const std::wstring& url) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(std::wstring(tag) + url);
}

// The main frame, unless a target frame is named or another browser (a
// frame's) raised the navigation.
bool IsMainFrame(cIEClass& wrapper, const VARIANT* pDisp, const VARIANT* TargetFrameName) {
  // A named target counts as a frame, whichever browser raised the navigation.
  if (!basHelper2::IEArgumentText(TargetFrameName).empty()) return false;
  const VARIANT* v = pDisp;
  while (v && V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
  // Borrowed from the variant without a reference of its own, so it may be used only during this
  // call.
  IDispatch* raiser = nullptr;
  if (v && V_VT(v) == VT_DISPATCH) raiser = V_DISPATCH(v);
  if (v && V_VT(v) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(v)) raiser = *V_DISPATCHREF(v);
  // With no raising object to compare, the navigation counts as the main frame's.
  return !raiser || wrapper.IsOwnBrowser(raiser);
}

}  // namespace

cHarmSiteBlocker::cHarmSiteBlocker(ShellWindowListFactory source, std::function<int64_t()> clock)
    : m_ucmIEWindows(std::make_unique<cIEWindows>(std::move(source), std::move(clock))) {
  navigation_ = m_ucmIEWindows->IENavigationBegin.Subscribe(
      [this](cIEClass& c, VARIANT* pDisp, std::wstring& URL, VARIANT* Flags,
             VARIANT* TargetFrameName, VARIANT* PostData, VARIANT* Headers, bool& Cancel) {
        m_ucmIEWindows_IENavigationBegin(c, pDisp, URL, Flags, TargetFrameName, PostData, Headers,
                                         Cancel);
      });
  new_window_ = m_ucmIEWindows->IENewWindow2.Subscribe(
      [this](cIEClass& c, const std::wstring& strURL, bool& Cancel) {
        m_ucmIEWindows_IENewWindow2(c, strURL, Cancel);
      });
}

cHarmSiteBlocker::~cHarmSiteBlocker() {
  // Both handlers capture this, so they are disconnected before the monitor is destroyed; an event
  // raised while it closes then cannot reach a half-destroyed object.
  navigation_.Disconnect();
  new_window_.Disconnect();
  m_ucmIEWindows.reset();
}

std::wstring cHarmSiteBlocker::BlockedPageAddress() {
  // An unknown folder stays empty instead of turning into a lone backslash.
  const std::wstring folder = os::ProgramFolder();
  return basBrowserMonitor::BlockedPageAddress(folder.empty() ? folder : folder + L"\\",
                                               os::ProgramFilePath());
}

void cHarmSiteBlocker::ShowHarmSiteBalloon(const std::wstring& url) {
  ProtectionWindows().ShowSysTrayPopup(basBrowserMonitor::HarmSiteBalloonText(url));
}

void cHarmSiteBlocker::m_ucmIEWindows_IENavigationBegin(cIEClass& ucmIEClass, VARIANT* pDisp,
                                                        std::wstring& URL, VARIANT*,
                                                        VARIANT* TargetFrameName, VARIANT*,
                                                        VARIANT*, bool& Cancel) {
  using basBrowserMonitor::NavigationVerdict;
  const std::wstring page = BlockedPageAddress();
  const NavigationVerdict verdict = basBrowserMonitor::JudgeNavigation(
      basCoreEngine::IsHarmSite(URL), basBrowserMonitor::IsBlockedPageAddress(URL, page),
      IsMainFrame(ucmIEClass, pDisp, TargetFrameName));
  if (verdict == NavigationVerdict::kPass) return;
  if (verdict == NavigationVerdict::kLogOnly) {
    Diagnose(L"(Shield.Harmsite.Found)", URL);
    return;
  }
  // URL refers to the caller's string and is overwritten below, so the address is copied first.
  const std::wstring harmful = URL;
  Cancel = true;
  ShowHarmSiteBalloon(harmful);
  URL = page;
  // The entry names the site, not the page that replaced it.
  Diagnose(L"(Shield.Harmsite.Blocked)", harmful);
}

void cHarmSiteBlocker::m_ucmIEWindows_IENewWindow2(cIEClass&, const std::wstring& strURL,
                                                   bool& Cancel) {
  if (!basCoreEngine::IsHarmSite(strURL)) return;
  // No page takes the window's place here, unlike in the navigation handler: the new window is
  // cancelled, and the address is shown and logged.
  Cancel = true;
  ShowHarmSiteBalloon(strURL);
  Diagnose(L"(Shield.Harmsite.Blocked.2)", strURL);
}
