/*
 * Builds registry paths as text and tests whether a text is a class identifier in braces. A path
 * function calls the one for its parent level and appends its own piece, so nothing is stored and
 * a call returns a fresh string. Two stems carry the tree, Microsoft and CurrentControlSet, while
 * clsid stands alone. Nothing here opens the registry, so a path may name a key that does not
 * exist.
 */
#include "foundation/registry_common.h"

// Each path extends its parent's path, so a change of stem reaches every child.
std::wstring cRegistryCommon::Microsoft() { return L"SOFTWARE\\Microsoft\\"; }
std::wstring cRegistryCommon::Windows() { return Microsoft() + L"Windows\\"; }
std::wstring cRegistryCommon::CurrentVersion() { return Windows() + L"CurrentVersion\\"; }
std::wstring cRegistryCommon::Explorer() { return CurrentVersion() + L"Explorer\\"; }
std::wstring cRegistryCommon::ShellExtensions() { return CurrentVersion() + L"Shell Extensions\\"; }
std::wstring cRegistryCommon::SoftwareUninstallKey() { return CurrentVersion() + L"Uninstall\\"; }
// With no backslash at the end, a name cannot simply be appended to this path. regwin::JoinKey
// accepts either form, because it trims trailing backslashes before it adds one.
std::wstring cRegistryCommon::PoliciesExplorer() {
  return CurrentVersion() + L"Policies\\Explorer";
}
std::wstring cRegistryCommon::ControlPanel() { return Explorer() + L"ControlPanel\\"; }
std::wstring cRegistryCommon::ShellExecuteHooks() { return Explorer() + L"ShellExecuteHooks\\"; }
std::wstring cRegistryCommon::ShellFolders() { return Explorer() + L"Shell Folders\\"; }
std::wstring cRegistryCommon::ControlPanelNameSpace() { return ControlPanel() + L"NameSpace\\"; }
std::wstring cRegistryCommon::ShellExtensionsApproved() {
  return ShellExtensions() + L"Approved\\";
}

// Windows NT lies beside Windows under Microsoft, so this path must not be built on
// CurrentVersion().
std::wstring cRegistryCommon::WindowsNTCurrentVersion() {
  return Microsoft() + L"Windows NT\\CurrentVersion\\";
}
std::wstring cRegistryCommon::WindowsNTWindows() {
  return WindowsNTCurrentVersion() + L"Windows\\";
}
std::wstring cRegistryCommon::WindowsNTLogon() { return WindowsNTCurrentVersion() + L"Winlogon\\"; }
std::wstring cRegistryCommon::ImageFileExecutionOptions() {
  return WindowsNTCurrentVersion() + L"Image File Execution Options\\";
}
std::wstring cRegistryCommon::WinlogonNotify() { return WindowsNTLogon() + L"Notify\\"; }

std::wstring cRegistryCommon::InternetExplorer() { return Microsoft() + L"Internet Explorer\\"; }
std::wstring cRegistryCommon::ActiveXCompatibility() {
  return InternetExplorer() + L"ActiveX Compatibility\\";
}

std::wstring cRegistryCommon::CurrentControlSet() { return L"SYSTEM\\CurrentControlSet\\"; }
std::wstring cRegistryCommon::CurrentControlSetControl() {
  return CurrentControlSet() + L"Control\\";
}
std::wstring cRegistryCommon::CurrentControlSetSessionManager() {
  return CurrentControlSetControl() + L"Session Manager\\";
}
std::wstring cRegistryCommon::CurrentControlSetPrintMonitors() {
  return CurrentControlSetControl() + L"Print\\Monitors\\";
}
std::wstring cRegistryCommon::CurrentControlSetSecurityProviders() {
  return CurrentControlSetControl() + L"SecurityProviders\\";
}
std::wstring cRegistryCommon::CurrentControlSetLSA() {
  return CurrentControlSetControl() + L"Lsa\\";
}
std::wstring cRegistryCommon::CurrentControlSetKnownDLLs() {
  return CurrentControlSetSessionManager() + L"KnownDLLs\\";
}

// Relative to HKEY_CLASSES_ROOT, which is the root the class look-ups pair it with.
std::wstring cRegistryCommon::clsid() { return L"CLSID\\"; }

// The length of 38 is 32 digits, 4 hyphens and 2 braces. It is tested first, so front() and back()
// are never called on an empty text. A text that passes holds no backslash, so it stays one key
// name when joined to a path.
bool cRegistryCommon::IsBracedGuid(std::wstring_view s) {
  // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
  if (s.size() != 38 || s.front() != L'{' || s.back() != L'}') return false;
  // Indexes 1 to 36 lie between the braces. Eight digits fill 1 to 8, which puts the hyphens at 9,
  // 14, 19 and 24 and leaves 25 to 36 for the last twelve digits.
  for (size_t i = 1; i < 37; ++i) {
    wchar_t c = s[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != L'-') return false;
    } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') ||
                 (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}
