// Helpers shared by every test program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Paths in the program's own form: Windows paths under Wine; on Linux the
// POSIX path written with backslashes (the foundation layer maps them back).
std::wstring FromHostPath(const std::string& posix_path);

#ifdef _WIN32
// Starts a program of the host (a Linux program, by its POSIX path) under Wine
// with the command line and returns at once; false when it did not start.
// Wine gives such a start no handles: what it leaves in the process
// information is whatever its stack held, at times the number of one of the
// caller's own handles, so nothing of it is closed (or waited on).
// quiet: standard input and output are NUL.
bool StartHostProgram(const std::string& posix_path, std::wstring command, bool quiet = false);
#endif

// A host path in /tmp for this test program's exchanges with host programs:
// "/tmp/korvanta_<what>_<run>_<process id>", where <run> stands for the build
// and the Wine prefix. Test programs of two prefixes (the 96 and 120 DPI
// ones run side by side) or of two builds may have one process id each.
std::string HostScratchName(const std::string& what);
// Folder of generated fixtures of one test directory (build/<kind>/fixtures/<dir>\).
std::wstring FixtureDir(const std::string& dir);
// Folder of the source tree's files (e.g. "data\\db\\").
std::wstring SourcePath(const std::string& relative);
// A new empty folder for one test, ending with a backslash; removed by the caller's
// TempFolder destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

std::vector<uint8_t> ReadAll(const std::wstring& path);
void WriteAll(const std::wstring& path, const std::vector<uint8_t>& bytes);
void WriteAll(const std::wstring& path, const std::string& bytes);
// The tab-separated fields of every non-empty line (fixture manifests).
std::vector<std::vector<std::string>> TabSeparatedRows(const std::vector<uint8_t>& bytes);

}  // namespace testing_support
