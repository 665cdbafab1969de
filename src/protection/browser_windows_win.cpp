/*
 * Wraps the browser windows the shell lists, connects to their events and lets a listener cancel
 * or redirect what they do. A load asks the source for a new list, sorts the windows by type name
 * and gives each accepted one a cIEClass wrapper. A browser event then runs from the wrapper
 * through ForwardIEEvent, which finds the monitor in g_monitor, to DispatchIEEvent and its
 * listeners; the address and cancel flag they changed come back the same way. A window
 * registration leads to a new load, at once or by a timer, and that load destroys the old
 * wrappers.
 */
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtml.h>
#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "protection/browser_monitor.h"
#include "protection/browser_windows.h"

namespace {

using basShieldClient::SinkConnection;

constexpr wchar_t kAddTag[] = L"(IEWindows.Add)";
constexpr wchar_t kEventTag[] = L"(IEWindows.Event)";
// IE() gives up waiting for a load past this (a load never waits on IE()).
constexpr DWORD kLoadWaitLimitMs = 30000;

// Set by the monitor's constructor and cleared by its destructor; ForwardIEEvent drops events
// while it is 0. With two monitors alive, the one made last gets the events.
intptr_t g_monitor = 0;  // the one monitor, not counted

// HTMLDocumentEvents2 (the import library does not carry it).
constexpr GUID kHTMLDocumentEvents2 = {
    0x3050f613, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

template <typename I>
win::ComPtr<I> Share(I* p) {
  // The returned pointer gives back one reference when it goes, so one is added here and the
  // caller keeps its own.
  if (p) p->AddRef();
  return win::ComPtr<I>(p);
}

template <typename I>
win::ComPtr<I> Query(IUnknown* object, const IID& iid) {
  // Stays null for a null object or a missing interface. Nothing is raised, so callers test the
  // result or pass the null on.
  win::ComPtr<I> out;
  if (object) object->QueryInterface(iid, out.put_void());
  return out;
}

void Check(HRESULT hr, const wchar_t* what) {
  // Success codes other than S_OK pass too, so a caller that needs an object still tests the
  // pointer afterwards, as TypeName does.
  if (FAILED(hr)) {
    errors::SetErrorFromHResult(hr, what);
    errors::Raise(hr, std::wstring(what) + L": " + errors::DescribeCode(hr));
  }
}

std::wstring Lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
  return s;
}

// The value an argument refers to (references to variants followed).
const VARIANT* Target(const VARIANT* v) {
  // Four steps at most, so variants that refer to each other in a ring cannot hold the loop.
  for (int depth = 0; v && V_VT(v) == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth)
    v = V_VARIANTREF(v);
  return v;
}

// Writes a text into an argument: through a reference to a variant or a
// text, or into the variant itself.
void WriteText(VARIANT* argument, const std::wstring& value) {
  if (!argument) return;
  // The new string is owned here until a branch hands it to the argument or frees it; each path
  // below does exactly one of the two.
  BSTR b = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  if (V_VT(argument) == (VT_BYREF | VT_BSTR)) {
    SysFreeString(*V_BSTRREF(argument));
    *V_BSTRREF(argument) = b;
    return;
  }
  VARIANT* target = argument;
  for (int depth = 0; V_VT(target) == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth)
    target = V_VARIANTREF(target);
  if (V_VT(target) & VT_BYREF) {
    SysFreeString(b);  // a reference of another kind keeps its value
    return;
  }
  // Clearing releases whatever the variant held. An empty variant simply becomes a text, which
  // ForwardIEEvent relies on for its fresh copies.
  VariantClear(target);
  V_VT(target) = VT_BSTR;
  V_BSTR(target) = b;
}

void WriteBool(VARIANT* argument, bool value) {
  if (!argument) return;
  const VARIANT_BOOL v = value ? VARIANT_TRUE : VARIANT_FALSE;
  if (V_VT(argument) == (VT_BYREF | VT_BOOL)) {
    *V_BOOLREF(argument) = v;
    return;
  }
  VARIANT* target = argument;
  for (int depth = 0; V_VT(target) == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth)
    target = V_VARIANTREF(target);
  // Following references to variants can end at a reference to a Boolean, so that form is tested
  // again after the walk. A reference of another kind keeps its value.
  if (V_VT(target) == (VT_BYREF | VT_BOOL)) {
    *V_BOOLREF(target) = v;
  } else if (!(V_VT(target) & VT_BYREF)) {
    VariantClear(target);
    V_VT(target) = VT_BOOL;
    V_BOOL(target) = v;
  }
}

// A variant that owns its value.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&v_); }
  ~OwnedVariant() { VariantClear(&v_); }
  // A copy would hold the same string or object and clear it a second time.
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  VARIANT* get() { return &v_; }

 private:
  VARIANT v_;
};

std::wstring TypeName(IDispatch* window) {
  win::ComPtr<ITypeInfo> info;
  Check(window->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), L"GetTypeInfo");
  if (!info) errors::Raise(91, L"no type information");
  BSTR name = nullptr;
  // MEMBERID_NIL asks for the name of the type itself, not of one of its members. The returned
  // string belongs to the caller, hence the free below.
  Check(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr),
        L"GetDocumentation");
  std::wstring out = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
  SysFreeString(name);
  return out;
}

// The window's "IEctl" member; the window itself when it has no such member
// (Wine's browser objects have none).
win::ComPtr<IWebBrowser2> BrowserOfWindow(IDispatch* window) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"IEctl")};
  const HRESULT hr = window->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  // Only a missing name falls back to the window itself. Any other failure is raised by the Check
  // below, and AddIEWindow then leaves the window out.
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) {
    win::ComPtr<IWebBrowser2> self = Query<IWebBrowser2>(window, IID_IWebBrowser2);
    if (!self) errors::Raise(13, L"the window is no browser");
    return self;
  }
  Check(hr, L"IEctl");
  DISPPARAMS none{};
  OwnedVariant value;
  Check(window->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.get(),
                       nullptr, nullptr),
        L"IEctl");
  // No reference is added: value owns the object and outlives the query below, which takes a
  // reference of its own.
  IUnknown* object = V_VT(value.get()) == VT_DISPATCH  ? V_DISPATCH(value.get())
                     : V_VT(value.get()) == VT_UNKNOWN ? V_UNKNOWN(value.get())
                                                       : nullptr;
  win::ComPtr<IWebBrowser2> browser = Query<IWebBrowser2>(object, IID_IWebBrowser2);
  if (!browser) errors::Raise(13, L"IEctl is no browser");
  return browser;
}

// The platform's ShellWindows object and its DShellWindowsEvents.
class PlatformShellWindows final : public IShellWindowList {
 public:
  PlatformShellWindows() {
    Check(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                           windows_.put_void()),
          L"ShellWindows");
  }
  std::vector<win::ComPtr<IDispatch>> Windows() override {
    std::vector<win::ComPtr<IDispatch>> out;
    LONG count = 0;
    Check(windows_->get_Count(&count), L"ShellWindows.Count");
    for (LONG i = 0; i < count; ++i) {
      VARIANT index;
      VariantInit(&index);
      V_VT(&index) = VT_I4;
      V_I4(&index) = i;
      win::ComPtr<IDispatch> window;
      // An entry that fails or comes back null is skipped, so the result can be shorter than the
      // count. One bad entry does not cost the others.
      if (SUCCEEDED(windows_->Item(index, window.put())) && window)
        out.push_back(std::move(window));
    }
    return out;
  }
  HRESULT Connect(std::function<void(int32_t)> registered,
                  std::function<void(int32_t)> revoked) override {
    return events_.Connect(windows_.get(), DIID_DShellWindowsEvents,
                           [registered, revoked](DISPID id, DISPPARAMS& p) {
                             if (p.cArgs < 1) return;
                             OwnedVariant cookie;
                             // The cookie is converted to a 32-bit integer whatever form it
                             // arrives in; when that fails the event is dropped.
                             if (FAILED(VariantChangeType(cookie.get(), &p.rgvarg[0], 0, VT_I4)))
                               return;
                             if (id == DISPID_WINDOWREGISTERED && registered)
                               registered(V_I4(cookie.get()));
                             else if (id == DISPID_WINDOWREVOKED && revoked)
                               revoked(V_I4(cookie.get()));
                           });
  }

 private:
  win::ComPtr<IShellWindows> windows_;
  SinkConnection events_;
};

}  // namespace

std::unique_ptr<IShellWindowList> MakeShellWindows() {
  return std::make_unique<PlatformShellWindows>();
}

// --- cIEClass ---

cIEClass::~cIEClass() {
  try {
    // The handlers hold a bare pointer to this wrapper, so they are disconnected before its
    // members go. An exception must not leave a destructor, hence the empty catch.
    IEDoc_events_.Disconnect();
    IE_events_.Disconnect();
    IE2_events_.Disconnect();
    IE3_events_.Disconnect();
  } catch (...) {
  }
}

void cIEClass::ConnectBrowser(IWebBrowser2* browser, SinkConnection& events) {
  events.Disconnect();
  if (!browser) return;
  // The handler keeps both pointers without a reference. The wrapper's own member keeps the
  // browser alive, so a caller must store it there before connecting.
  events.Connect(browser, DIID_DWebBrowserEvents2,
                 [this, browser](DISPID id, DISPPARAMS& p) { BrowserEvent(browser, id, p); });
}

void cIEClass::TakeDocument(IWebBrowser2* browser) {
  // IEctl and IEctl2 share this one document slot, so the last call wins. The old connection goes
  // first; without a browser or a document the slot stays empty and no context-menu handler is
  // connected.
  IEDoc_events_.Disconnect();
  IEDoc_.reset();
  win::ComPtr<IDispatch> document;
  if (!browser || FAILED(browser->get_Document(document.put())) || !document) return;
  IEDoc_ = Query<IHTMLDocument2>(document.get(), IID_IHTMLDocument2);
  if (IEDoc_)
    IEDoc_events_.ConnectWithResult(
        IEDoc_.get(), kHTMLDocumentEvents2,
        [this](DISPID id, DISPPARAMS& p, VARIANT* result) { DocumentEvent(id, p, result); });
}

void cIEClass::SetIEctl(IWebBrowser2* IncomeIE) {
  try {
    // Stored before the steps that may raise, so IEctl() returns the browser even when connecting
    // to it fails.
    IE_ = Share(IncomeIE);
    ConnectBrowser(IE_.get(), IE_events_);
    TakeDocument(IE_.get());
  } catch (...) {
  }
}

void cIEClass::SetIEctl2(IWebBrowser2* IncomeIE) {
  try {
    IE2_ = Share(IncomeIE);
    ConnectBrowser(IE2_.get(), IE2_events_);
    TakeDocument(IE2_.get());
  } catch (...) {
  }
}

void cIEClass::SetIEctl3(IDispatch* IncomeIE) { IE3_ = Share(IncomeIE); }

void cIEClass::GuardIEctl3() {
  try {
    // Null when the window lacks the interface; ConnectBrowser then only drops the old connection.
    // IE3_ itself stays as it was.
    IE3Guarded_ = Query<IWebBrowser2>(IE3_.get(), IID_IWebBrowser2);
    ConnectBrowser(IE3Guarded_.get(), IE3_events_);
  } catch (...) {
  }
}

bool cIEClass::IsOwnBrowser(IDispatch* object) const {
  // COM promises one fixed pointer per object only for IUnknown. Other interface pointers to the
  // same browser may differ, so both sides are turned into IUnknown before they are compared.
  win::ComPtr<IUnknown> who = Query<IUnknown>(object, IID_IUnknown);
  if (!who) return false;
  for (IUnknown* mine : {static_cast<IUnknown*>(IE_.get()), static_cast<IUnknown*>(IE2_.get()),
                         static_cast<IUnknown*>(IE3_.get())}) {
    win::ComPtr<IUnknown> identity = Query<IUnknown>(mine, IID_IUnknown);
    if (identity && identity.get() == who.get()) return true;
  }
  return false;
}

void cIEClass::BrowserEvent(IWebBrowser2* browser, DISPID id, DISPPARAMS& params) {
  try {
    // An exception must not travel back into the browser that raised the event, so it ends here,
    // in the log.
    if (id == DISPID_BEFORENAVIGATE2)
      IE_BeforeNavigate2(browser, params);
    else if (id == DISPID_NEWWINDOW2)
      IE_NewWindow2(browser, params);
    // Command state, downloads, document and navigation complete: nothing.
  } catch (...) {
    basCoreEngine::LogCaught(kEventTag);
  }
}

void cIEClass::IE_BeforeNavigate2(IWebBrowser2* browser, DISPPARAMS& p) {
  if (p.cArgs != 7 || !p.rgvarg) return;
  // The platform passes the last argument first.
  IEEventArguments list(7);
  // Turns the order round: list[0] is rgvarg[6], the browser object; list[1] is rgvarg[5], the
  // address; list[6] is rgvarg[0], the cancel flag. These are pointers into the browser's own
  // arguments, so what is written through them reaches the browser.
  for (UINT i = 0; i < 7; ++i) list[i] = &p.rgvarg[6 - i];
  const std::wstring noted = basHelper2::IEArgumentText(list[1]);
  basHelper2::ForwardIEEvent(kIEEventNavigationBegin, *this, list);
  const std::wstring now = basHelper2::IEArgumentText(list[1]);
  // A redirect needs both a cancel and a changed address. A cancel with the old address only stops
  // the navigation, and a new address without a cancel starts nothing here. The redirect goes to
  // the wrapped browser, not to the frame that was navigating, and raises its own navigation
  // event, which the listener must let pass.
  if (basHelper2::IEArgumentBool(list[6]) && now != noted && browser) {
    // The browser takes a new navigation while it asks about this one.
    BSTR url = SysAllocStringLen(now.data(), static_cast<UINT>(now.size()));
    VARIANT empty;
    VariantInit(&empty);
    const HRESULT hr = browser->Navigate(url, &empty, &empty, &empty, &empty);
    SysFreeString(url);
    if (FAILED(hr)) {
      errors::SetErrorFromHResult(hr, L"Navigate " + now);
      basCoreEngine::WriteErrorLog(kEventTag);
    }
  }
}

void cIEClass::IE_NewWindow2(IWebBrowser2* browser, DISPPARAMS& p) {
  if (p.cArgs != 2 || !p.rgvarg) return;
  // The new window's address is not told: the opener's is judged.
  OwnedVariant location;
  BSTR url = nullptr;
  if (browser && SUCCEEDED(browser->get_LocationURL(&url))) {
    V_VT(location.get()) = VT_BSTR;
    V_BSTR(location.get()) = url ? url : SysAllocString(L"");
  }
  // The cancel flag is rgvarg[0], as the last argument comes first; the new window's object in
  // rgvarg[1] is not passed on. When the address could not be read, location stays empty and the
  // listener gets an empty text.
  IEEventArguments list{location.get(), &p.rgvarg[0]};
  basHelper2::ForwardIEEvent(kIEEventNewWindow2, *this, list);
}

void cIEClass::DocumentEvent(DISPID id, DISPPARAMS&, VARIANT* result) {
  // No context menu on a guarded page; mouse down and up change nothing.
  if (id == DISPID_HTMLDOCUMENTEVENTS2_ONCONTEXTMENU && result) {
    // A false result cancels the event's default action, which here is showing the menu. The old
    // value is cleared first so that nothing it owned leaks.
    VariantClear(result);
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = VARIANT_FALSE;
  }
}

// --- cIEWindows ---

cIEWindows::cIEWindows(ShellWindowListFactory source, std::function<int64_t()> clock)
    : source_(std::move(source)), clock_(std::move(clock)) {
  // Stored before the load, because the load connects browsers whose events look the monitor up
  // here.
  g_monitor = reinterpret_cast<intptr_t>(this);
  last_load_ = Now();
  LoadIEWindows(true);
}

cIEWindows::~cIEWindows() {
  // A monitor made later may have taken the place; its address must stay.
  if (g_monitor == reinterpret_cast<intptr_t>(this)) g_monitor = 0;
  // The timer's handler and the shell list's handlers call into this object, so the timer is
  // stopped and unsubscribed first, then the wrappers and the list are let go.
  if (reload_timer_) reload_timer_->SetEnabled(false);
  reload_tick_.Disconnect();
  list_.clear();
  winShell.reset();
}

int64_t cIEWindows::Now() const {
  return clock_ ? clock_() : static_cast<int64_t>(GetTickCount64());
}

void cIEWindows::LoadIEWindows(bool blnIsIE6Plus) {
  loading_ = true;
  // Destroys the wrappers, so pointers obtained earlier from IE(), NewEnum() or AddIEWindow() must
  // not be used after a load.
  list_.clear();
  is_ie6_plus_ = blnIsIE6Plus;
  key_counter_ = 0;
  try {
    if (!source_) errors::Raise(91, L"no shell window list");
    // Shared ownership lets winShell_WindowRegistered hold the old list while a load puts a new
    // one in its place.
    std::shared_ptr<IShellWindowList> shell(source_().release());
    if (!shell) errors::Raise(91, L"no shell window list");
    // Each window on its own: one that fails is left out, the others stay.
    for (const win::ComPtr<IDispatch>& window : shell->Windows()) {
      try {
        // The name decides how the window is wrapped. A type that matches none of the three is
        // passed over without a log entry.
        const std::wstring type = Lower(TypeName(window.get()));
        if (type == L"internetexplorer")
          AddIEWindow(window.get(), kIEWindowInternetExplorer);
        else if (type == L"webbrowser")
          AddIEWindow(window.get(), kIEWindowWebBrowser);
        else if (type == L"iwebbrowser2")
          AddIEWindow(window.get(), kIEWindowIWebBrowser2);
      } catch (...) {
        basCoreEngine::LogCaught(kAddTag);
      }
    }
    // Replaced only after the windows have been read: when the source or the reading fails, the
    // earlier list stays connected and can still report registrations.
    if (winShell != shell) ConnectShell(shell);
  } catch (...) {
    basCoreEngine::LogCaught(kAddTag);
  }
  // The quiet time counts from the end of the load, also after a failed one, so a burst of
  // registrations does not cause a load for each.
  last_load_ = Now();
  loading_ = false;
}

void cIEWindows::ConnectShell(std::shared_ptr<IShellWindowList> list) {
  // The old list may be the one whose event runs now: it goes when that ends.
  winShell = std::move(list);
  const HRESULT hr =
      winShell->Connect([this](int32_t cookie) { winShell_WindowRegistered(cookie); },
                        [this](int32_t cookie) { winShell_WindowRevoked(cookie); });
  if (FAILED(hr)) {
    // Wine's list offers no events: the windows listed at the load are guarded.
    errors::SetErrorFromHResult(hr, L"ShellWindows events");
    basCoreEngine::WriteErrorLog(kAddTag);
  }
}

cIEClass* cIEWindows::AddIEWindow(IDispatch* window, IEWindowTypeCode udeIEType) {
  try {
    if (!window) errors::Raise(91, L"no window");
    auto wrapper = std::make_unique<cIEClass>();
    switch (udeIEType) {
      case kIEWindowInternetExplorer:
        // The temporary pointer lives until the call returns, by which time the wrapper has taken
        // its own reference.
        wrapper->SetIEctl2(BrowserOfWindow(window).get());
        break;
      case kIEWindowWebBrowser:
        wrapper->SetIEctl(Query<IWebBrowser2>(window, IID_IWebBrowser2).get());
        break;
      case kIEWindowIWebBrowser2:
        wrapper->SetIEctl3(window);
        wrapper->GuardIEctl3();
        break;
      default:
        errors::Raise(5, L"unknown window type");
    }
    // Counted only once the wrapper is ready, so a window that failed uses up no key. If the
    // second of three windows fails, the other two get "1" and "2", matching their positions.
    ++key_counter_;
    wrapper->SetKey(std::to_wstring(key_counter_));
    wrapper->SetIEType(udeIEType);
    list_.push_back(std::move(wrapper));
    return list_.back().get();
  } catch (...) {
    basCoreEngine::LogCaught(kAddTag);
    return nullptr;
  }
}

cIEClass* cIEWindows::IE(int32_t index) {
  const DWORD start = GetTickCount();
  // The load runs on this same thread, so messages are pumped instead of blocking, with a sleep of
  // at most 20 ms between rounds. The unsigned subtraction stays right when the tick count wraps
  // to 0. After the limit the lookup goes on with whatever the list holds.
  while (loading_ && GetTickCount() - start < kLoadWaitLimitMs) {
    cpu_platform::PumpMessages();
    if (loading_) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  if (index < 1 || index > Count()) return nullptr;
  return list_[static_cast<size_t>(index - 1)].get();
}

cIEClass* cIEWindows::IE(const std::wstring& key) {
  IE(1);  // waits for a running load
  for (const auto& wrapper : list_)
    if (wrapper->Key() == key) return wrapper.get();
  return nullptr;
}

std::vector<cIEClass*> cIEWindows::NewEnum() const {
  std::vector<cIEClass*> out;
  for (const auto& wrapper : list_) out.push_back(wrapper.get());
  return out;
}

void cIEWindows::winShell_WindowRegistered(int32_t) {
  std::shared_ptr<IShellWindowList> keep = winShell;  // a reload replaces it
  const int64_t wait = basBrowserMonitor::QuietReloadDelayMs(last_load_, Now());
  if (wait == 0) {
    // The load comes before the event, so listeners find the new window list.
    LoadIEWindows(is_ie6_plus_);
    IEWindowRegistered.Raise();
    return;
  }
  // Inside the quiet second: one reload at its end, so the new window is guarded too.
  if (scheduled_ms_ > 0) return;
  try {
    // With a last load at 10,400 and a registration at 11,200, the quiet time ends at 12,000 and
    // the timer is set to 800. Further registrations before then return above, as the one reload
    // covers them too.
    scheduled_ms_ = static_cast<int32_t>(wait);
    if (!reload_timer_) {
      reload_timer_ = cTimer::Create();
      reload_tick_ = reload_timer_->Timer.Subscribe([this] { QuietReload(); });
    }
    reload_timer_->SetInterval(scheduled_ms_);
    reload_timer_->SetEnabled(true);
  } catch (...) {
    // Back to 0, or later registrations would take a reload as already scheduled and return early.
    scheduled_ms_ = 0;
    basCoreEngine::LogCaught(kAddTag);
  }
}

void cIEWindows::QuietReload() {
  // Stopped first, so the timer fires once per schedule. A tick with nothing scheduled ends at the
  // next line.
  if (reload_timer_) reload_timer_->SetEnabled(false);
  if (scheduled_ms_ == 0) return;
  // Cleared before the load, so a registration that arrives afterwards can schedule a reload of
  // its own.
  scheduled_ms_ = 0;
  std::shared_ptr<IShellWindowList> keep = winShell;
  LoadIEWindows(is_ie6_plus_);
  IEWindowRegistered.Raise();
}

void cIEWindows::winShell_WindowRevoked(int32_t) {
  // The list is not reloaded: a closed window's wrapper stays until the next load.
  if (basBrowserMonitor::QuietReloadDelayMs(last_load_, Now()) == 0) IEWindowRevoked.Raise();
}

void cIEWindows::DispatchIEEvent(int32_t eventNumber, cIEClass& source,
                                 IEEventArguments& arguments) {
  // A missing argument becomes null, which the reading helpers take as empty or false and the
  // writing helpers ignore.
  auto arg = [&arguments](size_t i) -> VARIANT* {
    return i < arguments.size() ? arguments[i] : nullptr;
  };
  try {
    switch (eventNumber) {
      case kIEEventNavigationBegin: {
        std::wstring URL = basHelper2::IEArgumentText(arg(1));
        bool Cancel = basHelper2::IEArgumentBool(arg(6));
        IENavigationBegin.Raise(source, arg(0), URL, arg(2), arg(3), arg(4), arg(5), Cancel);
        // Listeners work on local copies, and both are written back only after Raise returns. If a
        // listener throws, even a cancel it had already set is not passed on.
        WriteBool(arg(6), Cancel);
        WriteText(arg(1), URL);
        break;
      }
      case kIEEventNewWindow2: {
        bool Cancel = basHelper2::IEArgumentBool(arg(1));
        IENewWindow2.Raise(source, basHelper2::IEArgumentText(arg(0)), Cancel);
        WriteBool(arg(1), Cancel);
        break;
      }
      case kIEEventNavigationComplete:
        IENavigationComplete.Raise(source, arg(0), arg(1));
        break;
      case kIEEventDownloadBegin:
        IEDownloadBegin.Raise(source);
        break;
      case kIEEventDownloadComplete:
        IEDownloadComplete.Raise(source);
        break;
      case kIEEventDocumentComplete:
        IEDocumentComplete.Raise(source, arg(0), arg(1));
        break;
      case kIEEventMouseDown:
        IEMouseDown.Raise(source, arg(0), arg(1), arg(2), arg(3));
        break;
      case kIEEventMouseUp:
        IEMouseUp.Raise(source, arg(0), arg(1), arg(2), arg(3));
        break;
      case kIEEventOnContextMenu:
        IEOnContextMenu.Raise(source);
        break;
      case kIEEventCommandStateChange:
        IECommandStateChange.Raise(source, arg(0), arg(1));
        break;
    }
  } catch (...) {
    // The by-reference arguments keep their values.
    basCoreEngine::LogCaught(kEventTag);
  }
}

// --- basHelper2 ---

namespace basHelper2 {

std::wstring IEArgumentText(const VARIANT* argument) {
  // The length comes from the string itself, so embedded null characters are kept. Other types are
  // not converted: a number gives an empty text.
  const VARIANT* v = Target(argument);
  if (!v) return {};
  if (V_VT(v) == VT_BSTR) return V_BSTR(v) ? std::wstring(V_BSTR(v), SysStringLen(V_BSTR(v))) : L"";
  if (V_VT(v) == (VT_BYREF | VT_BSTR) && V_BSTRREF(v) && *V_BSTRREF(v))
    return std::wstring(*V_BSTRREF(v), SysStringLen(*V_BSTRREF(v)));
  return {};
}

bool IEArgumentBool(const VARIANT* argument) {
  const VARIANT* v = Target(argument);
  if (!v) return false;
  // Any value but VARIANT_FALSE counts as true, not only VARIANT_TRUE. Other types are not
  // converted, so an integer 1 gives false.
  if (V_VT(v) == VT_BOOL) return V_BOOL(v) != VARIANT_FALSE;
  if (V_VT(v) == (VT_BYREF | VT_BOOL)) return V_BOOLREF(v) && *V_BOOLREF(v) != VARIANT_FALSE;
  return false;
}

intptr_t IEWindowsPointer() { return g_monitor; }

cIEWindows* IEWindowsFromPointer(intptr_t pointer) {
  // A plain cast with no check: the value must be 0 or the address of a monitor that still lives.
  return reinterpret_cast<cIEWindows*>(pointer);
}

void ForwardIEEvent(int32_t eventNumber, cIEClass& source, IEEventArguments& arguments) {
  cIEWindows* monitor = IEWindowsFromPointer(g_monitor);
  if (!monitor) return;
  switch (eventNumber) {
    case kIEEventNavigationBegin: {
      if (arguments.size() < 7) return;
      // Listeners get fresh variants for the address and the cancel flag, whatever reference form
      // the browser used. The other five entries still point at the caller's values. The copies
      // are written back through the originals below, also when nothing changed.
      OwnedVariant url, cancel;
      WriteText(url.get(), IEArgumentText(arguments[1]));
      WriteBool(cancel.get(), IEArgumentBool(arguments[6]));
      IEEventArguments list = arguments;
      list[1] = url.get();
      list[6] = cancel.get();
      monitor->DispatchIEEvent(eventNumber, source, list);
      WriteText(arguments[1], IEArgumentText(url.get()));
      WriteBool(arguments[6], IEArgumentBool(cancel.get()));
      break;
    }
    case kIEEventNewWindow2: {
      if (arguments.size() < 2) return;
      OwnedVariant cancel;
      WriteBool(cancel.get(), IEArgumentBool(arguments[1]));
      // Only the cancel flag is copied and returned; the address goes one way, since there is no
      // navigation to redirect.
      IEEventArguments list{arguments[0], cancel.get()};
      monitor->DispatchIEEvent(eventNumber, source, list);
      WriteBool(arguments[1], IEArgumentBool(cancel.get()));
      break;
    }
    // Other events are passed on with the caller's own arguments, uncopied; DispatchIEEvent
    // ignores a number it does not know.
    default:
      monitor->DispatchIEEvent(eventNumber, source, arguments);
  }
}

}  // namespace basHelper2
