/*
 * Makes and recognises the names of safe-start copies, and reads or stores the switch that asks
 * for one through the shared settings accessor.
 */
#include "startup/safe_start.h"

#include "foundation/ini.h"
#include "foundation/text_codec.h"
#include "startup/settings_files.h"

namespace basDefender {

std::wstring SafeStartCopyName(uint32_t number) {
  wchar_t digits[16];
  swprintf(digits, 16, L"%X", static_cast<unsigned>(number));
  return L"K" + std::wstring(digits) + L".exe";
}

bool IsSafeStartCopyName(std::wstring_view name) {
  // K0.exe has 6 characters; 999999 is F423F, so KF423F.exe has 10.
  if (name.size() < 6 || name.size() > 10) return false;
  if (name[0] != L'K' && name[0] != L'k') return false;
  if (!text::EqualsNoCase(name.substr(name.size() - 4), L".exe")) return false;
  for (wchar_t c : name.substr(1, name.size() - 5))
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f')))
      return false;
  return true;
}

std::wstring& SafeStartFileName() {
  static std::wstring name;
  return name;
}

void SafeStartupFlag(bool& flag, bool write) {
  cINI& ini = SettingsINI();
  ini.SetKey(L"SafeStartup");
  if (write) {
    ini.SetValue(SwitchValue(flag));
    return;
  }
  ini.SetDefault(L"1");
  flag = SwitchText(ini.Value());
  // The accessor is shared: a default left at 1 would answer later reads of other absent keys.
  ini.SetDefault(L"");
}

}  // namespace basDefender
