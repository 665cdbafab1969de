/*
 * Builds and recognises the blocked page's address, decides what a navigation gets and works out
 * how long a reload must wait, as plain functions of their arguments with no shared state.
 */
#include "protection/browser_monitor.h"

#include "foundation/text_codec.h"

namespace basBrowserMonitor {

namespace {

constexpr wchar_t kBlockedPageName[] = L".exe/WebBlock.htm";

// Rounds down for negative times too: -1 gives -1, where plain division would give 0.
int64_t WholeSeconds(int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

}  // namespace

std::wstring BlockedPageAddress(const std::wstring& programFolder,
                                const std::wstring& programFile) {
  std::wstring folder = programFolder;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  std::wstring name = programFile;
  const size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return L"res://" + folder + L"\\" + name + kBlockedPageName;
}

bool IsBlockedPageAddress(const std::wstring& url, const std::wstring& blockedPage) {
  if (text::EqualsNoCase(url, blockedPage)) return true;
  // The same page written with a third slash after the scheme.
  const std::wstring scheme = L"res://";
  if (blockedPage.compare(0, scheme.size(), scheme) != 0) return false;
  return text::EqualsNoCase(url, L"res:///" + blockedPage.substr(scheme.size()));
}

NavigationVerdict JudgeNavigation(bool harmful, bool blockedPage, bool mainFrame) {
  if (!harmful || blockedPage) return NavigationVerdict::kPass;
  return mainFrame ? NavigationVerdict::kBlock : NavigationVerdict::kLogOnly;
}

std::wstring HarmSiteBalloonText(const std::wstring& url) {
  return L"发现以下不良网站并屏蔽：\r\n" + url;
}

int64_t QuietReloadDelayMs(int64_t lastLoadMs, int64_t nowMs) {
  // The end falls on a whole second, more than one and at most two seconds after the load: a load
  // at 1,900 ends at 3,000, so a call at 2,500 returns 500 and one at 3,000 returns 0.
  const int64_t quietEnd = (WholeSeconds(lastLoadMs) + 2) * 1000;
  return nowMs >= quietEnd ? 0 : quietEnd - nowMs;
}

}  // namespace basBrowserMonitor
