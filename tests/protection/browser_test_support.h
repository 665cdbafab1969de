// What the browser watcher's tests share: the harmful-site list kvdata made
// from test hosts, installed as the program's list, and a real browser
// object (Wine's InternetExplorer, in a process of its own) whose own
// navigation events the test watches beside the watcher. Windows builds only.
#pragma once
#include <exdisp.h>
#include <exdispid.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "detection/harm_sites.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "protection/browser_windows.h"
#include "protection/shield_client.h"
#include "shield_test_support.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace browser_test {

// The prefix of these tests has no Z: drive: its run copies the fixtures
// beside the program folder.
inline std::wstring HarmSiteList() {
  const std::wstring copied =
      shield_test::BuildFolder() + L"fixtures\\protection\\harm_sites\\KorvantaCore.khs";
  return os::FileExists(copied)
             ? copied
             : testing_support::FixtureDir("protection") + L"harm_sites\\KorvantaCore.khs";
}

// The list into the data folder of the current base folder, compiled and opened.
inline bool InstallHarmSites() {
  FileFuncs().MakePath(DataFolder());
  FileFuncs().MakePath(ConfigFolder());
  testing_support::WriteAll(basCoreEngine::GetHarmSiteListPath(),
                            testing_support::ReadAll(HarmSiteList()));
  basCoreEngine::BuildHarmSiteCache();
  basCoreEngine::LoadHarmSiteCache();
  return basCoreEngine::HarmSiteCacheOpen();
}

// The program's error log as text.
inline std::wstring ReadLog() {
  const std::vector<uint8_t> bytes = os::FileExists(basCoreEngine::ErrorLogPath())
                                         ? testing_support::ReadAll(basCoreEngine::ErrorLogPath())
                                         : std::vector<uint8_t>{};
  return text::FromAnsi(std::string(bytes.begin(), bytes.end()));
}

// A browser object with the addresses of its BeforeNavigate2 events and of
// the navigations that ended (completed or failed).
class TestBrowser {
 public:
  // The browser's server is a program of its own; the first start in a
  // fresh prefix now and then fails while Wine sets it up: tried again
  // for a while, and the last failure printed.
  bool Create() {
    HRESULT hr = E_FAIL;
    ULONGLONG tried = 0;
    testing_support::PumpUntil([&] {
      if (tried && GetTickCount64() - tried < 1000) return false;  // one start a second
      tried = GetTickCount64();
      hr = CoCreateInstance(CLSID_InternetExplorer, nullptr, CLSCTX_LOCAL_SERVER, IID_IWebBrowser2,
                            browser_.put_void());
      return SUCCEEDED(hr);
    }, 30000);
    if (FAILED(hr)) {
      std::fprintf(stderr, "the browser object was not made: 0x%08lx\n", static_cast<unsigned long>(hr));
      return false;
    }
    return SUCCEEDED(events_.Connect(browser_.get(), DIID_DWebBrowserEvents2,
                                     [this](DISPID id, DISPPARAMS& p) { Record(id, p); }));
  }
  ~TestBrowser() {
    events_.Disconnect();
    if (browser_) browser_->Quit();
  }

  IWebBrowser2* get() const { return browser_.get(); }
  win::ComPtr<IDispatch> Window() const {
    win::ComPtr<IDispatch> window;
    if (browser_) browser_->QueryInterface(IID_IDispatch, window.put_void());
    return window;
  }

  // Navigates and waits until the browser asked about `count` addresses and
  // one navigation ended (a cancelled one ends with the one that replaced it).
  bool Navigate(const std::wstring& url, size_t count) {
    before.clear();
    ended.clear();
    BSTR b = SysAllocString(url.c_str());
    VARIANT empty;
    VariantInit(&empty);
    const HRESULT hr = browser_->Navigate(b, &empty, &empty, &empty, &empty);
    SysFreeString(b);
    return SUCCEEDED(hr) &&
           testing_support::PumpUntil([&] { return before.size() >= count && !ended.empty(); });
  }

  std::vector<std::wstring> before;
  std::vector<std::wstring> ended;

 private:
  void Record(DISPID id, DISPPARAMS& p) {
    if (id == DISPID_BEFORENAVIGATE2 && p.cArgs == 7)
      before.push_back(basHelper2::IEArgumentText(&p.rgvarg[5]));
    if ((id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_NAVIGATEERROR) && p.cArgs >= 2)
      ended.push_back(basHelper2::IEArgumentText(&p.rgvarg[p.cArgs - 2]));
  }

  win::ComPtr<IWebBrowser2> browser_;
  basShieldClient::SinkConnection events_;
};

}  // namespace browser_test
