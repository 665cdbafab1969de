// Cost of the memory scan's process walk: the plain process list plus the
// module list (up to 1024) of every process, beside a bare Tool Help walk of
// the same processes' modules in the same run. Starts a few idle copies of
// itself first so the system has processes with modules to walk. Prints both
// times and their ratio (target <= 2).
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "inspection/process.h"

namespace {

constexpr int kRounds = 5;
constexpr int kIdleCopies = 6;

size_t OurWalk(cProcess& process) {
  size_t modules = 0;
  for (const cProcessInfo& p : process.GetProcessList(false)) {
    int32_t memory = 0;
    modules += process.GetProcessModules(p.lngProcessId, memory, 1024).size();
  }
  return modules;
}

size_t ToolHelpWalk() {
  size_t modules = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    HANDLE ms = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, e.th32ProcessID);
    if (ms == INVALID_HANDLE_VALUE) continue;
    MODULEENTRY32W m{};
    m.dwSize = sizeof m;
    for (BOOL mok = Module32FirstW(ms, &m); mok; mok = Module32NextW(ms, &m)) ++modules;
    CloseHandle(ms);
  }
  CloseHandle(snap);
  return modules;
}

template <typename F>
double Milliseconds(F f, size_t& out) {
  auto start = std::chrono::steady_clock::now();
  out = f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring(argv[1]) == L"idle") {
    WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), INFINITE);
    char buf[16];
    DWORD got;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got) {
    }
    return 0;
  }
  // Idle copies that end when our end of their input pipe closes.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<HANDLE> inputs, processes;
  for (int i = 0; i < kIdleCopies; ++i) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r, w;
    CreatePipe(&r, &w, &sa, 0);
    SetHandleInformation(w, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = r;
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = L"\"" + std::wstring(self) + L"\" idle";
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
      CloseHandle(pi.hThread);
      processes.push_back(pi.hProcess);
      WaitForInputIdle(pi.hProcess, 5000);
    }
    CloseHandle(r);
    inputs.push_back(w);
  }
  cProcess process;
  std::vector<double> ours, bare;
  size_t our_modules = 0, bare_modules = 0;
  OurWalk(process);  // warm both paths once
  ToolHelpWalk();
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(Milliseconds([&] { return OurWalk(process); }, our_modules));
    bare.push_back(Milliseconds([] { return ToolHelpWalk(); }, bare_modules));
  }
  for (HANDLE w : inputs) CloseHandle(w);
  for (HANDLE p : processes) {
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
  }
  double a = Median(ours), b = Median(bare);
  std::printf("process-list: %d rounds (median round)\n", kRounds);
  std::printf("  GetProcessList(False) + GetProcessModules: %.2f ms (%zu modules)\n", a,
              our_modules);
  std::printf("  bare Tool Help module walk: %.2f ms (%zu modules)\n", b, bare_modules);
  std::printf("  ratio: %.2fx (target <= 2.00x)\n", a / b);
  return 0;
}
