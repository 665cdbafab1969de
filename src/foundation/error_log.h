// The program-wide error log and "the error being handled".
//
// Every procedure that can fail catches its own failure, records it as the
// current error, logs it with its tag and returns its neutral result:
//
//   try { ... } catch (...) { basCoreEngine::LogCaught(L"(Area.Step)"); return false; }
//
// LogCaught turns the exception in flight into the current error (number and
// description) before writing. Code that fails without an exception sets the
// error itself (SetError / SetErrorFromLastError) and calls WriteErrorLog.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace errors {

// The numbers the program's own failures carry (the runtime's classic codes);
// platform failures are negative HRESULT-style numbers.
enum Code : int32_t {
  kNone = 0,
  kInvalidCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscript = 9,
  kTypeMismatch = 13,
  kBadFileName = 52,
  kFileNotFound = 53,
  kDeviceIO = 57,
  kPermissionDenied = 70,
  kPathAccess = 75,
  kPathNotFound = 76,
  kObjectMissing = 91,
  kBadFormat = 321,
};

struct ErrorInfo {
  int32_t line = 0;
  int32_t number = 0;
  std::wstring description;
};

// An error raised by the program's own code; carries the number for the log.
class KorvantaError : public std::runtime_error {
 public:
  KorvantaError(int32_t number, std::wstring description, int32_t line = 0);
  int32_t number() const { return number_; }
  int32_t line() const { return line_; }
  const std::wstring& description() const { return description_; }

 private:
  int32_t number_;
  int32_t line_;
  std::wstring description_;
};

[[noreturn]] void Raise(int32_t number, std::wstring_view description = {}, int32_t line = 0);

// The error being handled on this thread.
const ErrorInfo& Current();
void SetError(int32_t number, std::wstring_view description, int32_t line = 0);
void ClearError();
// Records the exception now in flight (call inside a catch block).
void SetErrorFromCurrentException();
// Win32 error code or HRESULT as the error being handled (number is the HRESULT,
// so platform failures read as large negative numbers).
void SetErrorFromHResult(int32_t hresult, std::wstring_view description = {});
std::wstring DescribeCode(int32_t number);

}  // namespace errors

namespace basCoreEngine {

// Program-wide debug flag ("/DebugMode" anywhere on the command line, any case).
bool DebugMode();
void SetDebugMode(bool on);
// Sets the debug flag from a command line.
void SetDebugModeFromCommandLine(std::wstring_view command_line);

// Full path of the log: configuration folder + program file name without
// extension + "Log.txt" (bare file name while no configuration folder is set).
std::wstring ErrorLogPath();

// Appends the two-line entry for the current error when debug mode is on or force is set.
void WriteErrorLog(std::wstring_view tag, bool force = false);
// Inside a catch block: records the exception in flight, then WriteErrorLog.
void LogCaught(std::wstring_view tag, bool force = false);

// The "timing" level: each start-up step logs its milliseconds, so a slow
// step shows. Off unless "/TimingLog" is on the command line (any case).
bool TimingLog();
void SetTimingLog(bool on);
void SetTimingLogFromCommandLine(std::wstring_view command_line);
// Starts the timeline (the first step's time counts from here).
void StartTimeline();
// When the level is on, logs "(Timing)<step>=<ms since the previous step>,
// Total=<ms since the timeline's start>" without an error. Entries made
// before the configuration folder is known wait for it (the log lives there).
void TimingStep(std::wstring_view step);

}  // namespace basCoreEngine
