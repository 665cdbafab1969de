// The commands that hand an address, a mail or a file to the shell
// (basHelper): the maker's home page, a web search, the feedback mail, the
// Explorer on a file, the shell's execute, and the default mail client's
// program. The addresses and command lines are composed portably; Win32 runs
// them, or hands them to a recording seam in tests (nothing is started then).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace basHelper {

// "https://" + search host + "/search?q=" + the term as UTF-8 "%XX" +
// "&?hl=zh-CN&lr=lang_zh-CN".
std::wstring SearchWebAddress(std::wstring_view term);
// "mailto:" + the support address + "?subject=" + the subject as UTF-8 "%XX".
std::wstring FeedbackMailAddress(std::wstring_view subject);
// The Windows folder (with its "\") + "explorer.exe /e,/select," + the path
// in quotes, so a comma in a name stays part of it.
std::wstring ExplorerCommandLine(std::wstring_view windows_folder, std::wstring_view path);

#ifdef _WIN32
// One request to the shell: an execute (owner, verb, file, parameters) or a
// command line run in a normal window (kind "run", the line in file).
struct ShellRequest {
  std::wstring kind;  // "execute" or "run"
  HWND owner = nullptr;
  std::wstring verb, file, parameters;
};
// Tests put a recorder here; its answer stands for the shell's.
std::function<intptr_t(const ShellRequest&)>& ShellSeam();

// The shell's execute, no working folder, shown normally; its answer (above
// 32 on success).
intptr_t ShellExecuteFile(HWND owner, const std::wstring& file, const std::wstring& verb,
                          const std::wstring& parameters);
intptr_t OpenHomePage();
void SearchWeb(std::wstring_view term);
void SendFeedbackMail();
void ShowInExplorer(std::wstring_view path);
// The program of the default mail client ("" when none is registered).
std::wstring GetDefaultMailClientPath();
#endif

}  // namespace basHelper
