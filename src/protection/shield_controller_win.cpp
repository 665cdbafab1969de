#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/message_window.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/reg_text.h"
#include "foundation/windows_version.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/process.h"
#include "protection/defence_rules.h"
#include "protection/harm_site_blocking.h"
#include "protection/protection_windows.h"
#include "protection/shield_controller.h"
#include "protection/shield_watchers.h"
#include "scanner/road/threat_scanner.h"
#include "shield_server/shield_interfaces.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/realtime_shield_options.h"
#include "startup/shield_control.h"

namespace {

using basShieldClient::BoundedCalls;
using basShieldClient::CallByName;

constexpr wchar_t kOptionsPrefix[] = L"RealtimeShield.";
// The held server's process has ended, or a restart waits for the loop.
constexpr UINT kServerEndMessage = WM_APP + 1;
constexpr int32_t kHighPriorityClass = 128;

void DoEvents() { cpu_platform::PumpMessages(); }

// A failed call becomes the error being handled, raised to the procedure's
// own handler.
void Check(HRESULT hr, const wchar_t* what) {
  if (SUCCEEDED(hr)) return;
  // A late call names the member and the server's own text; others the call.
  const errors::ErrorInfo& now = errors::Current();
  const bool described = now.number == hr && now.description.rfind(what, 0) == 0;
  errors::Raise(
      hr, described ? now.description : std::wstring(what) + L": " + errors::DescribeCode(hr));
}

VARIANT Long(int32_t v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_I4;
  V_I4(&x) = v;
  return x;
}

VARIANT Bool(bool v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_BOOL;
  V_BOOL(&x) = v ? VARIANT_TRUE : VARIANT_FALSE;
  return x;
}

// The text argument keeps its BSTR alive for the call.
class TextArg {
 public:
  explicit TextArg(const std::wstring& s)
      : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  ~TextArg() { SysFreeString(b_); }
  VARIANT Value() const {
    VARIANT x;
    VariantInit(&x);
    V_VT(&x) = VT_BSTR;
    V_BSTR(&x) = b_;
    return x;
  }

 private:
  BSTR b_;
};

void AddRegistryKey(IDispatch* monitor, RegistryClass root, const std::wstring& key) {
  TextArg text(key);
  Check(CallByName(monitor, L"AddRegistryKey", DISPATCH_METHOD,
                   {Long(static_cast<int32_t>(root)), text.Value(), Bool(false)}),
        L"AddRegistryKey");
}

std::wstring Lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
  return s;
}

bool Enabled(int16_t option) { return option != 0; }

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

// The error being handled (a worker's failure handed over) raised again.
[[noreturn]] void RaiseCurrent() {
  const errors::ErrorInfo failure = errors::Current();
  errors::Raise(failure.number, failure.description);
}

// Inside a catch block of the load: logged, and the protection row still
// tells the truth: stopped.
void LoadFailed(frmShield& shield) {
  basCoreEngine::LogCaught(L"(Shield.Load)");
  try {
    shield.SetShieldInfo();
  } catch (...) {
  }
}

}  // namespace

frmShield::frmShield()
    : m_ucmThreatScanner(std::make_unique<cThreatScanner>()),
      queue_host_(MakeShieldQueueHost(*this)),
      queue_(std::make_unique<cShieldQueue>(*m_ucmThreatScanner, *queue_host_)) {
  InstallWatcherHooks();
}

frmShield::~frmShield() {
  // A start still under way is dropped; nothing is unloaded from here.
  unload_asked_ = false;
  restart_due_ = false;
  start_work_.reset();
  start_operation_.reset();
  ForgetServerProcess();
  if (server_end_window_) DestroyWindow(server_end_window_);
}

void frmShield::InstallWatcherHooks() {
  hooks_.StartClipboardViewer = [this] { Watchers().StartClipboardViewer(); };
  hooks_.StopClipboardViewer = [this] { if (watchers_) watchers_->StopClipboardViewer(); };
  hooks_.StartShellNotifier = [this] { Watchers().StartShellNotifier(); };
  hooks_.StopShellNotifier = [this] { if (watchers_) watchers_->StopShellNotifier(); };
  hooks_.StartProcessWatch = [this] { Watchers().StartProcessWatch(); };
  hooks_.StopProcessWatch = [this] { if (watchers_) watchers_->StopProcessWatch(); };
}

cShieldWatchers& frmShield::Watchers() {
  if (!watchers_) {
    WatcherSink sink;
    sink.Paused = [this] { return paused_; };
    sink.Cancelled = [this] { return cancel_; };
    sink.AddPendingFile = [this](const std::wstring& file, int32_t content, int32_t action) {
      AddPendingFile(file, content, action);
    };
    sink.AddPendingText = [this](const std::wstring& text) { queue_->AddPendingText(text); };
    // The program-wide scanner reads autorun files; a page without it (tests) its own.
    sink.AutoRunScanner = [this] {
      cThreatScanner* scanner = basDefender::ProgramScanner();
      return scanner ? scanner : m_ucmThreatScanner.get();
    };
    watchers_ = std::make_unique<cShieldWatchers>(std::move(sink));
  }
  return *watchers_;
}

std::wstring frmShield::ServerPath() const {
  return server_path_.empty() ? basDefender::ShieldServerPath() : server_path_;
}

bool frmShield::IsNT() const {
  return (platform_ ? platform_() : cWindowsVersion().Platform()) == 2;
}

void frmShield::LookChanged() { Call(hooks_.LookChanged); }

// --- Load and unload ---

frmShield::Operation::~Operation() {
  if (--shield_.operations_ != 0) return;
  if (shield_.unload_asked_) {
    shield_.unload_asked_ = false;
    shield_.restart_due_ = false;
    shield_.UnloadProtection();
  }
  if (shield_.restart_due_ && shield_.server_end_window_)
    PostMessageW(shield_.server_end_window_, kServerEndMessage, 0, 0);
  shield_.ServerWaitsEnded.Raise();
}

void frmShield::LoadProtection() {
  Operation operation(*this);
  try {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Check(init, L"CoInitializeEx");
    com_initialized_ = true;
    // The main window loads the rules with the other stores; a page loaded
    // without it loads them here once.
    if (!basProvocativeDefence::DefenceRulesLoaded()) basProvocativeDefence::LoadDefenceRules();
    InitShieldScanner();
    if (defer_server_) {
      server_pending_ = true;
      starting_ = StartsAtLoad();
      SetShieldInfo();
      return;
    }
    ConnectServer();
  } catch (...) {
    LoadFailed(*this);
  }
}


bool frmShield::StartsAtLoad() const {
  const CommandLineSwitches& switches = basDefender::Switches();
  return Enabled(basDefender::RealtimeShieldOptions().EnableShield) && !switches.NoShield &&
         !switches.SafeMode;
}

void frmShield::ConnectServer() {
  CreateFactory();
  if (StartsAtLoad()) {
    SetupMonitor(false);
  } else {
    starting_ = false;
    SetShieldInfo();
  }
}

// The factory's activation starts the server process: it waits on a worker,
// and the rest of the load follows from the message loop.
void frmShield::StartDeferredProtection() {
  if (!server_pending_) return;
  server_pending_ = false;
  const auto connected = [this] {
    try {
      // A stop asked for meanwhile (or the switch turned off) ended the start.
      if (starting_) {
        SetupMonitor(true);
      } else {
        starting_ = false;
        SetShieldInfo();
      }
    } catch (...) {
      starting_ = false;
      LoadFailed(*this);
    }
  };
  const auto failed = [this] {
    starting_ = false;
    try {
      RaiseCurrent();
    } catch (...) {
      LoadFailed(*this);
    }
  };
  CreateFactoryAsync(connected, failed);
}

void frmShield::CreateFactory() {
  BoundedCalls bound;
  win::ComPtr<shield::_AsyncClass> factory;
  Check(basShieldClient::CreateServerObject(ServerPath(), shield::CLSID_AsyncClass,
                                            shield::IID__AsyncClass, factory.put_void()),
        L"KorvantaShield.AsyncClass");
  IStream* relay = nullptr;
  if (FAILED(CoMarshalInterThreadInterfaceInStream(shield::IID__AsyncClass, factory.get(), &relay)))
    relay = nullptr;
  AdoptFactory(std::move(factory), relay);
}

void frmShield::AdoptFactory(win::ComPtr<shield::_AsyncClass> factory, IStream* relay) {
  ReleaseFactory();
  factory_relay_ = relay;
  Check(factory_events_.Connect(factory.get(), shield::DIID___AsyncClass,
                                [this](DISPID id, DISPPARAMS& p) { OnFactoryEvent(id, p); }),
        L"KorvantaShield.AsyncClass events");
  m_ucmAsyncServer = std::move(factory);
  factory_lost_ = false;
}

void frmShield::ReleaseFactory() {
  basShieldClient::DropMarshalled(std::exchange(factory_relay_, nullptr));
  m_ucmAsyncServer.reset();
}

// `then` and `failed` run from the message loop once the worker is done;
// `failed` with the activation's failure as the error being handled.
void frmShield::CreateFactoryAsync(std::function<void()> then, std::function<void()> failed) {
  AbandonStart();
  start_operation_ = std::make_unique<Operation>(*this);
  start_work_ = std::make_unique<basShieldClient::ServerWork>(
      shield::IID__AsyncClass,
      [server = ServerPath()](win::ComPtr<IUnknown>& made, IStream*& relay) {
        const HRESULT hr = basShieldClient::CreateServerObject(
            server, shield::CLSID_AsyncClass, shield::IID__AsyncClass, made.put_void());
        if (FAILED(hr)) {
          errors::SetError(hr, L"KorvantaShield.AsyncClass: " + errors::DescribeCode(hr));
          return hr;
        }
        // For the monitor's worker: marshalled here, not by the windows' thread.
        if (FAILED(CoMarshalInterThreadInterfaceInStream(shield::IID__AsyncClass, made.get(), &relay)))
          relay = nullptr;
        return hr;
      },
      [this, then = std::move(then), failed = std::move(failed)](
          HRESULT hr, win::ComPtr<IUnknown> made, IStream* relay) {
        // This work ends here; the operation it held ends after the next step.
        start_work_.reset();
        const std::unique_ptr<Operation> held = std::move(start_operation_);
        basCoreEngine::TimingStep(L"Shield.Factory");
        try {
          if (FAILED(hr)) RaiseCurrent();
          if (!made) errors::Raise(91, L"KorvantaShield.AsyncClass is not available");
          win::ComPtr<shield::_AsyncClass> factory;
          Check(made->QueryInterface(shield::IID__AsyncClass, factory.put_void()),
                L"KorvantaShield.AsyncClass");
          AdoptFactory(std::move(factory), std::exchange(relay, nullptr));
        } catch (...) {
          basShieldClient::DropMarshalled(relay);
          errors::SetErrorFromCurrentException();
          failed();
          return;
        }
        then();
      });
}

void frmShield::UnloadProtection() {
  if (operations_ > 0) {
    unload_asked_ = true;
    return;
  }
  server_pending_ = false;
  starting_ = false;
  try {
    m_ucmThreatScanner->SetCancel(true);
    AbandonStart();
    StopMonitor();
    stop_tick_.Disconnect();
    stop_timer_.reset();
    if (m_ucmShieldPause) m_ucmShieldPause->SetEnabled(false);
    pause_tick_.Disconnect();
    m_ucmShieldPause.reset();
    monitor_events_.Disconnect();
    m_ucmSystemMonitor.reset();
    factory_events_.Disconnect();
    ReleaseFactory();
    watchers_.reset();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Exit)");
  }
  if (com_initialized_) CoUninitialize();
  com_initialized_ = false;
}

// --- Start, stop, state ---

void frmShield::SetupMonitor(bool blnStart) {
  Operation operation(*this);
  try {
    if (hooks_.ShowBusy) hooks_.ShowBusy(true);
    if (IsNT()) {
      if (paused_ && blnStart)
        PauseResumeMonitor();
      else if (!blnStart && (IsMonintoring() || starting_))
        StopMonitorEx();
      else
        StartMonitorEx();
    } else {
      look_.Pause.Enabled = false;
      look_.MonitorText = L"实时保护只支持Windows NT/2000/XP/2003/Longhorn/Vista";
      LookChanged();
    }
    SetShieldInfo();
    if (hooks_.ShowBusy) hooks_.ShowBusy(false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Setup)", true);
    StopMonitor();
    if (hooks_.ShowBusy) hooks_.ShowBusy(false);
  }
}

void frmShield::StartMonitorEx() {
  Operation operation(*this);
  try {
    // 1, 2.
    StopMonitor();
    starting_ = true;  // until the server's MonitorStarted (or a failure)
    cancel_ = false;
    m_ucmThreatScanner->SetCancel(false);
    // 3.
    basDefender::StartShieldServerAt(ServerPath());
    // A factory lost with its server process is made anew, on the worker too.
    if (!m_ucmAsyncServer && factory_lost_) {
      CreateFactoryAsync([this] { AskForMonitor(); },
                         [this] {
                           starting_ = false;
                           basCoreEngine::WriteErrorLog(L"(Shield.Start)", true);
                           basDefender::StartShieldServerAt(ServerPath());
                           RestartFailed();
                           SetShieldInfo();
                         });
      return;
    }
    if (!m_ucmAsyncServer) errors::Raise(91, L"KorvantaShield.AsyncClass is not available");
    AskForMonitor();
  } catch (...) {
    starting_ = false;
    basCoreEngine::LogCaught(L"(Shield.Start)", true);
    basDefender::StartShieldServerAt(ServerPath());
    RestartFailed();
  }
}

// 4. A new monitor passed to the factory's ReturnAsyncObject, from a worker:
// the factory's events (PreProcessFactoryObject, Initialized) still come to
// this thread through its connection, and the monitor returned comes back
// to MonitorReturned.
void frmShield::AskForMonitor() {
  Operation operation(*this);
  try {
    if (!m_ucmAsyncServer) errors::Raise(91, L"KorvantaShield.AsyncClass is not available");
    // The last worker's marshalling of the factory; marshalling this
    // thread's proxy would call the server here when its references ran out.
    IStream* factory = std::exchange(factory_relay_, nullptr);
    if (!factory)
      Check(CoMarshalInterThreadInterfaceInStream(shield::IID__AsyncClass, m_ucmAsyncServer.get(),
                                                  &factory),
            L"KorvantaShield.AsyncClass");
    AbandonStart();
    starting_ = true;
    start_operation_ = std::make_unique<Operation>(*this);
    start_work_ = std::make_unique<basShieldClient::ServerWork>(
        IID_IDispatch,
        [factory, server_path = ServerPath()](win::ComPtr<IUnknown>& made,
                                              IStream*& relay) -> HRESULT {
          win::ComPtr<shield::_AsyncClass> server;
          HRESULT hr = CoGetInterfaceAndReleaseStream(factory, shield::IID__AsyncClass,
                                                      server.put_void());
          if (FAILED(hr)) {
            errors::SetError(hr, L"KorvantaShield.AsyncClass: " + errors::DescribeCode(hr));
            return hr;
          }
          // For the next start.
          if (FAILED(CoMarshalInterThreadInterfaceInStream(shield::IID__AsyncClass, server.get(),
                                                           &relay)))
            relay = nullptr;
          win::ComPtr<IDispatch> source;
          hr = basShieldClient::CreateServerObject(server_path, shield::CLSID_cSystemMonitor,
                                                   IID_IDispatch, source.put_void());
          if (FAILED(hr)) {
            errors::SetError(hr, L"KorvantaShield.cSystemMonitor: " + errors::DescribeCode(hr));
            return hr;
          }
          IDispatch* object = source.get();
          object->AddRef();
          BSTR name = SysAllocString(L"StartMonitorSystemAsync");
          SAFEARRAY* none = SafeArrayCreateVector(VT_VARIANT, 0, 0);
          IDispatch* result = nullptr;
          hr = server->ReturnAsyncObject(&object, name, shield::VbMethod, &none, &result);
          if (none) SafeArrayDestroy(none);
          SysFreeString(name);
          if (object) object->Release();
          if (FAILED(hr)) {
            errors::SetErrorFromHResult(hr, L"ReturnAsyncObject");
            if (result) result->Release();
            return hr;
          }
          made = win::ComPtr<IUnknown>(result);
          return S_OK;
        },
        [this](HRESULT hr, win::ComPtr<IUnknown> made, IStream* relay) {
          // Kept for the next start while the factory it was marshalled from is held.
          if (m_ucmAsyncServer && !factory_relay_)
            factory_relay_ = relay;
          else
            basShieldClient::DropMarshalled(relay);
          MonitorReturned(hr, std::move(made));
        });
  } catch (...) {
    starting_ = false;
    basCoreEngine::LogCaught(L"(Shield.Start)", true);
    basDefender::StartShieldServerAt(ServerPath());
    RestartFailed();
  }
}

void frmShield::AbandonStart() {
  if (!start_work_) return;
  start_work_.reset();
  // A factory still being made is made again by the next start.
  if (!m_ucmAsyncServer) factory_lost_ = true;
  // The new monitor's events may already be connected (PreProcessFactoryObject).
  monitor_events_.Disconnect();
  if (!m_ucmSystemMonitor) monitoring_ = false;
  starting_ = false;
  start_operation_.reset();
}

void frmShield::MonitorReturned(HRESULT hr, win::ComPtr<IUnknown> made) {
  start_work_.reset();
  // Ends after the rest of the start (an unload asked for meanwhile runs then).
  const std::unique_ptr<Operation> held = std::move(start_operation_);
  Operation operation(*this);
  basCoreEngine::TimingStep(L"Shield.Confirmed");
  try {
    if (FAILED(hr)) RaiseCurrent();
    if (made) {
      win::ComPtr<IDispatch> monitor;
      Check(made->QueryInterface(IID_IDispatch, monitor.put_void()), L"ReturnAsyncObject");
      m_ucmSystemMonitor = std::move(monitor);
    }
    // A factory that made no monitor (its error was shown) leaves protection off.
    if (!m_ucmSystemMonitor) errors::Raise(91, L"the server returned no monitor");
    FinishStart();
  } catch (...) {
    starting_ = false;
    basCoreEngine::LogCaught(L"(Shield.Start)", true);
    basDefender::StartShieldServerAt(ServerPath());
    RestartFailed();
  }
  try {
    SetShieldInfo();
  } catch (...) {
  }
}

// Steps 5 to 8, once the monitor is held.
void frmShield::FinishStart() {
  // 5.
  const RealtimeShieldOptionsRecord& options = basDefender::RealtimeShieldOptions();
  if (Enabled(options.EnableShield)) {
    if (Enabled(options.ShieldClipboard)) Call(hooks_.StartClipboardViewer);
    if (Enabled(options.ShieldRemovables)) Call(hooks_.StartShellNotifier);
    if (Enabled(options.ShieldProcess)) Call(hooks_.StartProcessWatch);
    if (Enabled(options.ShieldIESettings)) {
      CreateIEWindows();
      ie_windows_ = true;
    }
  }
  // The run's history entry carries its start time to the stop's entry.
  run_history_ = HistoryEntryRecord{};
  basDefender::AddStartHistory(L"实时保护启动", 1, run_history_);
  // 6, 7. The server's MonitorStarted may have come in already.
  DoEvents();
  if (monitoring_) starting_ = false;
  SetMonitorButtons(false);
  // Started again while paused (the options' OK): still paused.
  if (paused_) basShieldState::ShowPaused(look_);
  ShowStateBalloon(true);
  ProtectionWindows().SetDefaultTrayIcon();
  // 8.
  if (Enabled(options.ShieldAutoDetectAtStartup) && hooks_.HandleRegistryChange) {
    hooks_.HandleRegistryChange(static_cast<int32_t>(kHkeyCurrentUser), cExporer::IEMainPath());
    hooks_.HandleRegistryChange(static_cast<int32_t>(kHkeyLocalMachine), cExporer::IEMainPath());
  }
}

void frmShield::StopWatchers() {
  Call(hooks_.StopClipboardViewer);
  Call(hooks_.StopProcessWatch);
  Call(hooks_.StopShellNotifier);
}

// A new monitor per start; its blocking does not look at the pause.
void frmShield::CreateIEWindows() {
  if (hooks_.CreateIEWindows) {
    hooks_.CreateIEWindows();
    return;
  }
  try {
    m_ucmIEWindows.reset();
    m_ucmIEWindows = std::make_unique<cHarmSiteBlocker>();
  } catch (...) {
    basCoreEngine::LogCaught(L"(IEWindows.Add)");
  }
}

void frmShield::ReleaseIEWindows() {
  if (hooks_.ReleaseIEWindows)
    hooks_.ReleaseIEWindows();
  else
    m_ucmIEWindows.reset();
}

void frmShield::StopMonitor() {
  stopping_ = false;
  AbandonStart();
  starting_ = false;
  if (stop_timer_) stop_timer_->SetEnabled(false);
  try {
    cancel_ = true;
    m_ucmThreatScanner->SetCancel(true);
    DoEvents();
    if (m_ucmSystemMonitor) {
      StopWatchers();
      const HRESULT hr =
          CallByName(m_ucmSystemMonitor.get(), L"StopMonitorSystem", DISPATCH_METHOD);
      const errors::ErrorInfo failure = errors::Current();
      monitor_events_.Disconnect();
      m_ucmSystemMonitor.reset();
      monitoring_ = false;
      ForgetServerProcess();
      if (ie_windows_) ReleaseIEWindows();
      ie_windows_ = false;
      if (FAILED(hr)) {
        errors::SetError(failure.number, failure.description);
        basCoreEngine::WriteErrorLog(L"(Shield.Stop)");
        if (basShieldClient::IsServerGone(hr)) LoseFactory();
      }
      AddHistory();
    }
    DoEvents();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Stop)");
  }
}

void frmShield::StopMonitorEx() {
  Operation operation(*this);
  paused_ = false;
  if (RequestStop()) return;
  StopMonitor();
  ShowStopped();
}

void frmShield::ShowStopped() {
  ShowStateBalloon(false);
  ProtectionWindows().SetDefaultTrayIcon();
  SetMonitorButtons(true);
  basTemporaryExcludeFiles::ClearTemporaryExcludes();
}

// Asks the running watch to end without waiting for it: the Cancel property
// wakes the server's worker and returns. False when there is nothing to ask
// or the server refused the call (the caller then stops in the call).
bool frmShield::RequestStop() {
  if (stopping_) return true;
  if (!m_ucmSystemMonitor || !monitoring_) return false;
  cancel_ = true;
  m_ucmThreatScanner->SetCancel(true);
  // Armed before the call: the confirmation may come in while it waits.
  if (!stop_timer_) {
    stop_timer_ = cTimer::Create();
    stop_tick_ = stop_timer_->Timer.Subscribe([this] { FinishStop(); });
  }
  stop_timer_->SetInterval(kStopConfirmLimitMs);
  stopping_ = true;
  if (FAILED(CallByName(m_ucmSystemMonitor.get(), L"Cancel", DISPATCH_PROPERTYPUT, {Bool(true)}))) {
    errors::ClearError();
    stopping_ = false;
    stop_timer_->SetEnabled(false);
    return false;
  }
  look_.Start.Enabled = look_.Pause.Enabled = look_.Stop.Enabled = false;
  LookChanged();
  return true;
}

// The server confirmed (or never answered): the watch has ended, so the
// stop call that releases the monitor returns at once.
void frmShield::FinishStop() {
  if (stop_timer_) stop_timer_->SetEnabled(false);
  if (!stopping_) return;
  stopping_ = false;
  Operation operation(*this);
  StopMonitor();
  ShowStopped();
  SetShieldInfo();
}

// Answered from the state the monitor's events keep, so the page and the
// tray never wait on the server: MonitorStarted sets it, MonitorStopped and
// the stop clear it. A server process that has ended counts as stopped at
// once; without its process (not found at the start) the server is asked.
bool frmShield::IsMonintoring() {
  if (!m_ucmSystemMonitor) return false;
  if (server_process_) {
    if (WaitForSingleObject(server_process_.get(), 0) != WAIT_OBJECT_0) return monitoring_;
    ServerEnded();
    return false;
  }
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr =
      CallByName(m_ucmSystemMonitor.get(), L"IsMonitoring", DISPATCH_PROPERTYGET, {}, &value);
  if (FAILED(hr)) {
    DropDeadServer(hr);
    return false;
  }
  const bool on = V_VT(&value) == VT_BOOL && V_BOOL(&value) != VARIANT_FALSE;
  VariantClear(&value);
  return on;
}

void frmShield::LoseFactory() {
  factory_events_.Disconnect();
  ReleaseFactory();
  factory_lost_ = true;
}

void frmShield::DropDeadServer(HRESULT hr) {
  // The server is gone or does not answer: nothing of it is called again.
  basCoreEngine::WriteErrorLog(L"(Shield.Stop)");
  StopWatchers();
  monitor_events_.Disconnect();
  m_ucmSystemMonitor.reset();
  monitoring_ = false;
  starting_ = false;
  ForgetServerProcess();
  if (ie_windows_) ReleaseIEWindows();
  ie_windows_ = false;
  if (basShieldClient::IsServerGone(hr)) LoseFactory();
  cancel_ = true;
  paused_ = false;
  SetMonitorButtons(true);
  // The protection row says stopped too, whether a restart follows or not.
  SetShieldInfo();
}

namespace {
VOID CALLBACK ServerProcessSignalled(PVOID window, BOOLEAN) {
  PostMessageW(static_cast<HWND>(window), kServerEndMessage, 0, 0);
}
}  // namespace

void frmShield::WatchServerProcess(HANDLE process) {
  ForgetServerProcess();
  server_process_.reset(process);
  if (!process) return;
  if (!server_end_window_)
    server_end_window_ =
        win::MakeMessageWindow(L"KorvantaShieldServerEnd", ServerEndProc, this);
  // Without the wait the end is still seen at the next look at the state.
  if (server_end_window_ &&
      !RegisterWaitForSingleObject(&server_wait_, process, ServerProcessSignalled,
                                   server_end_window_, INFINITE, WT_EXECUTEONLYONCE))
    server_wait_ = nullptr;
}

void frmShield::ForgetServerProcess() {
  // Waits for a callback under way: it only posts.
  if (server_wait_) UnregisterWaitEx(server_wait_, INVALID_HANDLE_VALUE);
  server_wait_ = nullptr;
  server_process_.reset();
}

LRESULT CALLBACK frmShield::ServerEndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kServerEndMessage) return DefWindowProcW(hwnd, msg, wp, lp);
  auto* self = reinterpret_cast<frmShield*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return 0;
  try {
    if (self->server_process_ &&
        WaitForSingleObject(self->server_process_.get(), 0) == WAIT_OBJECT_0)
      self->ServerEnded();
    if (self->restart_due_ && self->operations_ == 0) self->RestartAfterServerEnd();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.ServerEnded)");
  }
  return 0;
}

// The server that held the monitor has ended (killed, crashed): nothing of it
// is called again, the page and the tray say protection is off, and the
// restart waits for the message loop.
void frmShield::ServerEnded() {
  const ULONGLONG now = GetTickCount64();
  const bool again = server_ended_at_ != 0 && now - server_ended_at_ < kServerRestartWindowMs;
  server_ended_at_ = now;
  errors::SetErrorFromHResult(RPC_E_SERVER_DIED, L"KorvantaShield.exe");
  DropDeadServer(RPC_E_SERVER_DIED);
  ShowStateBalloon(false);
  errors::SetError(RPC_E_SERVER_DIED,
                   again ? std::wstring(kServerGoneText)
                         : std::wstring(L"KorvantaShield.exe 意外退出，实时保护重新启动"));
  basCoreEngine::WriteErrorLog(L"(Shield.ServerEnded)", true);
  restart_due_ = !again;
  if (again) {
    look_.MonitorText = kServerGoneText;
    LookChanged();
  } else if (server_end_window_) {
    PostMessageW(server_end_window_, kServerEndMessage, 0, 0);
  }
}

void frmShield::RestartAfterServerEnd() {
  restart_due_ = false;
  // A start, a stop or an unload since the end has the last word.
  if (HasMonitor() || starting_ || unload_asked_ || !com_initialized_) return;
  restarting_ = true;
  StartMonitorEx();
  SetShieldInfo();
}

void frmShield::RestartFailed() {
  if (!restarting_) return;
  restarting_ = false;
  look_.MonitorText = kServerGoneText;
  LookChanged();
}

// --- Pause and resume ---

void frmShield::PauseResumeMonitor() {
  if (paused_)
    PauseResumeMonitorEx(kPauseResume);
  else
    ShowPauseConfirm();
}

void frmShield::ShowPauseConfirm() {
  HWND owner = ProtectionWindows().IsInSysTray() ? nullptr : ProtectionWindows().Owner();
  if (hooks_.ShowPauseDialog)
    hooks_.ShowPauseDialog(owner);
  else
    ProtectionWindows().ShowPauseDialog(owner,
                                        [this](int32_t method) { PauseResumeMonitorEx(method); });
}

void frmShield::PauseResumeMonitorEx(int32_t udeMethod) {
  Operation operation(*this);
  try {
    if (paused_ || udeMethod == kPauseResume) {
      paused_ = false;
      basShieldState::ShowResumed(look_);
    } else {
      paused_ = true;
      if (m_ucmShieldPause) m_ucmShieldPause->SetEnabled(false);
      pause_tick_.Disconnect();
      m_ucmShieldPause.reset();
      const int32_t period = basShieldState::PausePeriodMs(udeMethod);
      if (udeMethod == kPauseSwitchOff) {
        RealtimeShieldOptionsRecord& options = basDefender::RealtimeShieldOptions();
        options.EnableShield = 0;
        basDefender::SaveRealtimeShieldOptions(options, kOptionsPrefix);
        StopMonitorEx();
        SetShieldInfo();
      }
      if (period > 0) {
        m_ucmShieldPause = cTimer::Create();
        pause_tick_ = m_ucmShieldPause->Timer.Subscribe([this] { m_ucmShieldPause_Timer(); });
        m_ucmShieldPause->SetInterval(period);
      }
      basShieldState::ShowPaused(look_);
    }
    SetShieldInfo();  // the protection row says paused while paused
    ProtectionWindows().UpdateSysTrayMenu(paused_);
    DoEvents();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Pause)");
  }
}

void frmShield::m_ucmShieldPause_Timer() {
  if (m_ucmShieldPause) m_ucmShieldPause->SetEnabled(false);
  paused_ = false;
  // The end of a timed pause looks as a manual resume does.
  basShieldState::ShowResumed(look_);
  SetShieldInfo();
  ProtectionWindows().UpdateSysTrayMenu(paused_);
  DoEvents();
}

// --- The page's look ---

// "已启动" only while a monitor is held: the switch alone also read as started
// under "/NoShield" or with the server missing.
void frmShield::SetShieldInfo() {
  look_.ShieldInfo = basShieldState::ShieldInfoText(
      Enabled(basDefender::RealtimeShieldOptions().EnableShield) && HasMonitor(),
      os::GeneralDateText(os::Now()), starting_, paused_);
  UpdateShieldState();
}

void frmShield::UpdateShieldState() {
  look_.Title = basShieldState::ShieldStateTitle(IsMonintoring(), paused_, starting_);
  // Without a monitor the pictures offer what can be done now: a start, or
  // the stop of a start under way (a stop asked for keeps them grey).
  if (!HasMonitor() && !stopping_) basShieldState::ShowWithoutMonitor(look_, starting_);
  LookChanged();
}

void frmShield::RestartRunningMonitor() {
  if (stopping_) return;
  // A start whose factory is asked for its monitor may have registered the
  // old keys already; a start still waiting for its factory reads them later.
  const bool asked = starting_ && start_work_ && m_ucmAsyncServer;
  if (!HasMonitor() && !asked) return;
  StartMonitorEx();
  SetShieldInfo();
}

void frmShield::SetMonitorButtons(bool blnStopped) {
  basShieldState::SetMonitorButtons(look_, blnStopped);
  LookChanged();
  ProtectionWindows().SetDefaultTrayIcon();
  ProtectionWindows().UpdateShieldMenu(blnStopped);
  ProtectionWindows().UpdateSysTrayMenu(blnStopped);
}

void frmShield::ShowStateBalloon(bool blnOn) {
  if (ProtectionWindows().IsInSysTray()) ProtectionWindows().ShowSysTrayPopupRealtimeShield(blnOn);
}

void frmShield::AddHistory() {
  try {
    if (basDefender::Settings().SystemLogMax < 1) return;
    HistoryEntryRecord entry = std::exchange(run_history_, HistoryEntryRecord{});
    entry.Title = L"实时保护停止";
    entry.Kind = 1;
    entry.Action = 1;
    entry.ScannedFiles = hooks_.ScannedCount ? hooks_.ScannedCount() : queue_->ObjectsScanned();
    entry.EndTime = os::GeneralDateText(os::Now());
    entry.UserName = SystemPaths().LogonUserName;
    basHistories::AddHistoryEntry(entry, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.AddHistory)");
  }
}

// --- Events ---

void frmShield::OnFactoryEvent(DISPID id, DISPPARAMS& p) {
  using namespace shield;
  using basShieldClient::Text;
  switch (id) {
    case kEventErrorMessage:
      if (p.cArgs == 2)
        m_ucmAsyncServer_ErrorMessage(
            Text(V_BSTR(&p.rgvarg[1])),
            V_VT(&p.rgvarg[0]) == (VT_I4 | VT_BYREF) ? *V_I4REF(&p.rgvarg[0]) : V_I4(&p.rgvarg[0]));
      break;
    case kEventInitialized:
      if (p.cArgs == 2)
        m_ucmAsyncServer_Initialized(Text(V_BSTR(&p.rgvarg[1])), V_BOOL(&p.rgvarg[0]));
      break;
    case kEventFinished:
      if (p.cArgs == 2) m_ucmAsyncServer_Finished(Text(V_BSTR(&p.rgvarg[1])), V_BOOL(&p.rgvarg[0]));
      break;
    case kEventPreProcessFactoryObject:
      if (p.cArgs == 1 && V_VT(&p.rgvarg[0]) == (VT_DISPATCH | VT_BYREF))
        m_ucmAsyncServer_PreProcessFactoryObject(V_DISPATCHREF(&p.rgvarg[0]));
      break;
  }
}

void frmShield::OnMonitorEvent(DISPID id, DISPPARAMS& p) {
  using namespace shield;
  using basShieldClient::Text;
  switch (id) {
    case kEventMonitorStarted:
      m_ucmSystemMonitor_MonitorStarted();
      break;
    case kEventMonitorStopped:
      m_ucmSystemMonitor_MonitorStopped();
      break;
    case kEventFileSystemChanged:
      if (p.cArgs == 2 && V_VT(&p.rgvarg[1]) == VT_BSTR)
        m_ucmSystemMonitor_FileSystemChanged(Text(V_BSTR(&p.rgvarg[1])), V_I4(&p.rgvarg[0]));
      break;
    case kEventRegistryChanged:
      if (p.cArgs == 2 && V_VT(&p.rgvarg[0]) == VT_BSTR)
        m_ucmSystemMonitor_RegistryChanged(V_I4(&p.rgvarg[1]), Text(V_BSTR(&p.rgvarg[0])));
      break;
    case kEventFileSystemChangedBatch:
      if (p.cArgs == 2) {
        for (const auto& [file, action] : basShieldClient::FileChanges(p.rgvarg[1], p.rgvarg[0]))
          m_ucmSystemMonitor_FileSystemChanged(file, action);
      }
      break;
    case kEventFileSystemChangesLost:
      if (p.cArgs == 1 && V_VT(&p.rgvarg[0]) == VT_I4 && !paused_)
        queue_->m_ucmSystemMonitor_FileSystemChangesLost(V_I4(&p.rgvarg[0]));
      break;
  }
}

void frmShield::m_ucmAsyncServer_ErrorMessage(const std::wstring& ErrorMessage, int32_t) {
  if (hooks_.ShowInformation)
    hooks_.ShowInformation(ErrorMessage);
  else
    MessageBoxW(ProtectionWindows().Owner(), ErrorMessage.c_str(),
                basDefender::GetAppTitle().c_str(), MB_OK | MB_ICONINFORMATION);
}

void frmShield::m_ucmAsyncServer_PreProcessFactoryObject(IDispatch** RequestedObject) {
  try {
    // A start dropped meanwhile (stopped, unloaded) does not take the monitor.
    if (!start_work_) return;
    IDispatch* monitor = RequestedObject ? *RequestedObject : nullptr;
    if (!monitor) errors::Raise(91, L"no monitor object");
    // Connected before the monitor starts, so its first event is not missed.
    Check(monitor_events_.Connect(monitor, shield::DIID___cSystemMonitor,
                                  [this](DISPID id, DISPPARAMS& p) { OnMonitorEvent(id, p); }),
          L"cSystemMonitor events");
    Check(
        CallByName(monitor, L"DebugMode", DISPATCH_PROPERTYPUT, {Bool(basCoreEngine::DebugMode())}),
        L"DebugMode");
    // File changes several per call: one call per change holds the server's
    // watch far longer than a burst of changes takes. A server without the
    // property reports them one by one, which is handled the same.
    if (FAILED(CallByName(monitor, L"BatchFileReports", DISPATCH_PROPERTYPUT, {Bool(true)})))
      errors::ClearError();
    const RealtimeShieldOptionsRecord& options = basDefender::RealtimeShieldOptions();
    if (Enabled(options.ShieldAutoStart)) {
      for (const cSystemAutoStartupBase& base : cSystemAutoStartup::AutoStartupBases())
        if (!base.Extended) AddRegistryKey(monitor, base.RootClass, base.Key);
      Call(hooks_.BuildAutoStartupSnapshot);
    }
    if (Enabled(options.ShieldIESettings)) {
      AddRegistryKey(monitor, kHkeyCurrentUser, cExporer::IEMainPath());
      if (hooks_.AddBrowserSnapshot) hooks_.AddBrowserSnapshot(true);
      AddRegistryKey(monitor, kHkeyLocalMachine, cExporer::IEMainPath());
      if (hooks_.AddBrowserSnapshot) hooks_.AddBrowserSnapshot(false);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Pre)", true);
  }
}

void frmShield::m_ucmAsyncServer_Initialized(const std::wstring&, bool) {
  try {
    const std::wstring wanted = Lower(ServerPath());
    cProcess& processes = ProgramProcess();
    for (const cProcessInfo& p : processes.GetProcessList(false)) {
      if (Lower(p.strFileName) != wanted) continue;
      const std::vector<cProcessThreadInfo> threads = processes.GetProcessThreads(p.lngProcessId);
      if (threads.empty()) errors::Raise(9, L"Subscript out of range");
      processes.SetProcessPriority(static_cast<uintptr_t>(threads.front().lngThreadID),
                                   p.lngProcessId, kHighPriorityClass);
      // Kept to tell a server that has ended without a call to it.
      WatchServerProcess(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(p.lngProcessId)));
      return;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Init2)", true);
  }
}

void frmShield::m_ucmAsyncServer_Finished(const std::wstring&, bool) {}

// The title follows too: it was worked out when the start was asked for,
// before the server's watch began.
void frmShield::m_ucmSystemMonitor_MonitorStarted() {
  monitoring_ = true;
  restarting_ = false;
  // Usually before the start's worker hands the monitor back: the start
  // shows it then.
  if (start_work_) return;
  starting_ = false;
  SetMonitorButtons(false);
  SetShieldInfo();
}

void frmShield::m_ucmSystemMonitor_MonitorStopped() {
  monitoring_ = false;
  starting_ = false;
  // A stop asked for ends outside this event: releasing the monitor inside
  // its own event call would not return.
  if (stopping_) {
    if (stop_timer_) stop_timer_->SetInterval(1);
    return;
  }
  SetMonitorButtons(true);
  SetShieldInfo();
}

void frmShield::m_ucmSystemMonitor_FileSystemChanged(const std::wstring& strFile,
                                                     int32_t udeAction) {
  if (paused_) return;
  if (hooks_.FileSystemChanged)
    hooks_.FileSystemChanged(strFile, udeAction);
  else
    queue_->m_ucmSystemMonitor_FileSystemChanged(strFile, udeAction);
}

void frmShield::m_ucmSystemMonitor_RegistryChanged(int32_t udeRootClass,
                                                   const std::wstring& strKey) {
  if (hooks_.HandleRegistryChange) hooks_.HandleRegistryChange(udeRootClass, strKey);
}

frmShield& ShieldWindow() {
  // Never destroyed: its server references are released by the page's unload.
  static frmShield* page = new frmShield();
  return *page;
}
