/*
 * Appends one dated line per call to a log named after the program's own file, holding nothing
 * open between calls.
 */
#include <cstdio>
#include <string>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "shield_server/monitor_watch.h"
#include "shield_server/server_module.h"

namespace shield {
namespace {

// The platform's short date and long time of the user's locale.
std::wstring GeneralDate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t date[80] = L"", time[80] = L"";
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 80);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 80);
  return std::wstring(date) + L" " + time;
}

}  // namespace

void WriteMonitorLog(const std::wstring& text) {
  // Deliver logs from inside a catch handler: an exception escaping here would leave delivering_
  // set and end all deliveries.
  try {
    std::wstring path = os::ProgramFilePath();
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.rfind(L'\\');
    // A dot in a folder's name is no extension: C:\My.App\Server keeps its path, C:\App\Server.exe
    // gives C:\App\ServerLog.txt.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
      path.resize(dot);
    path += L"Log.txt";
    const std::string line = text::ToAnsi(GeneralDate() + L":" + text + L"\r\n");
    // Binary mode, or the \r\n would be written as \r\r\n.
    FILE* f = _wfopen(path.c_str(), L"ab");
    if (!f) return;
    fwrite(line.data(), 1, line.size(), f);
    fclose(f);
  } catch (...) {
  }
}

}  // namespace shield
