// Self-registration of COM libraries (cActiveXRegister): the library is loaded
// and its own "DllRegisterServer" / "DllUnregisterServer" entry runs on a
// short-lived worker thread, awaited for at most 10 seconds. The outcome is a
// small result code; nothing is logged or shown. Windows builds only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class cActiveXRegister {
 public:
  // Result codes.
  static constexpr int32_t kNoWorker = 0;
  static constexpr int32_t kLoadFailed = 1;
  static constexpr int32_t kNoEntry = 2;
  static constexpr int32_t kRegisterTimedOut = 3;
  static constexpr int32_t kRegistered = 4;
  static constexpr int32_t kUnregistered = 5;
  static constexpr int32_t kUnregisterTimedOut = 6;
  static constexpr int32_t kEmptyName = 7;

  // How long the caller waits for the entry.
  static constexpr uint32_t kWaitMilliseconds = 10000;

  // File name or full path of the library (passed to the loader as ANSI text,
  // so the loader's search order applies to a bare name). 4 when the entry
  // returned in time, whatever it answered; 3 when it did not. A worker that
  // is still running keeps the library loaded until its entry returns: ending
  // it from outside could leave the loader or heap lock held.
  int32_t Register(std::wstring_view strFile);
  // The same with "DllUnregisterServer": 5 in time, 6 not in time.
  int32_t UnRegister(std::wstring_view strFile);

 private:
  int32_t Run(std::wstring_view file, const char* entry, int32_t done, int32_t timed_out);
};

namespace basHelper {

// Registers one library through cActiveXRegister; true only for result 4.
bool RegisterActiveXFile(std::wstring_view strFile);

}  // namespace basHelper
