#include "shield_server/system_monitor.h"

#include <algorithm>

namespace shield {
namespace {

VARIANT_BOOL Bool(bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; }

std::wstring Lower(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

HRESULT Put(bool& field, VARIANT_BOOL value) {
  field = value != VARIANT_FALSE;
  return S_OK;
}

HRESULT Get(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = Bool(value);
  return S_OK;
}

}  // namespace

cSystemMonitor::cSystemMonitor()
    : DispatchObject(IID__cSystemMonitor, CLSID_cSystemMonitor, &DIID___cSystemMonitor),
      watch_(std::make_unique<MonitorWatch>(static_cast<IMonitorEvents&>(*this))) {}

// The Boolean settings: each property reads and writes its member.
#define MONITOR_SWITCH(Name, member)                                            \
  HRESULT cSystemMonitor::put_##Name(VARIANT_BOOL v) { return Put(member, v); } \
  HRESULT cSystemMonitor::get_##Name(VARIANT_BOOL* v) { return Get(member, v); }
MONITOR_SWITCH(DebugMode, m_blnDebugMode)
MONITOR_SWITCH(EnableShellMonitoring, m_blnEnableShellMonitoring)
MONITOR_SWITCH(EnableProcessMonitoring, m_blnEnableProcessMonitoring)
MONITOR_SWITCH(EnableNetworkMonitoring, m_blnEnableNetworkMonitoring)
MONITOR_SWITCH(EnableAutoStartMonitoring, m_blnEnableAutoStartMonitoring)
MONITOR_SWITCH(EnableRegistryMonitoring, m_blnEnableRegistryMonitoring)
MONITOR_SWITCH(EnableFileSystemMonitoring, m_blnEnableFileSystemMonitoring)
#undef MONITOR_SWITCH

HRESULT cSystemMonitor::get_IsMonitoring(VARIANT_BOOL* v) { return Get(watch_->Running(), v); }
HRESULT cSystemMonitor::put_Cancel(VARIANT_BOOL v) {
  Put(m_blnCancel, v);
  if (m_blnCancel) watch_->RequestStop();
  return S_OK;
}
HRESULT cSystemMonitor::put_BatchFileReports(VARIANT_BOOL v) {
  return Put(m_blnBatchFileReports, v);
}
HRESULT cSystemMonitor::get_BatchFileReports(VARIANT_BOOL* v) {
  return Get(m_blnBatchFileReports, v);
}

HRESULT cSystemMonitor::ClearRegistryKeys() {
  m_colRegistryKeys.clear();
  return S_OK;
}

HRESULT cSystemMonitor::AddRegistryKey(LONG udeRootClass, BSTR strKey, VARIANT_BOOL blnSubKeys) {
  try {
    const std::wstring key(strKey ? strKey : L"", strKey ? SysStringLen(strKey) : 0);
    const std::wstring lower = Lower(key);
    const bool listed =
        std::any_of(m_colRegistryKeys.begin(), m_colRegistryKeys.end(), [&](const auto& item) {
          return item.RootClass == udeRootClass && Lower(item.Key) == lower;
        });
    if (listed) return S_OK;
    cRegistryMonitorItem item;
    item.RootClass = udeRootClass;
    item.Key = key;
    item.SubKeys = blnSubKeys != VARIANT_FALSE;
    m_colRegistryKeys.push_back(std::move(item));
  } catch (...) {
    WriteMonitorLog(L"AddRegistryKey");
  }
  return S_OK;
}

// The worker ends at once when asked; the wait for it is bounded all the
// same, and MonitorStopped follows from this apartment's loop.
HRESULT cSystemMonitor::StopMonitorSystem() {
  m_blnCancel = true;
  watch_->Stop();
  return S_OK;
}

// Starts the watch and returns: the worker watches, this apartment goes on
// answering calls and raises the events it reports. Every event goes through
// the watch's one queue, so MonitorStarted follows the end of the watch
// before, even when this call comes in while that end is being raised.
HRESULT cSystemMonitor::StartMonitorSystemAsync() {
  AddRef();  // a listener's release during an event must not end the object
  // A watch asked to end (Cancel) is let end first: a start never reports a
  // watch that is about to stop. (One that outlives the wait's bound is
  // replaced, and its end is not told.)
  if (watch_->Ending()) watch_->Stop();
  if (!watch_->Running() || watch_->Ending()) {
    m_blnCancel = false;
    watch_->Start(m_blnDebugMode, m_blnEnableRegistryMonitoring, m_colRegistryKeys);
  } else {
    watch_->Announce();
  }
  // Raised here, unless this call came in during a delivery, which goes on
  // with them once its event returns.
  watch_->Deliver();
  Release();
  return S_OK;
}

void cSystemMonitor::FinalRelease() {
  m_blnCancel = true;
  watch_.reset();
  m_colRegistryKeys.clear();
}

void cSystemMonitor::ReportsWaiting() {
  AddRef();
  if (watch_) watch_->Deliver();
  Release();
}

void cSystemMonitor::MonitorStarted() {
  if (Events()) Events()->Raise(kEventMonitorStarted, nullptr, 0);
}

void cSystemMonitor::MonitorStopped() {
  if (Events()) Events()->Raise(kEventMonitorStopped, nullptr, 0);
}

void cSystemMonitor::FileSystemChanged(const std::wstring& strFile, int32_t udeAction) {
  if (Events()) Events()->Raise(kEventFileSystemChanged, {TextArg(strFile), LongArg(udeAction)});
}

void cSystemMonitor::FileSystemChangedBatch(
    const std::vector<std::pair<std::wstring, int32_t>>& changes) {
  if (!Events() || changes.empty()) return;
  const ULONG count = static_cast<ULONG>(changes.size());
  SAFEARRAY* files = SafeArrayCreateVector(VT_BSTR, 0, count);
  SAFEARRAY* actions = SafeArrayCreateVector(VT_I4, 0, count);
  if (!files || !actions) {
    // No memory for the arrays: the changes still go out one by one.
    if (files) SafeArrayDestroy(files);
    if (actions) SafeArrayDestroy(actions);
    for (const auto& [file, action] : changes) FileSystemChanged(file, action);
    return;
  }
  BSTR* paths = nullptr;
  LONG* codes = nullptr;
  SafeArrayAccessData(files, reinterpret_cast<void**>(&paths));
  SafeArrayAccessData(actions, reinterpret_cast<void**>(&codes));
  for (ULONG i = 0; i < count; ++i) {
    paths[i] =
        SysAllocStringLen(changes[i].first.data(), static_cast<UINT>(changes[i].first.size()));
    codes[i] = changes[i].second;
  }
  SafeArrayUnaccessData(actions);
  SafeArrayUnaccessData(files);
  std::vector<VARIANTARG> args(2);
  VariantInit(&args[0]);
  V_VT(&args[0]) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&args[0]) = files;
  VariantInit(&args[1]);
  V_VT(&args[1]) = VT_ARRAY | VT_I4;
  V_ARRAY(&args[1]) = actions;
  Events()->Raise(kEventFileSystemChangedBatch, std::move(args));
}

void cSystemMonitor::RegistryChanged(int32_t udeRootClass, const std::wstring& strKey) {
  if (Events()) Events()->Raise(kEventRegistryChanged, {LongArg(udeRootClass), TextArg(strKey)});
}

void cSystemMonitor::FileSystemChangesLost(int32_t lngCount) {
  if (Events()) Events()->Raise(kEventFileSystemChangesLost, {LongArg(lngCount)});
}

}  // namespace shield
