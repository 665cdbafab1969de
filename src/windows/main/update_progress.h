// The main window's rules for the update window's progress messages ("P:45",
// "A:RELOAD_DB", "A:FINISH:3"): what a message asks for, the texts of the
// details group and the tray menu, the tray icon's animation step and the
// result texts. Portable.
#pragma once
#include <cstdint>
#include <string>

namespace frmKorvantaUpdate {

enum class ProgressKind {
  kNone,         // shorter than 3 characters, "I" or an unknown kind or action
  kPercent,      // "P:n"
  kClose,        // "A:CLOSE": the program closes after 1,000 ms
  kReloadGroup,  // "A:RELOAD_DBUPDATE", "…CORE", "…EXTENSION": details only
  kReloadDB,     // "A:RELOAD_DB": the databases are reloaded
  kFinish,       // "A:FINISH…": the result is shown
};

struct ProgressStep {
  ProgressKind kind = ProgressKind::kNone;
  std::wstring percent;  // kPercent: the payload as sent
  bool tray_step = false;  // kPercent: the rounded number is a multiple of 5
  std::wstring details;  // the details group's text (empty: unchanged)
  int32_t finish_code = 0;  // kFinish: the number after "FINISH:" (0 when none)
};

// What one message asks for.
ProgressStep ParseUpdateProgress(const std::wstring& message);

// The result text of a finished update.
std::wstring FinishText(int32_t code);
// The main window's own result after a reload that brought nothing new (as
// 2 is after one that did).
inline constexpr int32_t kReloadUnchanged = 4;

// The tray menu's update item for a progress text ("46%"); an empty text
// gives the item its own caption back.
std::wstring UpdateMenuCaption(const std::wstring& progress);

// The tray icon's next animation step: the icon resource to show; the phase
// (0 or 2) moves on.
int32_t NextTrayUpdateIcon(int32_t& phase, bool scanning, bool protecting);

inline constexpr wchar_t kDetailsTitle[] = L"智能更新";
inline constexpr wchar_t kRunningText[] = L"正在进行更新...";
inline constexpr wchar_t kClosingText[] = L"即将关闭：澄岚工坊－卫犀(Korvanta)";
inline constexpr wchar_t kRestartQuestion[] =
    L"需要重新启动系统来完成更新。\r\n您是否需要马上重新启动计算机？";
// A reload that failed: it is tried again at the next check.
inline constexpr wchar_t kReloadFailedText[] = L"数据库更新失败，稍后将重试";

}  // namespace frmKorvantaUpdate
