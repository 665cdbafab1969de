/*
 * Decides start-up questions from values handed in; the Win32 side gathers those values and acts
 * on the answers.
 */
#include "startup/app_init.h"

#include "startup/settings_files.h"

namespace basHelper {

std::wstring ManifestFileName(std::wstring_view programFileName) {
  // Only the last dot counts: "a.b.exe" gives "a.b.exe.Manifest".
  const size_t dot = programFileName.rfind(L'.');
  const std::wstring_view stem =
      dot == std::wstring_view::npos ? programFileName : programFileName.substr(0, dot);
  return std::wstring(stem) + L".exe.Manifest";
}

bool ManifestNeedsRewrite(std::optional<uint64_t> size, uint8_t firstByte) {
  // The size is judged first, so firstByte may be 0 when nothing could be read.
  if (!size || *size < 1 || *size > 20000) return true;
  return firstByte != '<';
}

SafeExitStep SafeExitAtStart(std::wstring_view stored, bool safeMode) {
  // Safe mode neither asks again nor touches the stored mark.
  if (safeMode) return SafeExitStep::kNothing;
  return basDefender::SwitchText(stored) ? SafeExitStep::kWriteRunning : SafeExitStep::kAsk;
}

std::wstring SafeModeQuestion(std::wstring_view title) {
  return std::wstring(title) +
         L"检测到您上次运行没有正确关闭。是否采用安全模式启动？\r\n\r\n"
         L"安全模式将在会自动禁用一些可能导致软件自动关闭的功能。";
}

bool ThemeStepApplies(uint32_t majorVersion) { return majorVersion < 6; }

}  // namespace basHelper
