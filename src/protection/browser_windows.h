// The browser-window monitor: follows the web-browser windows the shell
// lists and turns their navigation into events of one object, cIEWindows,
// whose listener may cancel a navigation and send the browser elsewhere, or
// keep a new window from opening. cIEClass wraps one browser window;
// basHelper2::ForwardIEEvent carries a wrapper's event to the one monitor.
// The shell's window list sits behind IShellWindowList (the platform's
// ShellWindows object, or a test's own list). User-interface thread only.
// Win32 only (browser_windows_win.cpp).
#pragma once
#include <exdisp.h>
#include <mshtml.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/event.h"
#include "foundation/timer.h"
#include "foundation/win_handles.h"
#include "protection/shield_client.h"

// How a listed window is wrapped, by the lower-case type name of its object.
enum IEWindowTypeCode : int32_t {
  kIEWindowInternetExplorer = 0,  // "internetexplorer": its "IEctl" member as IEctl2
  kIEWindowWebBrowser = 1,        // "webbrowser": the window itself as IEctl
  kIEWindowIWebBrowser2 = 2,      // "iwebbrowser2": the window itself as IEctl3
};

// Event numbers between the wrappers, the forwarding procedure and the monitor.
enum IEEventNumber : int32_t {
  kIEEventNavigationBegin = 1,
  kIEEventNavigationComplete = 2,
  kIEEventDownloadBegin = 3,
  kIEEventDownloadComplete = 4,
  kIEEventDocumentComplete = 5,
  kIEEventMouseDown = 6,
  kIEEventMouseUp = 7,
  kIEEventOnContextMenu = 8,
  kIEEventCommandStateChange = 9,
  kIEEventNewWindow2 = 10,
};

// One event's arguments, indexed from 0; each entry refers to the caller's
// value (the browser's own arguments, by reference where the browser passed
// them so).
using IEEventArguments = std::vector<VARIANT*>;

// The shell's list of browser windows.
class IShellWindowList {
 public:
  virtual ~IShellWindowList() = default;
  // The windows in the list's order (each as its automation object).
  // Failures raise.
  virtual std::vector<win::ComPtr<IDispatch>> Windows() = 0;
  // Sends the list's window-registered and window-revoked events (with the
  // window's cookie) to the handlers while the list lives. A failure (a list
  // that offers no events) is returned.
  virtual HRESULT Connect(std::function<void(int32_t lCookie)> registered,
                          std::function<void(int32_t lCookie)> revoked) = 0;
};
// Makes a new list object; the monitor makes one per load.
using ShellWindowListFactory = std::function<std::unique_ptr<IShellWindowList>()>;
// The platform's ShellWindows object.
std::unique_ptr<IShellWindowList> MakeShellWindows();

class cIEClass {
 public:
  cIEClass() = default;
  ~cIEClass();  // disconnects its browsers, errors ignored
  cIEClass(const cIEClass&) = delete;
  cIEClass& operator=(const cIEClass&) = delete;

  IEWindowTypeCode IEType() const { return type_; }
  void SetIEType(IEWindowTypeCode type) { type_ = type; }
  const std::wstring& Key() const { return key_; }
  void SetKey(std::wstring key) { key_ = std::move(key); }

  // IEctl: the browser with all its events and its document's; IEctl2: its
  // navigation and new-window events and its document's; IEctl3: kept
  // without events. A failure to connect is not shown.
  IWebBrowser2* IEctl() const { return IE_.get(); }
  void SetIEctl(IWebBrowser2* IncomeIE);
  IWebBrowser2* IEctl2() const { return IE2_.get(); }
  void SetIEctl2(IWebBrowser2* IncomeIE);
  IDispatch* IEctl3() const { return IE3_.get(); }
  void SetIEctl3(IDispatch* IncomeIE);
  IHTMLDocument2* IEDoc() const { return IEDoc_.get(); }
  // Also connects the navigation and new-window events of an IEctl3 window
  // that offers them (the browser objects Wine lists are of that type).
  void GuardIEctl3();

  // Nothing sets these.
  bool EnableForward() const { return false; }
  bool EnableBack() const { return false; }
  intptr_t IEHandle() const { return 0; }

  // True when the object is one of this wrapper's browsers (COM identity).
  bool IsOwnBrowser(IDispatch* object) const;

  // The browser events as they arrive from `browser` (last argument first).
  // Before navigation (250) and new window (251) are forwarded; the rest do
  // nothing.
  void BrowserEvent(IWebBrowser2* browser, DISPID id, DISPPARAMS& params);
  // The document's events: the context menu is answered false.
  void DocumentEvent(DISPID id, DISPPARAMS& params, VARIANT* result);

 private:
  void ConnectBrowser(IWebBrowser2* browser, basShieldClient::SinkConnection& events);
  void TakeDocument(IWebBrowser2* browser);
  void IE_BeforeNavigate2(IWebBrowser2* browser, DISPPARAMS& params);
  void IE_NewWindow2(IWebBrowser2* browser, DISPPARAMS& params);

  IEWindowTypeCode type_ = kIEWindowInternetExplorer;
  std::wstring key_;
  win::ComPtr<IWebBrowser2> IE_;
  win::ComPtr<IWebBrowser2> IE2_;
  win::ComPtr<IDispatch> IE3_;
  win::ComPtr<IWebBrowser2> IE3Guarded_;
  win::ComPtr<IHTMLDocument2> IEDoc_;
  basShieldClient::SinkConnection IE_events_, IE2_events_, IE3_events_, IEDoc_events_;
};

class cIEWindows {
 public:
  // Loads the list at once. The clock (milliseconds; default the system's
  // tick count) times the quiet second after a load.
  explicit cIEWindows(ShellWindowListFactory source = MakeShellWindows,
                      std::function<int64_t()> clock = {});
  ~cIEWindows();
  cIEWindows(const cIEWindows&) = delete;
  cIEWindows& operator=(const cIEWindows&) = delete;

  // Rebuilds the window list from a new shell list object; keys start again at 1.
  void LoadIEWindows(bool blnIsIE6Plus);
  // The wrapper at a 1-based position or under a key (null when none);
  // waits for a running load by letting window messages run.
  cIEClass* IE(int32_t index);
  cIEClass* IE(const std::wstring& key);
  int32_t Count() const { return static_cast<int32_t>(list_.size()); }
  std::vector<cIEClass*> NewEnum() const;

  // Wraps and adds one window (null when it could not be added).
  cIEClass* AddIEWindow(IDispatch* window, IEWindowTypeCode udeIEType);
  // Raises the monitor event for an event number.
  void DispatchIEEvent(int32_t eventNumber, cIEClass& source, IEEventArguments& arguments);

  // The shell list's events. A registration inside the quiet second after a
  // load schedules one reload at its end.
  void winShell_WindowRegistered(int32_t lCookie);
  void winShell_WindowRevoked(int32_t lCookie);
  // The end of the quiet second with a registration waiting: the reload.
  void QuietReload();
  // Milliseconds until the scheduled reload (0: none scheduled).
  int32_t ScheduledReloadMs() const { return scheduled_ms_; }
  bool Loading() const { return loading_; }

  Event<> IEWindowRegistered;
  Event<> IEWindowRevoked;
  // ucmIEClass, pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel
  Event<cIEClass&, VARIANT*, std::wstring&, VARIANT*, VARIANT*, VARIANT*, VARIANT*, bool&>
      IENavigationBegin;
  // ucmIEClass, pDisp, URL
  Event<cIEClass&, VARIANT*, VARIANT*> IENavigationComplete;
  Event<cIEClass&> IEDownloadBegin;
  Event<cIEClass&> IEDownloadComplete;
  Event<cIEClass&, VARIANT*, VARIANT*> IEDocumentComplete;
  // ucmIEClass, button, shift, x, y
  Event<cIEClass&, VARIANT*, VARIANT*, VARIANT*, VARIANT*> IEMouseDown;
  Event<cIEClass&, VARIANT*, VARIANT*, VARIANT*, VARIANT*> IEMouseUp;
  Event<cIEClass&> IEOnContextMenu;
  // ucmIEClass, Command, enable
  Event<cIEClass&, VARIANT*, VARIANT*> IECommandStateChange;
  // ucmIEClass, strURL, Cancel
  Event<cIEClass&, const std::wstring&, bool&> IENewWindow2;

 private:
  int64_t Now() const;
  void ConnectShell(std::shared_ptr<IShellWindowList> list);

  ShellWindowListFactory source_;
  std::function<int64_t()> clock_;
  std::vector<std::unique_ptr<cIEClass>> list_;
  int32_t key_counter_ = 0;
  bool loading_ = false;
  bool is_ie6_plus_ = true;
  int64_t last_load_ = 0;
  std::shared_ptr<IShellWindowList> winShell;
  std::shared_ptr<cTimer> reload_timer_;
  Event<>::Connection reload_tick_;
  int32_t scheduled_ms_ = 0;
};

namespace basHelper2 {

// Hands a wrapper's event to the monitor, copying the by-reference arguments
// (the address and the cancel flag) back afterwards.
void ForwardIEEvent(int32_t eventNumber, cIEClass& source, IEEventArguments& arguments);
// The monitor's address as stored at its creation, as an object (no
// reference is taken; null when no monitor lives).
cIEWindows* IEWindowsFromPointer(intptr_t pointer);
intptr_t IEWindowsPointer();

// An argument's text (a text, or a reference to one; else empty) and Boolean.
std::wstring IEArgumentText(const VARIANT* argument);
bool IEArgumentBool(const VARIANT* argument);

}  // namespace basHelper2
