// The threat report page's system report over the prefix's Windows, System32
// and drivers folders (with the services, drivers and autostart entries it
// adds), timed as the median of three rounds. Writes the Unix paths of every
// file the report lists with a digest, one a line, to the file named by the
// first argument, so bench/system_report can time md5sum of exactly those
// files plus one listing of the three folders beside it in the same run.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "list_bench_support.h"
#include "windows/report_threat/report_threat_page.h"

namespace {

constexpr int kRounds = 3;

// The path at the end of a file-section line ("n md5 size [c] [r] path") or
// of a service or autostart line ("n:name=path|MD5=md5"); "" for other lines
// and for entries without a digest.
std::wstring ListedPath(const std::wstring& line) {
  const size_t md5 = line.find(L"|MD5=");
  if (md5 != std::wstring::npos) {
    const size_t eq = line.rfind(L'=', md5 - 1);
    if (eq == std::wstring::npos || md5 + 5 >= line.size()) return L"";
    return line.substr(eq + 1, md5 - eq - 1);
  }
  const size_t bracket = line.rfind(L"] ");
  if (bracket == std::wstring::npos || line.empty() || line[0] < L'0' || line[0] > L'9') return L"";
  return line.substr(bracket + 2);
}

// The Unix path Wine maps a Windows path to ("" when it has none).
std::string UnixPath(const std::wstring& path) {
  using Convert = char*(__cdecl*)(const wchar_t*);
  static const auto convert = reinterpret_cast<Convert>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!convert) return "";
  char* unix_path = convert(path.c_str());
  if (!unix_path) return "";
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: system_report_bench_win LIST-FILE\n");
    return 2;
  }
  SetBaseFolder(list_bench::TempBaseFolder(L"KorvantaReportBench"));
  os::MakeFolders(DataFolder());
  basHelper2::InitSystemPaths();

  std::vector<double> rounds;
  std::wstring body;
  for (int round = 0; round < kRounds; ++round) {
    frmReportThreat page;
    if (!page.hwnd()) return 1;
    const size_t before = page.Body()->Text().size();
    const auto start = list_bench::Clock::now();
    page.BuildSystemReport();
    rounds.push_back(list_bench::Seconds(start, list_bench::Clock::now()));
    body = page.Body()->Text().substr(before);
    page.Unload();
  }

  std::set<std::string> files;
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find_first_of(L"\r\n", at);
    if (end == std::wstring::npos) end = body.size();
    const std::wstring path = ListedPath(body.substr(at, end - at));
    if (!path.empty()) {
      const std::string unix_path = UnixPath(path);
      if (!unix_path.empty()) files.insert(unix_path);
    }
    at = end + 1;
  }
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 1;
  for (const std::string& f : files) std::fprintf(out, "%s\n", f.c_str());
  std::fclose(out);
  const SystemPathGlobals& sys = SystemPaths();
  std::printf("folders: %s %s %s\n", UnixPath(sys.WindowsFolder).c_str(),
              UnixPath(sys.SystemFolder).c_str(), UnixPath(sys.SystemFolder + L"drivers\\").c_str());
  std::printf("system report (%zu files with a digest): %.3f s\n", files.size(),
              list_bench::Median(rounds));
  return files.empty() ? 1 : 0;
}
