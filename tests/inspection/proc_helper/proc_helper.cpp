// Helper process of the inspection tests.
//   proc_helper sleep [args...]   prints "ready <pid> <kernel32 base> <kernel32 size>"
//                                 (hexadecimal) and waits until its input ends
//   proc_helper child [args...]   the same, after starting "proc_helper sleep child"
//                                 that ends with it; adds "child=<pid>"
//   proc_helper hold FILE PIPE    opens FILE with no sharing and creates the
//                                 named pipe \\.\pipe\PIPE, then as "sleep"
//   proc_helper hold-readable FILE
//                                 opens the existing FILE letting others read it
//                                 (not write or delete it), then as "sleep"
//   proc_helper hold-existing FILE
//                                 opens the existing FILE, unchanged, with no sharing
//                                 (another program's lock on it), then as "sleep"
//   proc_helper list              the extended process list, one UTF-8 line per
//                                 process: id, parent id, threads, file, base name,
//                                 account, full and short command line (tab-separated)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "foundation/text_codec.h"
#include "inspection/process.h"

namespace {

void WaitForInputEnd() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[256];
  DWORD got = 0;
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
  }
}

void Ready(const std::string& extra) {
  MODULEINFO info{};
  GetModuleInformation(GetCurrentProcess(), GetModuleHandleW(L"kernel32.dll"), &info, sizeof info);
  std::printf("ready %lu %llx %lx%s\n", GetCurrentProcessId(),
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info.lpBaseOfDll)),
              static_cast<unsigned long>(info.SizeOfImage), extra.c_str());
  std::fflush(stdout);
}

// The child gets an input pipe of its own, closed when ours ends (two
// readers of one pipe do not both learn of its end under Wine).
struct Child {
  int pid = 0;
  HANDLE input = nullptr;
  HANDLE process = nullptr;
};

Child StartChild() {
  Child c;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep child";
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr;
  if (!CreatePipe(&read_end, &c.input, &sa, 0)) return c;
  SetHandleInformation(c.input, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read_end;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                     &pi)) {
    CloseHandle(pi.hThread);
    c.process = pi.hProcess;
    c.pid = static_cast<int>(pi.dwProcessId);
  }
  CloseHandle(read_end);
  return c;
}

std::string Field(const std::wstring& s) {
  std::wstring t = s;
  for (auto& c : t)
    if (c == L'\t' || c == L'\n' || c == L'\r') c = L' ';
  return text::ToUtf8(t);
}

int List() {
  cProcess process;
  for (const cProcessInfo& p : process.GetProcessList(true)) {
    std::printf("%d\t%d\t%d\t%s\t%s\t%s\t%s\t%s\n", p.lngProcessId, p.lngParentID, p.lngThreads,
                Field(p.strFileName).c_str(), Field(p.strBaseName).c_str(),
                Field(p.strAccountName).c_str(), Field(p.strFullCommandLine).c_str(),
                Field(p.strShortCommandLine).c_str());
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"sleep") {
    Ready("");
    WaitForInputEnd();
    return 0;
  }
  if (mode == L"child") {
    Child child = StartChild();
    Ready(" child=" + std::to_string(child.pid));
    WaitForInputEnd();
    if (child.input) CloseHandle(child.input);
    if (child.process) WaitForSingleObject(child.process, 10000);
    return 0;
  }
  if (mode == L"hold" && argc > 3) {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring pipe_name = L"\\\\.\\pipe\\" + std::wstring(argv[3]);
    HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512,
                                   512, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE || pipe == INVALID_HANDLE_VALUE) return 3;
    Ready(" held");
    WaitForInputEnd();
    CloseHandle(pipe);
    CloseHandle(file);  // fails quietly once closed from outside
    return 0;
  }
  if ((mode == L"hold-readable" || mode == L"hold-existing") && argc > 2) {
    const DWORD share = mode == L"hold-readable" ? FILE_SHARE_READ : 0;
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    Ready(" held");
    WaitForInputEnd();
    CloseHandle(file);
    return 0;
  }
  if (mode == L"list") return List();
  std::fprintf(stderr, "usage: proc_helper sleep|child|list [args...]\n");
  return 2;
}
