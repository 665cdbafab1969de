/*
 * Gives tests their paths, scratch folders and whole-file reads and writes, under Wine and on
 * Linux alike. Paths are kept with backslashes on both; HostFs turns them round just before
 * std::filesystem sees them on Linux. The fixture and source folders come from environment
 * variables, and a missing variable or an unreadable file throws, so that a test stops at the
 * cause.
 */
#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace testing_support {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

// An unset variable reads as empty, because a std::string must not be built from null.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

unsigned long CurrentProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

fs::path HostFs(const std::wstring& p) {
  std::wstring q = p;
  if (!kWindows)
    for (auto& c : q)
      if (c == L'\\') c = L'/';
  return fs::path(q);
}

}  // namespace

#ifdef _WIN32
bool StartHostProgram(const std::string& posix_path, std::wstring command, bool quiet) {
  const std::wstring program = FromHostPath(posix_path);
  // The NUL handle must be inheritable, or the started program could not use it as its standard
  // handles.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE null = quiet ? CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                    nullptr)
                      : INVALID_HANDLE_VALUE;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  if (null != INVALID_HANDLE_VALUE) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
  }
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence the writable copy taken by value.
  // Handles are inherited only when NUL was opened; if that failed, the start goes ahead without
  // the redirection.
  const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr,
                                      null != INVALID_HANDLE_VALUE, 0, nullptr, nullptr, &si, &pi);
  // Saved because CloseHandle may change it: after a false answer the caller can still read
  // CreateProcessW's own error.
  const DWORD error = GetLastError();
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  SetLastError(error);
  return started != FALSE;
}
#endif

std::string HostScratchName(const std::string& what) {
  // The bar keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise join to the same
  // text. The name is the same at each call with one `what`, so two exchanges in one process need
  // different ones.
  const std::string run = Env("KORVANTA_BUILD") + "|" + Env("WINEPREFIX");
  return "/tmp/korvanta_" + what + "_" + std::to_string(std::hash<std::string>{}(run)) + "_" +
         std::to_string(CurrentProcessId());
}

std::wstring FromHostPath(const std::string& posix_path) {
  std::wstring w = text::FromUtf8(posix_path);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  // "/tmp/a" becomes "Z:\tmp\a"; a relative path gets no drive.
  if (kWindows && !w.empty() && w[0] == L'\\') w = L"Z:" + w;  // Wine maps / to Z:
  return w;
}

std::wstring FixtureDir(const std::string& dir) {
  std::string root = Env("KORVANTA_FIXTURES");
  if (root.empty()) throw std::runtime_error("KORVANTA_FIXTURES is not set");
  // The closing slash lets callers append a file name directly.
  return FromHostPath(root + "/" + dir + "/");
}

std::wstring SourcePath(const std::string& relative) {
  std::string root = Env("KORVANTA_SOURCE");
  if (root.empty()) throw std::runtime_error("KORVANTA_SOURCE is not set");
  return FromHostPath(root + "/" + relative);
}

TempFolder::TempFolder() {
  // Test programs run side by side in one Wine prefix and mingw's
  // random_device may repeat itself from process to process: the name carries
  // the process id, and the folder must be new (create_directory reports an
  // existing one), so two programs never share and delete each other's.
  static std::atomic<int> counter{0};
  static const unsigned long pid = CurrentProcessId();
  std::random_device rd;
  std::wstring base = os::TempFolder();
  for (auto& c : base)
    if (c == L'/') c = L'\\';
  fs::create_directories(HostFs(base));
  for (int attempt = 0;; ++attempt) {
    path_ = base + L"korvanta-test-" + std::to_wstring(pid) + L"-" + std::to_wstring(rd() % 1000000) +
            L"-" + std::to_wstring(counter++) + L"\\";
    // An existing folder answers false and the next round tries a new number and count; other
    // errors throw by themselves. The 101st failure gives up.
    if (fs::create_directory(HostFs(path_))) return;
    if (attempt == 100) throw std::runtime_error("cannot make a new test folder");
  }
}

TempFolder::~TempFolder() {
  // The error code form keeps the destructor from throwing; what cannot be removed, such as a file
  // still open on Windows, stays behind silently.
  std::error_code ec;
  fs::remove_all(HostFs(path_), ec);
}

std::vector<uint8_t> ReadAll(const std::wstring& path) {
  auto r = os::ReadFile(path);
  if (!r) throw std::runtime_error("cannot read " + text::ToUtf8(path));
  return *r;
}

void WriteAll(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  if (!os::WriteFile(path, bytes.data(), bytes.size()))
    throw std::runtime_error("cannot write " + text::ToUtf8(path));
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  if (!os::WriteFile(path, bytes.data(), bytes.size()))
    throw std::runtime_error("cannot write " + text::ToUtf8(path));
}

// Empty fields inside a line are kept, but one after a final tab is not: "a\t\tb" gives three
// fields, "a\t" gives one. Check a row's size before indexing it. A carriage return stays in the
// last field.
std::vector<std::vector<std::string>> TabSeparatedRows(const std::vector<uint8_t>& bytes) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream ls(line);
    std::string f;
    while (std::getline(ls, f, '\t')) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

}  // namespace testing_support
