/*
 * Composes the search address, the feedback mail address and the Explorer command line as plain
 * strings, and starts nothing itself.
 */
#include "windows/helpers/shell_commands.h"

#include "startup/entry_services.h"
#include "update/http_base.h"

namespace basHelper {

std::wstring SearchWebAddress(std::wstring_view term) {
  return L"https://" + basDefender::SearchEngineHost() + L"/search?q=" +
         cHTTPBase::URLEncode(term, 2) + L"&?hl=zh-CN&lr=lang_zh-CN";
}

std::wstring FeedbackMailAddress(std::wstring_view subject) {
  return L"mailto:" + basDefender::SupportMailAddress() + L"?subject=" +
         cHTTPBase::URLEncode(subject, 2);
}

std::wstring ExplorerCommandLine(std::wstring_view windows_folder, std::wstring_view path) {
  return std::wstring(windows_folder) + L"explorer.exe /e,/select,\"" + std::wstring(path) + L"\"";
}

}  // namespace basHelper
