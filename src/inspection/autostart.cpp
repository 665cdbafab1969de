/*
 * Builds the registry key paths, gathers them into one table of locations, and cuts, filters and
 * edits the texts stored there. The key methods feed AutoStartupBases, which fills its table once;
 * FindAutoStartupBase searches that table, so a type without a row yields no registry location.
 * The comma-list methods cut with SplitAtComma and judge each item through TrimBlanks, so blanks
 * around an item don't matter while the item itself is handed on as written. Apart from the table
 * no state is kept.
 */
#include "inspection/autostart.h"

#include "foundation/registry_common.h"
#include "foundation/text_codec.h"

namespace {

// Empty items are kept, so n commas give n + 1 items: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty item. RemoveCommaItem relies on this to put a list back together unchanged.
std::vector<std::wstring> SplitAtComma(std::wstring_view text) {
  std::vector<std::wstring> items;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(L',', start);
    if (comma == std::wstring_view::npos) {
      items.emplace_back(text.substr(start));
      return items;
    }
    items.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

// The path names no root: the table pairs it with both the current user and the local machine. The
// name is appended directly, so CurrentVersion() has to end with a backslash.
std::wstring cSystemAutoStartup::SystemAutoStartupKey() {
  return cRegistryCommon::CurrentVersion() + L"Run\\";
}
std::wstring cSystemAutoStartup::SystemAutoStartupOnceKey() {
  return cRegistryCommon::CurrentVersion() + L"RunOnce\\";
}
std::wstring cSystemAutoStartup::SystemAutoStartupOnceSetupKey() {
  return cRegistryCommon::CurrentVersion() + L"RunOnce\\Setup\\";
}
std::wstring cSystemAutoStartup::SystemAutoStartupServiceKey() {
  return cRegistryCommon::CurrentVersion() + L"RunServices\\";
}
std::wstring cSystemAutoStartup::SystemAutoStartupServiceOnceKey() {
  return cRegistryCommon::CurrentVersion() + L"RunServicesOnce\\";
}
std::wstring cSystemAutoStartup::SystemAutoStartupShellServiceObjectDelayLoadKey() {
  return cRegistryCommon::CurrentVersion() + L"ShellServiceObjectDelayLoad\\";
}
std::wstring cSystemAutoStartup::SystemAutoStartupServicePoliciesRunKey() {
  return cRegistryCommon::CurrentVersion() + L"Policies\\Explorer\\Run\\";
}
// Relative to HKEY_USERS, unlike the paths above; the table pairs it with kHkeyUsers.
std::wstring cSystemAutoStartup::DefaultAutoStartupKey() {
  return L".DEFAULT\\" + SystemAutoStartupKey();
}
std::wstring cSystemAutoStartup::DefaultAutoStartupOnceKey() {
  return L".DEFAULT\\" + SystemAutoStartupOnceKey();
}

std::wstring cSystemAutoStartup::GetAutoStartupName(int32_t type) {
  // Indexed by the type code, so the empty texts hold the places of 20 to 23 and 25; taking one
  // out would shift every later name.
  static constexpr const wchar_t* kNames[] = {
      L"注册表(当前用户)",
      L"注册表(当前一次性)",
      L"注册表(当前策略)",
      L"注册表(系统)",
      L"注册表(系统一次性)",
      L"注册表(系统一次性安装)",
      L"注册表(系统服务)",
      L"注册表(系统服务一次性)",
      L"注册表(系统策略)",
      L"注册表(缺省)",
      L"注册表(缺省一次性)",
      L"注册表(程序初始化Dll)",
      L"注册表(外壳)",
      L"注册表(程序初始化)",
      L"注册表(界面宿主)",
      L"注册表(加载)",
      L"注册表(运行)",
      L"注册表(初始化)",
      L"启动菜单(当前用户)",
      L"启动菜单(所有用户)",
      L"",
      L"",
      L"",
      L"",
      L"Windows登录通知",
      L"",
      L"LSA安全提供者",
      L"LSA认证包",
      L"LSA通知包",
      L"LSA安全包",
      L"外壳对象延迟加载",
      L"协议过滤",
      L"协议处理",
      L"IE组件",
      L"动态安装已安装组件",
      L"共享日程任务",
      L"已认可外壳扩展",
      L"文件夹列处理",
  };
  if (type < 0 || type >= static_cast<int32_t>(std::size(kNames))) return L"";
  return kNames[type];
}

// Built on the first call and unchanged afterwards, so pointers to its rows stay valid. The row
// order is the order in which LoadAutoStartups lists entries.
const std::vector<cSystemAutoStartupBase>& cSystemAutoStartup::AutoStartupBases() {
  static const std::vector<cSystemAutoStartupBase> bases = [] {
    std::vector<cSystemAutoStartupBase> b;
    auto add = [&](RegistryClass root, std::wstring section, std::wstring key, int32_t type,
                   bool extended) {
      // The braces follow the member order of cSystemAutoStartupBase, where the section comes
      // last, while add takes it before the key.
      b.push_back({root, std::move(key), type, extended, std::move(section)});
    };
    add(kHkeyCurrentUser, L"", SystemAutoStartupKey(), 0, false);
    add(kHkeyCurrentUser, L"", SystemAutoStartupOnceKey(), 1, false);
    add(kHkeyCurrentUser, L"", SystemAutoStartupServicePoliciesRunKey(), 2, false);
    add(kHkeyLocalMachine, L"", SystemAutoStartupKey(), 3, false);
    add(kHkeyLocalMachine, L"", SystemAutoStartupOnceKey(), 4, false);
    add(kHkeyLocalMachine, L"", SystemAutoStartupOnceSetupKey(), 5, false);
    add(kHkeyLocalMachine, L"", SystemAutoStartupServiceKey(), 6, false);
    add(kHkeyLocalMachine, L"", SystemAutoStartupServiceOnceKey(), 7, false);
    add(kHkeyLocalMachine, L"", SystemAutoStartupServicePoliciesRunKey(), 8, false);
    add(kHkeyUsers, L"", DefaultAutoStartupKey(), 9, false);
    add(kHkeyUsers, L"", DefaultAutoStartupOnceKey(), 10, false);
    const std::wstring windows = cRegistryCommon::WindowsNTWindows();
    const std::wstring logon = cRegistryCommon::WindowsNTLogon();
    add(kHkeyCurrentUser, windows, SystemAutoStartupNTLoadKey(), 15, true);
    add(kHkeyCurrentUser, windows, SystemAutoStartupNTRunKey(), 16, true);
    add(kHkeyCurrentUser, logon, SystemAutoStartupNTUserInitKey(), 17, true);
    add(kHkeyLocalMachine, logon, SystemAutoStartupNTShellKey(), 12, true);
    add(kHkeyLocalMachine, logon, SystemAutoStartupNTAppSetupKey(), 13, true);
    add(kHkeyLocalMachine, logon, SystemAutoStartupNTUIHostKey(), 14, true);
    add(kHkeyLocalMachine, windows, SystemAutoStartupWindowsAppInitDllsKey(), 11, true);
    return b;
  }();
  return bases;
}

// Compares the decimal text exactly, so "5" finds a row and "05" does not. The Startup folders, 18
// and 19, have no row and give nullptr.
const cSystemAutoStartupBase* cSystemAutoStartup::FindAutoStartupBase(std::wstring_view key) {
  for (const cSystemAutoStartupBase& base : AutoStartupBases())
    if (std::to_wstring(base.AutoStartupType) == key) return &base;
  return nullptr;
}

// Null elements are passed over, since LoadAutoStartups puts one in a list that would otherwise be
// empty.
std::shared_ptr<cSystemAutoStartupInfo> cSystemAutoStartup::FindAutoStartup(
    const AutoStartupList& list, int32_t type) {
  for (const auto& entry : list)
    if (entry && entry->udeAutoStartupType == type) return entry;
  return nullptr;
}

// Only the space character counts as a blank; tabs stay.
std::wstring cSystemAutoStartup::TrimBlanks(std::wstring_view s) {
  while (!s.empty() && s.front() == L' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == L' ') s.remove_suffix(1);
  return std::wstring(s);
}

std::vector<std::wstring> cSystemAutoStartup::CommaItems(std::wstring_view text) {
  std::vector<std::wstring> items;
  if (text.empty()) return items;
  // Trimming serves only the test: "a, ,b, c" gives "a", "b" and " c", the last with its leading
  // blank.
  for (std::wstring& item : SplitAtComma(text))
    if (!TrimBlanks(item).empty()) items.push_back(std::move(item));
  return items;
}

std::wstring cSystemAutoStartup::RemoveCommaItem(std::wstring_view list, std::wstring_view item) {
  const std::wstring wanted = TrimBlanks(item);
  if (wanted.empty()) return std::wstring(list);
  std::wstring out;
  bool first = true;
  for (const std::wstring& part : SplitAtComma(list)) {
    if (text::EqualsNoCase(TrimBlanks(part), wanted)) continue;
    // A flag and not out.empty() decides on the comma, because a kept first item may itself be
    // empty. "a, b,,c" less "B" gives "a,,c", and ",a,b" less "b" gives ",a".
    if (!first) out += L',';
    out += part;
    first = false;
  }
  return out;
}

std::wstring cSystemAutoStartup::ShortcutArguments(std::wstring_view command_line) {
  size_t slash = command_line.find(L'/');
  if (slash != std::wstring_view::npos) return std::wstring(command_line.substr(slash));
  size_t exe = command_line.find(L".exe ");
  // Skips the four characters of ".exe" but keeps the blank: "a.exe -q" gives " -q".
  if (exe != std::wstring_view::npos) return std::wstring(command_line.substr(exe + 4));
  return L"";
}

std::wstring cSystemAutoStartup::ReplaceNoCase(std::wstring_view s, std::wstring_view what,
                                               std::wstring_view with) {
  if (what.empty()) return std::wstring(s);
  std::wstring out;
  size_t at = 0;
  for (;;) {
    // The hit counts from at, not from the start of s. With "a.exe,b.exe" and "B.EXE" the hit is
    // 6, so "a.exe," is copied first and the replacement follows.
    size_t hit = text::FindNoCase(s.substr(at), what);
    if (hit == std::wstring_view::npos) break;
    out.append(s.substr(at, hit));
    out.append(with);
    // Moves past the matched text in s, so the replacement is never searched again and may contain
    // what without causing an endless loop.
    at += hit + what.size();
  }
  out.append(s.substr(at));
  return out;
}
