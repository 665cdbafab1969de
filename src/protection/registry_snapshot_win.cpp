// The registry snapshot over the real registry and the browser settings,
// and its place in the protection controller's hooks.
#include <windows.h>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/registry.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "protection/protection_windows.h"
#include "protection/registry_snapshot.h"
#include "protection/shield_controller.h"
#include "startup/realtime_shield_options.h"

namespace basRegistrySnapshot {

namespace {

// Answers the snapshot's questions from the live registry and the browser settings. It keeps no
// lines of its own, so each call reads anew and the comparison sees the state at the time of the
// event.
class ProgramSource : public ISnapshotSource {
 public:
  std::vector<Location> Locations() override {
    std::vector<Location> list;
    for (const cSystemAutoStartupBase& b : cSystemAutoStartup::AutoStartupBases())
      list.push_back({b.RootClass, b.Extended ? b.Section : b.Key});
    return list;
  }
  std::vector<std::wstring> KeyLines(RegistryClass root, const std::wstring& path) override {
    return registry_.GetKeyValues(root, path);
  }
  std::vector<std::wstring> ValueLines(RegistryClass root, const std::wstring& path,
                                       const std::vector<std::wstring>& names) override {
    return registry_.GetKeyValuesEx(root, path, names);
  }
  std::wstring BrowserProperty(bool current_user, std::wstring_view property) override {
    cExporer& e = Exporer();
    // The side must be chosen before GetValue, and it is not put back afterwards; each read
    // therefore sets it again.
    e.SetCurrentUser(current_user);
    return e.GetValue(property);
  }
  std::wstring MainPath() override { return cExporer::IEMainPath(); }

 private:
  cRegistry registry_;
};

}  // namespace

// The snapshot holds a reference to source, so source is declared first: it is built before the
// snapshot and destroyed after it.
cRegistrySnapshot& ShieldSnapshot() {
  static ProgramSource source;
  static cRegistrySnapshot snapshot(source);
  return snapshot;
}

// The hooks capture shield by reference, so it must outlive them, while show is copied into each
// hook that needs it.
void InstallSnapshotHooks(frmShield& shield, ShowChanges show) {
  ShieldHooks& hooks = shield.Hooks();
  hooks.BuildAutoStartupSnapshot = [] { ShieldSnapshot().BuildAutoStartupSnapshot(); };
  hooks.AddBrowserSnapshot = [](bool user) { ShieldSnapshot().AddBrowserSnapshot(user); };
  hooks.HandleRegistryChange = [&shield, show](int32_t root, const std::wstring& key) {
    // Looked up at each event, so a switch changed while protection runs counts from the next
    // event without installing the hooks again.
    const RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
    SnapshotOutput out;
    out.Report = [&shield](const std::wstring& text) {
      ProtectionWindows().Results().AddLog(text, 0);
      shield.SetStatusText(text);
    };
    // May be empty: HandleRegistryChange tests it before the call.
    out.ShowSystemChanges = show;
    out.Pump = [] { cpu_platform::PumpMessages(); };
    ShieldSnapshot().HandleRegistryChange(static_cast<RegistryClass>(root), key,
                                          o.ShieldAutoStart != 0, o.ShieldIESettings != 0, out);
  };
  // The hook gets the lines first and show gets them last, so the arguments are reordered here.
  hooks.ShowSystemChanges = [show](const std::vector<std::wstring>& files, int32_t kind,
                                   int32_t index) {
    if (show) show(kind, index, files);
  };
}

}  // namespace basRegistrySnapshot
