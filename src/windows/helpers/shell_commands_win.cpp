/*
 * Carries out shell requests and looks up the default mail client. The requests go through
 * Perform, which gives them to the seam when one is set; otherwise it starts a process for the
 * kind "run" and calls ShellExecuteW for any other. The functions around it only choose the verb,
 * file and parameters. The mail client lookup reads the registry and does not pass through
 * Perform.
 */
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <variant>

#include "foundation/program_folders.h"
#include "foundation/reg_text.h"
#include "foundation/registry.h"
#include "foundation/text_helpers.h"
#include "startup/entry_services.h"
#include "windows/helpers/shell_commands.h"

namespace basHelper {

namespace {

intptr_t Perform(const ShellRequest& request) {
  if (auto& seam = ShellSeam()) return seam(request);
  if (request.kind == L"run") {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets a copy of its own that can be
    // changed.
    std::wstring line = request.file;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
      return 0;
    // Closing the handles does not end the process; it only lets go of this program's hold on it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // A started process answers with its id and a failed start with 0, so the "above 32" rule of
    // ShellExecuteW does not apply to a run.
    return static_cast<intptr_t>(pi.dwProcessId);
  }
  HINSTANCE answer = ShellExecuteW(
      request.owner, request.verb.c_str(), request.file.c_str(),
      request.parameters.empty() ? nullptr : request.parameters.c_str(), nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<intptr_t>(answer);
}

}  // namespace

std::function<intptr_t(const ShellRequest&)>& ShellSeam() {
  // Made on the first call and shared from then on; a recorder set through the reference stays
  // until it is replaced.
  static std::function<intptr_t(const ShellRequest&)> seam;
  return seam;
}

intptr_t ShellExecuteFile(HWND owner, const std::wstring& file, const std::wstring& verb,
                          const std::wstring& parameters) {
  return Perform({L"execute", owner, verb, file, parameters});
}

intptr_t OpenHomePage() {
  return ShellExecuteFile(GetDesktopWindow(), basDefender::HomePageAddress(), L"Open", L"");
}

void SearchWeb(std::wstring_view term) {
  ShellExecuteFile(nullptr, SearchWebAddress(term), L"open", L"");
}

void SendFeedbackMail() {
  ShellExecuteFile(nullptr, FeedbackMailAddress(basDefender::AboutCaption()), L"open", L"");
}

void ShowInExplorer(std::wstring_view path) {
  Perform({L"run", nullptr, L"", ExplorerCommandLine(SystemPaths().WindowsFolder, path), L""});
}

std::wstring GetDefaultMailClientPath() {
  cRegistry& registry = Registry();
  // The default belongs to the shared registry object, so it is kept here and put back right after
  // the one read that uses an empty string instead.
  const RegValue previous_default = registry.Default();
  registry.SetClassKey(kHkeyLocalMachine);
  registry.SetSectionKey(L"SOFTWARE\\Classes\\mailto\\shell\\open\\command");
  registry.SetValueKey(L"");
  registry.SetDefault(std::wstring());
  const RegValue value = registry.Value();
  registry.SetDefault(previous_default);
  // A value that is not text gives null here and counts as no mail client.
  const std::wstring* command = std::get_if<std::wstring>(&value);
  if (!command || command->empty()) return L"";
  return basHelper2::CommandLineToFilePath(*command, true);
}

}  // namespace basHelper
