// cSystemMonitor: the file-system and registry monitor's COM object, its
// settings and key list. The watch itself runs on a worker thread behind
// MonitorWatch; this object's apartment raises its events.
#pragma once
#include <memory>

#include "shield_server/dispatch_object.h"
#include "shield_server/monitor_watch.h"
#include "shield_server/shield_interfaces.h"

namespace shield {

// Settings and the key list live here as plain members, filled through the COM properties.
// StartMonitorSystemAsync hands debug mode, the registry switch and the keys to watch_, which
// reports back through the privately inherited IMonitorEvents; those overrides turn reports into
// COM events.
class cSystemMonitor final : public DispatchObject<_cSystemMonitor>, private IMonitorEvents {
 public:
  cSystemMonitor();

  HRESULT STDMETHODCALLTYPE put_DebugMode(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_DebugMode(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE put_EnableShellMonitoring(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_EnableShellMonitoring(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE put_EnableProcessMonitoring(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_EnableProcessMonitoring(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE put_EnableNetworkMonitoring(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_EnableNetworkMonitoring(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE put_EnableAutoStartMonitoring(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_EnableAutoStartMonitoring(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE put_EnableRegistryMonitoring(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_EnableRegistryMonitoring(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE put_EnableFileSystemMonitoring(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_EnableFileSystemMonitoring(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE get_IsMonitoring(VARIANT_BOOL* v) override;
  // True also calls RequestStop on the watch. False only clears the flag and takes back no request
  // already made.
  HRESULT STDMETHODCALLTYPE put_Cancel(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE ClearRegistryKeys() override;
  // A key already listed under the same root, ignoring case, is skipped and keeps its first
  // blnSubKeys: "Software\A" with False, then "SOFTWARE\a" with True, leaves one entry with False.
  // A null strKey counts as an empty key. S_OK comes back even when an exception was logged.
  HRESULT STDMETHODCALLTYPE AddRegistryKey(LONG udeRootClass, BSTR strKey,
                                           VARIANT_BOOL blnSubKeys) override;
  HRESULT STDMETHODCALLTYPE StopMonitorSystem() override;
  // With a watch running and not ending, this announces it instead of starting another, so
  // settings changed since are not handed over.
  HRESULT STDMETHODCALLTYPE StartMonitorSystemAsync() override;
  HRESULT STDMETHODCALLTYPE put_BatchFileReports(VARIANT_BOOL v) override;
  HRESULT STDMETHODCALLTYPE get_BatchFileReports(VARIANT_BOOL* v) override;

  // Destroys the watch, leaving watch_ null. ReportsWaiting tests for that; the start, stop,
  // cancel and IsMonitoring calls do not, so they must come before.
  void FinalRelease() override;

 private:
  // IMonitorEvents.
  bool BatchFileReports() const override { return m_blnBatchFileReports; }
  void MonitorStopped() override;
  void FileSystemChanged(const std::wstring& strFile, int32_t udeAction) override;
  // Raises one event with two parallel arrays: index i in both is the same change. An empty list
  // raises nothing.
  void FileSystemChangedBatch(
      const std::vector<std::pair<std::wstring, int32_t>>& changes) override;
  void RegistryChanged(int32_t udeRootClass, const std::wstring& strKey) override;
  void FileSystemChangesLost(int32_t lngCount) override;
  void ReportsWaiting() override;
  void MonitorStarted() override;

  bool m_blnDebugMode = false;
  bool m_blnEnableShellMonitoring = false;
  bool m_blnEnableProcessMonitoring = false;
  bool m_blnEnableNetworkMonitoring = false;
  bool m_blnEnableAutoStartMonitoring = false;
  bool m_blnEnableRegistryMonitoring = true;
  bool m_blnEnableFileSystemMonitoring = false;
  bool m_blnCancel = false;
  bool m_blnBatchFileReports = false;
  // Unique by root class and case-blind key, as long as AddRegistryKey is the one way in.
  std::vector<cRegistryMonitorItem> m_colRegistryKeys;
  // Holds a reference to this object, so it must not outlive it. Being declared last, it is
  // destroyed before the members above.
  std::unique_ptr<MonitorWatch> watch_;
};

}  // namespace shield
