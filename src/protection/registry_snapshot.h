// The registry snapshot of real-time protection: the value lines of every
// watched key (the autostart locations, then the browser's Main key of the
// current user and of the machine), compared with the key's lines at each
// change event; the new lines worth reporting go to the system-changes
// window. The comparison and the browser rules are portable; what reads the
// registry comes in through ISnapshotSource (registry_snapshot_win.cpp gives
// the program's).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reg_text.h"

class frmShield;

// The kind of a detected system change.
enum SystemChangeKind : int32_t {
  kChangeAutoStartup = 0,     // a value of an autostart location's key
  kChangeBrowserUser = 1,     // a browser setting of the current user
  kChangeBrowserMachine = 2,  // a browser setting of the machine
  kChangeStartupFile = 3,     // a file in a Startup folder
};

// One snapshot: the value lines of one watched key and its kind. The lines
// are copied in and out, never shared.
class cRegistryChangeItem {
 public:
  std::vector<std::wstring> Items() const { return items_; }
  void SetItems(const std::vector<std::wstring>& strItems) { items_ = strItems; }
  int32_t RegistryChangeType() const { return type_; }
  void SetRegistryChangeType(int32_t value) { type_ = value; }

 private:
  std::vector<std::wstring> items_;
  int32_t type_ = kChangeAutoStartup;
};

namespace basRegistrySnapshot {

// The nine watched values of the browser's Main key, and in parallel the
// names of the default properties the first snapshot takes.
const std::vector<std::wstring>& BrowserValueNames();
const std::vector<std::wstring>& BrowserDefaultNames();

// A browser snapshot line: "[" main path "]" "name"="default" (no root name,
// so it never equals a line read from the registry).
std::wstring BrowserSnapshotLine(std::wstring_view main_path, std::wstring_view name,
                                 std::wstring_view default_value);

// The lines of current that old does not hold, in current's order, empty
// lines left out: a value that only moved within its key is not new.
std::vector<std::wstring> NewLines(const std::vector<std::wstring>& old_lines,
                                   const std::vector<std::wstring>& current);

// How a browser value's current text is judged.
struct BrowserRule {
  const wchar_t* current;   // the property that reads the current value; null: never reported
  const wchar_t* compared;  // the property of the default, or a literal when literal is set
  bool literal = false;
  bool ignore_case = false;
};
// The rule for a value name (case ignored); null for a name not watched.
const BrowserRule* FindBrowserRule(std::wstring_view value_name);

// What the comparison reads; the program's reads the registry.
class ISnapshotSource {
 public:
  virtual ~ISnapshotSource() = default;
  // The autostart locations in collection order: root and the key compared
  // with the change events (the section for a comma list, else the key).
  struct Location {
    RegistryClass root = 0;
    std::wstring path;
  };
  virtual std::vector<Location> Locations() = 0;
  // All value lines of a key.
  virtual std::vector<std::wstring> KeyLines(RegistryClass root, const std::wstring& path) = 0;
  // The lines of the named values of a key.
  virtual std::vector<std::wstring> ValueLines(RegistryClass root, const std::wstring& path,
                                               const std::vector<std::wstring>& names) = 0;
  // A browser property by name, for the current user or the machine.
  virtual std::wstring BrowserProperty(bool current_user, std::wstring_view property) = 0;
  // The browser's Main key path.
  virtual std::wstring MainPath() = 0;
};

// What the comparison hands on.
struct SnapshotOutput {
  // One reportable line ("注册表修改:" + line goes to the results log and the
  // status line).
  std::function<void(const std::wstring& text)> Report;
  // The reportable lines of one change: kind, index, lines.
  std::function<void(int32_t kind, int32_t index, const std::vector<std::wstring>& lines)>
      ShowSystemChanges;
  // Pending window messages, after every line.
  std::function<void()> Pump;
};

// The snapshot frmShield keeps: items 1..N the autostart locations, then the
// browser items (kind 1, then kind 2).
class cRegistrySnapshot {
 public:
  explicit cRegistrySnapshot(ISnapshotSource& source) : source_(source) {}

  void BuildAutoStartupSnapshot();
  void AddBrowserSnapshot(bool blnCurrentUser);
  // A change event: the new reportable lines of the key go out, and the
  // key's item takes the current lines. Only when a watch switch is on.
  void HandleRegistryChange(RegistryClass root, const std::wstring& key, bool auto_start,
                            bool ie_settings, const SnapshotOutput& out);
  // The 1-based item index and kind for a changed path ("ROOT\key"); 0 when
  // no item watches it.
  int32_t FindSnapshotForKey(const std::wstring& changed, int32_t& kind);
  std::vector<std::wstring> ReadWatchedValues(int32_t kind, int32_t index);
  // Whether a new browser line is worth reporting.
  bool IsReportableBrowserLine(int32_t kind, const std::wstring& line);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // 1-based.
  const cRegistryChangeItem& Item(int32_t index) const { return items_.at(index - 1); }

 private:
  ISnapshotSource& source_;
  std::vector<cRegistryChangeItem> items_;
  std::vector<ISnapshotSource::Location> locations_;
};

#ifdef _WIN32
// The program's snapshot, over the registry and the browser settings.
cRegistrySnapshot& ShieldSnapshot();
// Fills the controller's snapshot hooks: the snapshot's building and
// comparison (under the real-time options' watch switches) and the hand-over
// of reportable lines and Startup-folder files to show.
using ShowChanges =
    std::function<void(int32_t kind, int32_t index, const std::vector<std::wstring>& lines)>;
void InstallSnapshotHooks(frmShield& shield, ShowChanges show);
#endif

}  // namespace basRegistrySnapshot
