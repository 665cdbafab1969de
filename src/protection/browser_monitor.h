// The rules of the browser watcher that need no browser: the blocked-site
// page's address, what a navigation to a harmful site gets, the balloon's
// text, and the quiet time after the window list was loaded.
#pragma once
#include <cstdint>
#include <string>

namespace basBrowserMonitor {

// "res://" + the program folder (one trailing backslash) + the program file's
// name without its extension + ".exe/WebBlock.htm": the page that the
// program carries as its HTML resource "WEBBLOCK.HTM".
std::wstring BlockedPageAddress(const std::wstring& programFolder, const std::wstring& programFile);

// True when the address is the blocked-site page (any case; "res:///" too).
bool IsBlockedPageAddress(const std::wstring& url, const std::wstring& blockedPage);

enum class NavigationVerdict {
  kPass,     // nothing is done
  kBlock,    // cancelled and sent to the blocked-site page
  kLogOnly,  // only the diagnostic entry
};

// What a browser's navigation gets: a harmful host in the main frame is
// blocked whatever path follows it; a frame's navigation is only logged;
// the blocked-site page itself always passes.
NavigationVerdict JudgeNavigation(bool harmful, bool blockedPage, bool mainFrame);

// "发现以下不良网站并屏蔽：", a line break and the address as the browser reported it.
std::wstring HarmSiteBalloonText(const std::wstring& url);

// The shell's window list is not loaded again while the whole-second
// difference between the last load and now is 1 or less (times in
// milliseconds of one clock, truncated to seconds). 0 when that time is
// over, else the milliseconds until it is.
int64_t QuietReloadDelayMs(int64_t lastLoadMs, int64_t nowMs);

}  // namespace basBrowserMonitor
