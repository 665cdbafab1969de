// The client side of bench/shield-calls: how long a call into the protection
// server's monitor takes while its watch runs (1 drive and KEYS registry
// keys), beside the same call to an idle monitor of the same server, and how
// long a stop takes until the listener hears MonitorStopped.
//   shield_calls_bench_win.exe [CALLS [STOPS [KEYS]]]
// Prints one line per figure, times in milliseconds:
//   "idle <median>", "watching <median>", "ratio <watching / idle>",
//   "stop <median stop-to-MonitorStopped>".
#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/win_handles.h"
#include "shield_bench_support.h"
#include "shield_server/shield_interfaces.h"

namespace {

using namespace shield;

struct Listener : shield_bench::MonitorSink {
  long started = 0, stopped = 0, changes = 0;

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (id == kEventMonitorStarted) ++started;
    if (id == kEventMonitorStopped) ++stopped;
    if (id == kEventFileSystemChanged || id == kEventFileSystemChangedBatch) ++changes;
    return S_OK;
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

template <class Done>
bool Serve(Done done, DWORD limit_ms = 120000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limit_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump();
  }
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double TimedRead(_cSystemMonitor* monitor) {
  VARIANT_BOOL on = VARIANT_FALSE;
  const double start = shield_bench::NowMs();
  monitor->get_IsMonitoring(&on);
  return shield_bench::NowMs() - start;
}

// Starts the watch the way the factory does, from a thread of its own (an
// older server keeps that call for the whole watch), and waits until a new
// file in C:\ has come through: the watch's loop runs.
std::thread StartWatch(_cSystemMonitor* monitor, Listener& listener, int& warm) {
  IStream* stream = nullptr;
  CoMarshalInterThreadInterfaceInStream(IID__cSystemMonitor, monitor, &stream);
  const long started = listener.started;
  std::thread watch([stream] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _cSystemMonitor* m = nullptr;
    if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID__cSystemMonitor,
                                                 reinterpret_cast<void**>(&m)))) {
      m->StartMonitorSystemAsync();
      m->Release();
    }
    CoUninitialize();
  });
  Serve([&] { return listener.started > started; });
  for (int attempt = 0; attempt < 100; ++attempt) {
    const long seen = listener.changes;
    const std::wstring file = L"C:\\shield-calls-warm" + std::to_wstring(warm++);
    CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    if (Serve([&] { return listener.changes > seen; }, 2000)) break;
  }
  return watch;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int calls = argc > 1 ? _wtoi(argv[1]) : 15;
  const int stops = argc > 2 ? _wtoi(argv[2]) : 5;
  const int keys = argc > 3 ? _wtoi(argv[3]) : 40;
  if (!shield_bench::RegisterServer()) return 3;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    win::ComPtr<_cSystemMonitor> watched, idle;
    if (FAILED(CoCreateInstance(CLSID_cSystemMonitor, nullptr, CLSCTX_LOCAL_SERVER,
                                IID__cSystemMonitor, watched.put_void())) ||
        FAILED(CoCreateInstance(CLSID_cSystemMonitor, nullptr, CLSCTX_LOCAL_SERVER,
                                IID__cSystemMonitor, idle.put_void())))
      return 4;
    Listener listener;
    win::ComPtr<IConnectionPointContainer> container;
    win::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    watched->QueryInterface(IID_IConnectionPointContainer, container.put_void());
    if (!container || FAILED(container->FindConnectionPoint(DIID___cSystemMonitor, point.put())) ||
        FAILED(point->Advise(&listener, &cookie)))
      return 5;
    for (int i = 1; i <= keys; ++i) {
      const std::wstring key = L"Software\\KorvantaShieldCalls\\k" + std::to_wstring(i);
      HKEY h = nullptr;
      RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                      nullptr);
      if (h) RegCloseKey(h);
      BSTR text = SysAllocString(key.c_str());
      watched->AddRegistryKey(static_cast<LONG>(0x80000001u), text, VARIANT_FALSE);
      SysFreeString(text);
    }
    int warm = 0;
    std::thread watch = StartWatch(watched.get(), listener, warm);
    std::vector<double> idle_times, watching_times;
    for (int i = 0; i < calls; ++i) {
      watching_times.push_back(TimedRead(watched.get()));
      for (int j = 0; j < 4; ++j) idle_times.push_back(TimedRead(idle.get()));
    }
    std::vector<double> stop_times;
    for (int i = 0; i < stops; ++i) {
      if (i > 0) watch = StartWatch(watched.get(), listener, warm);
      const long stopped = listener.stopped;
      const double start = shield_bench::NowMs();
      watched->StopMonitorSystem();
      Serve([&] { return listener.stopped > stopped; });
      stop_times.push_back(shield_bench::NowMs() - start);
      watch.join();
    }
    const double idle_ms = Median(idle_times), watching_ms = Median(watching_times);
    wprintf(L"idle %.3f\nwatching %.3f\nratio %.2f\nstop %.3f\n", idle_ms, watching_ms,
            idle_ms > 0 ? watching_ms / idle_ms : 0.0, Median(stop_times));
    fflush(stdout);
    point->Unadvise(cookie);
  }
  CoUninitialize();
  return 0;
}
