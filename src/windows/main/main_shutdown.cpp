/*
 * Decides whether a close of the main window goes ahead and builds the paths, texts and history
 * entry its shut-down needs. The functions work only on their arguments and fixed texts; showing
 * boxes and touching files is left to the caller. QueryUnload fills one CloseFacts, gets a
 * confirmation from it or from the user's answer, and hands both to DecideClose.
 */
#include "windows/main/main_shutdown.h"

#include "foundation/program_title.h"
#include "update/update_info.h"

namespace MainShutdown {

namespace {
const std::wstring kTitle = kProgramTitle;

// An empty folder stays empty, so a name appended to it is relative to the current folder.
std::wstring WithBackslash(std::wstring_view folder) {
  std::wstring out(folder);
  if (!out.empty() && out.back() != L'\\' && out.back() != L'/') out += L'\\';
  return out;
}
}  // namespace

bool AsksExitQuestion(const CloseFacts& facts) {
  return facts.exit_requested && !facts.update_pending;
}

// With an exit requested, exactly one of this and AsksExitQuestion is true; without one both are
// false and the close counts as unconfirmed.
bool ConfirmedWithoutQuestion(const CloseFacts& facts) {
  return facts.exit_requested && facts.update_pending;
}

bool ConfirmedByAnswer(int32_t answer) { return answer == 6 || answer == 0; }

CloseDecision DecideClose(const CloseFacts& facts, bool confirmed) {
  CloseDecision d;
  const bool user_or_program =
      facts.unload_mode == kModeCloseBox || facts.unload_mode == kModeProgram;
  // Modes 2 and 3 are never refused, so a Windows log-off is not held up. A plain close box click
  // (mode 0, nothing else set) gives refused and to_tray; an exit answered No gives refused alone.
  d.refused = user_or_program && !confirmed && !facts.update_pending && !facts.uninstall;
  d.to_tray = d.refused && !facts.exit_requested;
  return d;
}

std::wstring ExitQuestionTitle() { return L"确认退出" + kTitle; }

// "C:" and "C:temp" fail, since they depend on the drive's current folder.
bool IsAbsoluteFolder(std::wstring_view path) {
  auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
      path[1] == L':' && slash(path[2]))
    return true;
  return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

std::vector<std::wstring> ReportFilePatterns(std::wstring_view submit_path, bool folder_exists) {
  if (!folder_exists || !IsAbsoluteFolder(submit_path)) return {};
  const std::wstring folder = WithBackslash(submit_path);
  return {folder + L"*.krf", folder + L"~KorvantaRpt.eml"};
}

std::wstring UpdateBatchPath(std::wstring_view program_folder) {
  return WithBackslash(program_folder) + update_info::kBatchName;
}

// The quotes keep a folder with spaces as one argument.
std::wstring QuotedUpdateBatch(std::wstring_view program_folder) {
  return L"\"" + UpdateBatchPath(program_folder) + L"\"";
}

std::wstring MissingBatchText(std::wstring_view program_folder) {
  return L"智能更新遇到错误，无法正确更新！\r\n文件丢失：" + UpdateBatchPath(program_folder);
}

std::wstring UncheckedBatchText(std::wstring_view program_folder) {
  return L"智能更新遇到错误，无法正确更新！\r\n更新文件未通过校验，没有运行：" +
         UpdateBatchPath(program_folder);
}

HistoryEntryRecord ExitHistoryEntry(int32_t scan_runs, const std::wstring& end_time,
                                    const std::wstring& user) {
  HistoryEntryRecord entry;
  entry.Title = L"卫犀(Korvanta)关闭";
  entry.EndTime = end_time;
  // Holds the number of scan runs, not of files.
  entry.ScannedFiles = scan_runs;
  entry.Kind = 2;
  entry.Action = 1;
  entry.UserName = user;
  return entry;
}

std::wstring UninstallTitle() { return L"卸载" + kTitle; }

std::wstring UninstallText() {
  return L"您真的要卸载" + kTitle + L"吗？\r\n\r\n选择“确定”将会把" + kTitle + L"从您的计算机彻底移除！";
}

}  // namespace MainShutdown
