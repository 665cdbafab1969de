// Starts the inspection helper program (proc_helper.exe) with its input and
// output on pipes; reads its "ready" line; ends it by closing its input.
// Windows test programs only.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace inspection_test {

inline std::wstring HelperPath() {
  const char* build = std::getenv("KORVANTA_BUILD");
  return testing_support::FromHostPath(std::string(build ? build : ".") +
                                       "/tests/inspection_helper/") +
         L"proc_helper.exe";
}

class Helper {
 public:
  // Starts `"<path>" args`; with ready, waits for and reads the ready line.
  explicit Helper(const std::wstring& args, const std::wstring& exe = HelperPath(),
                  bool ready = true) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_read, out_write;
    CreatePipe(&in_read, &in_write_, &sa, 0);
    CreatePipe(&out_read_, &out_write, &sa, 0);
    SetHandleInformation(in_write_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    command_line = L"\"" + exe + L"\" " + args;
    PROCESS_INFORMATION pi{};
    std::wstring line = command_line;
    started_ = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &si, &pi);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!started_) return;
    process_ = pi.hProcess;
    CloseHandle(pi.hThread);
    pid = static_cast<int32_t>(pi.dwProcessId);
    if (ready) ReadReady();
  }
  ~Helper() { Stop(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool ok() const { return started_ && ready_; }

  // The next line of the helper's output (without its end), empty at its end.
  std::string ReadLine() {
    std::string line;
    char c;
    DWORD got = 0;
    while (ReadFile(out_read_, &c, 1, &got, nullptr) && got == 1) {
      if (c == '\n') break;
      if (c != '\r') line += c;
    }
    return line;
  }

  // True once a line starting with the prefix has come (read so far or next).
  bool WaitForLine(const std::string& prefix) {
    for (const auto& l : lines_)
      if (l.rfind(prefix, 0) == 0) return true;
    for (int i = 0; i < 4; ++i) {
      lines_.push_back(ReadLine());
      if (lines_.back().rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  void ReadReady() {
    for (int i = 0; i < 4 && !ready_; ++i) {
      lines_.push_back(ReadLine());
      std::istringstream in(lines_.back());
      std::string word;
      unsigned long id = 0;
      in >> word >> std::dec >> id >> std::hex >> kernel32_base >> kernel32_size;
      if (word == "ready" && id == static_cast<unsigned long>(pid)) {
        ready_ = true;
        std::string rest;
        in >> rest;
        if (rest.rfind("child=", 0) == 0) child_pid = std::atoi(rest.c_str() + 6);
      }
    }
  }

  // Ends the helper by closing its input; true when it ended by itself.
  bool Stop() {
    if (in_write_) CloseHandle(in_write_);
    in_write_ = nullptr;
    bool ended = true;
    if (process_) {
      ended = WaitForSingleObject(process_, 10000) == WAIT_OBJECT_0;
      if (!ended) TerminateProcess(process_, 1);
      CloseHandle(process_);
      process_ = nullptr;
    }
    if (out_read_) CloseHandle(out_read_);
    out_read_ = nullptr;
    return ended;
  }

  HANDLE process() const { return process_; }

  int32_t pid = 0;
  int32_t child_pid = 0;
  unsigned long long kernel32_base = 0;
  unsigned long kernel32_size = 0;
  std::wstring command_line;

 private:
  std::vector<std::string> lines_;
  bool started_ = false;
  bool ready_ = false;
  HANDLE in_write_ = nullptr;
  HANDLE out_read_ = nullptr;
  HANDLE process_ = nullptr;
};

}  // namespace inspection_test
