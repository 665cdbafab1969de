// The browser watcher against a real browser object: the test makes an
// InternetExplorer object (Wine's runs in a process of its own), lists it in
// a shell window list of its own (Wine's ShellWindows lists nothing and
// raises no events), and watches the browser's own navigation events beside
// the watcher. The harmful-site list is the one kvdata made from test hosts.
#include <exdisp.h>
#include <exdispid.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "browser_test_support.h"
#include "detection/harm_sites.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "protection/harm_site_blocking.h"
#include "support/call_log.h"
#include "windows/main/main_window_services.h"
#include "windows/shield_results/protection_windows.h"

namespace {

using shield_test::BuildFolder;

using browser_test::ReadLog;

// The shell's list as the test sets it; every list object the monitor makes
// reads it, and the last one connected gets the registrations.
struct FakeShell {
  std::vector<win::ComPtr<IDispatch>> windows;
  std::function<void(int32_t)> registered, revoked;
};

class FakeShellList final : public IShellWindowList {
 public:
  explicit FakeShellList(std::shared_ptr<FakeShell> shell) : shell_(std::move(shell)) {}
  std::vector<win::ComPtr<IDispatch>> Windows() override { return shell_->windows; }
  HRESULT Connect(std::function<void(int32_t)> registered,
                  std::function<void(int32_t)> revoked) override {
    shell_->registered = std::move(registered);
    shell_->revoked = std::move(revoked);
    return S_OK;
  }

 private:
  std::shared_ptr<FakeShell> shell_;
};

// A window object of the shell's list whose automation type is the one
// given (taken from the browser's registered type library); it hands out the
// real browser as its IWebBrowser2. Without a type it has no type information.
class TypedWindow final : public IDispatch {
 public:
  TypedWindow(win::ComPtr<ITypeInfo> type, win::ComPtr<IWebBrowser2> browser)
      : type_(std::move(type)), browser_(std::move(browser)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IWebBrowser2) && browser_) return browser_->QueryInterface(riid, out);
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = type_ ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    *out = type_.get();
    if (!type_) return E_NOTIMPL;
    type_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;  // no "IEctl"
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  win::ComPtr<ITypeInfo> type_;
  win::ComPtr<IWebBrowser2> browser_;
  ULONG refs_ = 1;
};

class BrowserWatch : public testing::Test {
 protected:
  void SetUp() override {
    shield_test::KeepApartment();
    ConnectProtectionWindows();  // as the main window's start-up does
    old_base_ = BaseFolder();
    SetBaseFolder(folder_.path());
    ASSERT_TRUE(browser_test::InstallHarmSites());
    basCoreEngine::SetDebugModeFromCommandLine(L"Korvanta.exe /DebugMode");
    testing_support::MainCalls().clear();

    ASSERT_TRUE(browser_.Create());
    shell_->windows = {Window()};
  }

  void TearDown() override {
    blocker_.reset();
    basCoreEngine::CloseHarmSiteCache();
    basCoreEngine::SetDebugMode(false);
    SetBaseFolder(old_base_);
  }

  win::ComPtr<IDispatch> Window() { return browser_.Window(); }

  void MakeBlocker() {
    blocker_ = std::make_unique<cHarmSiteBlocker>(
        [shell = shell_] { return std::make_unique<FakeShellList>(shell); },
        [this] { return now_; });
  }

  bool Navigate(const std::wstring& url, size_t count) { return browser_.Navigate(url, count); }

  bool Called(const std::wstring& call) const {
    const auto& calls = testing_support::MainCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  std::vector<std::wstring> Keys() {
    std::vector<std::wstring> keys;
    for (cIEClass* c : blocker_->IEWindows().NewEnum()) keys.push_back(c->Key());
    return keys;
  }

  testing_support::TempFolder folder_;
  std::wstring old_base_;
  browser_test::TestBrowser browser_;
  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  int64_t now_ = 5000;
  std::unique_ptr<cHarmSiteBlocker> blocker_;
};

TEST_F(BrowserWatch, MainFrameNavigationsToHarmfulHostsAreReplaced) {
  MakeBlocker();
  // Wine's browser object is of the type "IWebBrowser2": listed, and guarded.
  cIEWindows& windows = blocker_->IEWindows();
  ASSERT_EQ(windows.Count(), 1);
  ASSERT_NE(windows.IE(1), nullptr);
  EXPECT_EQ(windows.IE(1)->IEType(), kIEWindowIWebBrowser2);
  EXPECT_EQ(windows.IE(L"1"), windows.IE(1));
  EXPECT_TRUE(windows.IE(1)->IsOwnBrowser(Window().get()));

  const std::wstring page = cHarmSiteBlocker::BlockedPageAddress();
  EXPECT_EQ(page, L"res://" + BuildFolder() + L"tests\\protection_tests.exe/WebBlock.htm");
  for (const std::wstring url : {L"http://bad.test/", L"http://bad.test/a/b.html"}) {
    SCOPED_TRACE(text::ToUtf8(url));
    testing_support::MainCalls().clear();
    ASSERT_TRUE(Navigate(url, 2)) << "the browser did not ask twice";
    // Cancelled, and the next navigation the browser asks about is the page.
    EXPECT_EQ(browser_.before, (std::vector<std::wstring>{url, page}));
    EXPECT_EQ(std::count(browser_.ended.begin(), browser_.ended.end(), url), 0);
    EXPECT_TRUE(Called(L"ShowSysTrayPopup 发现以下不良网站并屏蔽：\r\n" + url));
    EXPECT_NE(ReadLog().find(L"(Shield.Harmsite.Blocked)" + url + L"\r\n"), std::wstring::npos);
  }
  EXPECT_EQ(ReadLog().find(L"(Shield.Harmsite.Blocked)res:"), std::wstring::npos);

  // Without "/DebugMode" the block is not written down.
  basCoreEngine::SetDebugModeFromCommandLine(L"Korvanta.exe");
  ASSERT_TRUE(Navigate(L"http://bad.test/quiet.html", 2));
  EXPECT_EQ(browser_.before.back(), page);
  EXPECT_EQ(ReadLog().find(L"quiet.html"), std::wstring::npos);

  // A clean address passes untouched.
  testing_support::MainCalls().clear();
  ASSERT_TRUE(Navigate(L"http://clean.test/", 1));
  EXPECT_EQ(browser_.before, (std::vector<std::wstring>{L"http://clean.test/"}));
  EXPECT_EQ(browser_.ended, (std::vector<std::wstring>{L"http://clean.test/"}));
  EXPECT_TRUE(testing_support::MainCalls().empty());
}

// The browser raises the events that Wine's never does (a frame's
// navigation, a new window) through the wrapper's own handler, with the
// arguments laid out as the platform passes them.
struct Arguments {
  std::vector<VARIANT> slots;   // last argument first
  std::vector<VARIANT> values;  // what the by-reference entries refer to
  VARIANT_BOOL cancel = VARIANT_FALSE;
  DISPPARAMS params{};
};

TEST_F(BrowserWatch, FramesAreOnlyLoggedAndNewWindowsFromHarmfulSitesCancelled) {
  MakeBlocker();
  cIEClass* wrapper = blocker_->IEWindows().IE(1);
  ASSERT_NE(wrapper, nullptr);

  // BeforeNavigate2 of a named frame: pDisp, URL, Flags, TargetFrameName,
  // PostData, Headers, Cancel.
  Arguments a;
  a.values.resize(5);
  for (VARIANT& v : a.values) VariantInit(&v);
  V_VT(&a.values[0]) = VT_BSTR;
  V_BSTR(&a.values[0]) = SysAllocString(L"http://bad.test/");
  V_VT(&a.values[2]) = VT_BSTR;
  V_BSTR(&a.values[2]) = SysAllocString(L"frame1");
  a.slots.resize(7);
  V_VT(&a.slots[6]) = VT_DISPATCH;
  V_DISPATCH(&a.slots[6]) = Window().get();
  for (int i = 0; i < 5; ++i) {
    V_VT(&a.slots[5 - i]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&a.slots[5 - i]) = &a.values[i];
  }
  V_VT(&a.slots[0]) = VT_BYREF | VT_BOOL;
  V_BOOLREF(&a.slots[0]) = &a.cancel;
  a.params.rgvarg = a.slots.data();
  a.params.cArgs = 7;
  wrapper->BrowserEvent(browser_.get(), DISPID_BEFORENAVIGATE2, a.params);
  EXPECT_EQ(a.cancel, VARIANT_FALSE);
  EXPECT_EQ(basHelper2::IEArgumentText(&a.values[0]), L"http://bad.test/");
  EXPECT_NE(ReadLog().find(L"(Shield.Harmsite.Found)http://bad.test/\r\n"), std::wstring::npos);
  EXPECT_TRUE(testing_support::MainCalls().empty());
  for (VARIANT& v : a.values) VariantClear(&v);

  // NewWindow2 (ppDisp, Cancel) from a browser on a harmful site: the
  // opener's address is judged; nothing replaces it.
  // Put the browser on the harmful site without the watcher.
  blocker_.reset();
  ASSERT_TRUE(Navigate(L"http://popup.test/x.html", 1));
  MakeBlocker();
  wrapper = blocker_->IEWindows().IE(1);
  ASSERT_NE(wrapper, nullptr);
  testing_support::MainCalls().clear();
  browser_.before.clear();
  IDispatch* opened = nullptr;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT slots[2];
  V_VT(&slots[1]) = VT_BYREF | VT_DISPATCH;
  V_DISPATCHREF(&slots[1]) = &opened;
  V_VT(&slots[0]) = VT_BYREF | VT_BOOL;
  V_BOOLREF(&slots[0]) = &cancel;
  DISPPARAMS params{slots, nullptr, 2, 0};
  wrapper->BrowserEvent(browser_.get(), DISPID_NEWWINDOW2, params);
  EXPECT_EQ(cancel, VARIANT_TRUE);
  EXPECT_TRUE(Called(L"ShowSysTrayPopup 发现以下不良网站并屏蔽：\r\nhttp://popup.test/x.html"));
  EXPECT_NE(ReadLog().find(L"(Shield.Harmsite.Blocked.2)http://popup.test/x.html\r\n"),
            std::wstring::npos);
  testing_support::PumpUntilIdle();
  EXPECT_TRUE(browser_.before.empty()) << "a new window's block navigates nowhere";

  // From a clean site a new window opens.
  blocker_.reset();
  ASSERT_TRUE(Navigate(L"http://clean.test/", 1));
  MakeBlocker();
  cancel = VARIANT_FALSE;
  blocker_->IEWindows().IE(1)->BrowserEvent(browser_.get(), DISPID_NEWWINDOW2, params);
  EXPECT_EQ(cancel, VARIANT_FALSE);
}

TEST_F(BrowserWatch, RegistrationsReloadOnceAtOnceAndOnceAfterTheQuietSecond) {
  MakeBlocker();
  cIEWindows& windows = blocker_->IEWindows();
  int registered = 0, revoked = 0;
  auto r1 = windows.IEWindowRegistered.Subscribe([&] { ++registered; });
  auto r2 = windows.IEWindowRevoked.Subscribe([&] { ++revoked; });
  ASSERT_EQ(Keys(), (std::vector<std::wstring>{L"1"}));

  // Five seconds after the load: at once.
  shell_->windows = {Window(), Window()};
  now_ = 10000;
  shell_->registered(1);
  EXPECT_EQ(Keys(), (std::vector<std::wstring>{L"1", L"2"}));
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(windows.ScheduledReloadMs(), 0);

  // Two more inside the quiet second: one reload at its end.
  shell_->windows = {Window(), Window(), Window()};
  now_ = 10300;
  shell_->registered(2);
  now_ = 10600;
  shell_->registered(3);
  EXPECT_EQ(Keys(), (std::vector<std::wstring>{L"1", L"2"}));
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(windows.ScheduledReloadMs(), 1700);
  // A window going away inside the quiet second is not told.
  shell_->revoked(1);
  EXPECT_EQ(revoked, 0);

  now_ = 12000;
  windows.QuietReload();
  // Keys start again at 1 on each load; every listed browser is guarded.
  EXPECT_EQ(Keys(), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  EXPECT_EQ(registered, 2);
  EXPECT_EQ(windows.ScheduledReloadMs(), 0);
  for (cIEClass* c : windows.NewEnum()) EXPECT_TRUE(c->IsOwnBrowser(Window().get()));

  // After the quiet second a revocation is told and the list kept.
  now_ = 15000;
  shell_->windows = {};
  shell_->revoked(2);
  EXPECT_EQ(revoked, 1);
  EXPECT_EQ(windows.Count(), 3);
}

// The list's windows by their type names: "InternetExplorer" (no "IEctl"
// member: the window itself), "WebBrowser" and "IWebBrowser2" are wrapped;
// another type is passed over; one without type information is logged and
// left out, and the windows after it are still listed.
TEST_F(BrowserWatch, WindowsAreWrappedByTheirTypeNames) {
  win::ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadRegTypeLib(LIBID_SHDocVw, 1, 1, 0, library.put()), S_OK);
  auto typed = [&](const GUID& guid) {
    win::ComPtr<ITypeInfo> type;
    if (guid != GUID_NULL) EXPECT_EQ(library->GetTypeInfoOfGuid(guid, type.put()), S_OK);
    win::ComPtr<IWebBrowser2> browser;
    browser_.get()->QueryInterface(IID_IWebBrowser2, browser.put_void());
    return win::ComPtr<IDispatch>(new TypedWindow(type, browser));
  };
  shell_->windows = {typed(CLSID_InternetExplorer), typed(IID_IShellWindows), typed(GUID_NULL),
                     typed(CLSID_WebBrowser), Window()};
  MakeBlocker();
  cIEWindows& windows = blocker_->IEWindows();
  ASSERT_EQ(Keys(), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  EXPECT_EQ(windows.IE(1)->IEType(), kIEWindowInternetExplorer);
  EXPECT_NE(windows.IE(1)->IEctl2(), nullptr);
  EXPECT_EQ(windows.IE(2)->IEType(), kIEWindowWebBrowser);
  EXPECT_NE(windows.IE(2)->IEctl(), nullptr);
  EXPECT_EQ(windows.IE(3)->IEType(), kIEWindowIWebBrowser2);
  EXPECT_NE(windows.IE(3)->IEctl3(), nullptr);
  for (cIEClass* c : windows.NewEnum()) EXPECT_TRUE(c->IsOwnBrowser(Window().get()));
  EXPECT_NE(ReadLog().find(L"(IEWindows.Add)"), std::wstring::npos);
  // A wrapper of each kind stops a harmful navigation (each sends the
  // browser to the page once the navigation it was asked about is cancelled).
  ASSERT_TRUE(Navigate(L"http://bad.test/", 2));
  EXPECT_EQ(browser_.before[0], L"http://bad.test/");
  EXPECT_EQ(browser_.before[1], cHarmSiteBlocker::BlockedPageAddress());
}

// Wine's own ShellWindows: made, lists no window, offers no events.
TEST_F(BrowserWatch, PlatformShellWindowsListIsUsable) {
  cHarmSiteBlocker blocker;
  EXPECT_EQ(blocker.IEWindows().Count(), 0);
  EXPECT_FALSE(blocker.IEWindows().Loading());
  EXPECT_EQ(basHelper2::IEWindowsFromPointer(basHelper2::IEWindowsPointer()), &blocker.IEWindows());
}

}  // namespace
