// Wine's own console tools as witnesses for the inspection tests (Windows only).
#pragma once
#include <windows.h>

#include <algorithm>
#include <string>

namespace inspection_test {

// What a console tool prints on its standard output and error (ASCII for
// everything the tests ask about).
inline std::string RunTool(const std::wstring& command_line) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 0)) return {};
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write;
  si.hStdError = write;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring cmd = command_line;
  BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &si, &pi);
  CloseHandle(write);
  std::string out;
  // Read what is waiting until the tool has ended, then what is left: never
  // wait for the pipe's end, which a process that inherited its write end
  // (one that Wine starts on the tool's behalf) may hold open for ever.
  auto drain = [&] {
    DWORD waiting = 0;
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &waiting, nullptr) && waiting) {
      char buf[4096];
      DWORD got = 0;
      if (!ReadFile(read, buf, std::min<DWORD>(waiting, sizeof buf), &got, nullptr) || !got)
        break;
      out.append(buf, got);
    }
  };
  if (started) {
    while (WaitForSingleObject(pi.hProcess, 5) == WAIT_TIMEOUT) drain();
    drain();
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(read);
  return out;
}

// What "reg query" shows for a key.
inline std::string RegQuery(const std::wstring& key) {
  return RunTool(L"reg.exe query \"" + key + L"\"");
}

// The data text of one value in a "reg query" output ("(默认)"/"(Default)"
// lines are matched by passing that name); empty when absent.
inline std::string RegData(const std::string& shown, const std::string& value) {
  const std::string prefix = "\n    " + value + "    REG_";
  size_t at = shown.find(prefix);
  if (at == std::string::npos) return {};
  size_t data = shown.find("    ", at + prefix.size());
  size_t end = shown.find_first_of("\r\n", at + 1);
  if (data == std::string::npos || data > end) return {};
  return shown.substr(data + 4, end - data - 4);
}

// The name of the default value as "reg query" shows it in this locale.
inline std::string RegDefaultName(const std::string& shown) {
  size_t at = shown.find("\n    (");
  if (at == std::string::npos) return {};
  size_t end = shown.find(")    ", at);
  return end == std::string::npos ? std::string() : shown.substr(at + 5, end - at - 4);
}

// The type name ("REG_SZ" ...) of one value in a "reg query" output.
inline std::string RegType(const std::string& shown, const std::string& value) {
  const std::string prefix = "\n    " + value + "    ";
  size_t at = shown.find(prefix);
  if (at == std::string::npos) return {};
  size_t start = at + prefix.size();
  size_t end = shown.find("    ", start);
  return end == std::string::npos ? std::string() : shown.substr(start, end - start);
}

}  // namespace inspection_test
