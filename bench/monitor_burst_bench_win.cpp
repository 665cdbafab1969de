// The client side of bench/monitor-burst: a cSystemMonitor of the protection
// server (registered from ..\bin\KorvantaShield.exe) watches while a burst of
// files is made from outside; its FileSystemChanged handler only counts.
//   monitor_burst_bench_win.exe FOLDER COUNT READY_FILE
// FOLDER is made by the client once its watch runs; when a first new file in
// it has come through, READY_FILE (outside FOLDER) is made. Counting ends when COUNT new files under FOLDER have been
// reported or no event has come for 10 seconds; then one line is printed:
// "<new files reported> <milliseconds from the first to the last>".
#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <thread>

#include "foundation/win_handles.h"
#include "shield_bench_support.h"
#include "shield_server/shield_interfaces.h"

namespace {

using namespace shield;

struct Counter : shield_bench::MonitorSink {
  std::wstring folder;
  long added = 0;
  bool warm = false;
  bool stopped = false;
  DWORD first = 0, last = 0;

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (id == kEventMonitorStopped) stopped = true;
    if (id != kEventFileSystemChanged || p->cArgs != 2 || V_I4(&p->rgvarg[0]) != 1) return S_OK;
    const BSTR path = V_BSTR(&p->rgvarg[1]);
    if (path && wcsstr(path, L"monitor-burst-warm")) warm = true;
    if (!path || _wcsnicmp(path, folder.c_str(), folder.size()) != 0) return S_OK;
    if (_wcsnicmp(path + folder.size(), L"warm", 4) == 0) {
      warm = true;  // a warm-up file
      return S_OK;
    }
    last = GetTickCount();
    if (added++ == 0) first = last;
    return S_OK;
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Serves this apartment until `done` or `idle_ms` without a new event.
template <class Done>
void Serve(Counter& counter, DWORD idle_ms, Done done) {
  long seen = -1;
  DWORD since = GetTickCount();
  while (!done()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    Pump();
    if (counter.added != seen) {
      seen = counter.added;
      since = GetTickCount();
    }
    if (GetTickCount() - since > idle_ms) return;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fwprintf(stderr, L"usage: monitor_burst_bench_win FOLDER COUNT READY_FILE\n");
    return 2;
  }
  Counter counter;
  counter.folder = argv[1];
  if (counter.folder.back() != L'\\') counter.folder += L'\\';
  const long expected = wcstol(argv[2], nullptr, 10);
  if (!shield_bench::RegisterServer()) return 3;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status = 0;
  {
    win::ComPtr<_cSystemMonitor> monitor;
    if (FAILED(CoCreateInstance(CLSID_cSystemMonitor, nullptr, CLSCTX_LOCAL_SERVER,
                                IID__cSystemMonitor, monitor.put_void())))
      return 4;
    win::ComPtr<IConnectionPointContainer> container;
    win::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    monitor->QueryInterface(IID_IConnectionPointContainer, container.put_void());
    if (!container || FAILED(container->FindConnectionPoint(DIID___cSystemMonitor, point.put())) ||
        FAILED(point->Advise(&counter, &cookie)))
      return 5;
    IStream* stream = nullptr;
    CoMarshalInterThreadInterfaceInStream(IID__cSystemMonitor, monitor.get(), &stream);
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
    // Under Wine a folder is watched once the platform has seen it appear
    // after the read went out: the folder is made when a first new file in
    // the drive's root has come through, then warmed up in turn.
    const std::wstring root = counter.folder.substr(0, 3);
    const std::wstring warm_prefixes[] = {root + L"monitor-burst-", counter.folder};
    for (const std::wstring& prefix : warm_prefixes) {
      counter.warm = false;
      if (prefix == counter.folder) CreateDirectoryW(counter.folder.c_str(), nullptr);
      for (int attempt = 0; !counter.warm && attempt < 100; ++attempt) {
        const std::wstring warm = prefix + L"warm" + std::to_wstring(attempt);
        CloseHandle(CreateFileW(warm.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        const DWORD start = GetTickCount();
        while (!counter.warm && GetTickCount() - start < 500) {
          MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
          Pump();
        }
      }
    }
    if (!counter.warm) status = 6;
    CloseHandle(CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Serve(counter, 10000, [&] { return counter.added >= expected; });
    wprintf(L"%ld %lu\n", counter.added, static_cast<unsigned long>(counter.last - counter.first));
    fflush(stdout);
    monitor->StopMonitorSystem();
    Serve(counter, 60000, [&] { return counter.stopped; });
    watch.join();
    point->Unadvise(cookie);
  }
  CoUninitialize();
  return status;
}
