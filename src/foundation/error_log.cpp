#include "foundation/error_log.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_file.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace errors {
namespace {

thread_local ErrorInfo g_current;
// The current error was logged by the procedure that handled it. That
// procedure has ended with its log entry, so a later entry of a caller that
// set no error of its own shows none (as the runtime clears its error object
// when a procedure ends).
thread_local bool g_logged = false;

// The error a log entry shows: the current one until an entry handled it.
const ErrorInfo& Unlogged() {
  static const ErrorInfo kNone;
  return g_logged ? kNone : g_current;
}

void MarkLogged() { g_logged = true; }

}  // namespace

KorvantaError::KorvantaError(int32_t number, std::wstring description, int32_t line)
    : std::runtime_error(text::ToUtf8(description)),
      number_(number),
      line_(line),
      description_(std::move(description)) {}

void Raise(int32_t number, std::wstring_view description, int32_t line) {
  std::wstring d(description);
  if (d.empty()) d = DescribeCode(number);
  throw KorvantaError(number, d, line);
}

const ErrorInfo& Current() { return g_current; }

void SetError(int32_t number, std::wstring_view description, int32_t line) {
  g_current.number = number;
  g_current.description = std::wstring(description);
  g_current.line = line;
  g_logged = false;
}

void ClearError() {
  g_current = ErrorInfo{};
  g_logged = false;
}



void SetErrorFromCurrentException() {
  auto e = std::current_exception();
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const KorvantaError& k) {
    SetError(k.number(), k.description(), k.line());
  } catch (const std::bad_alloc&) {
    SetError(kOutOfMemory, DescribeCode(kOutOfMemory));
  } catch (const std::out_of_range& x) {
    SetError(kSubscript, text::FromUtf8(x.what()));
  } catch (const std::exception& x) {
    SetError(kInvalidCall, text::FromUtf8(x.what()));
  } catch (...) {
    SetError(kInvalidCall, DescribeCode(kInvalidCall));
  }
}

void SetErrorFromHResult(int32_t hresult, std::wstring_view description) {
  SetError(hresult, description.empty() ? DescribeCode(hresult) : std::wstring(description));
}

std::wstring DescribeCode(int32_t number) {
  switch (number) {
    case kNone: return L"";
    case kInvalidCall: return L"无效的过程调用或参数";
    case kOverflow: return L"溢出";
    case kOutOfMemory: return L"内存溢出";
    case kSubscript: return L"下标越界";
    case kTypeMismatch: return L"类型不匹配";
    case kBadFileName: return L"文件名或文件号错误";
    case kFileNotFound: return L"文件未找到";
    case kDeviceIO: return L"设备 I/O 错误";
    case kPermissionDenied: return L"没有权限";
    case kPathAccess: return L"路径/文件访问错误";
    case kPathNotFound: return L"路径未找到";
    case kObjectMissing: return L"对象变量或 With 块变量未设置";
    case kBadFormat: return L"无效的文件格式";
    default: return L"应用程序定义的错误或对象定义的错误";
  }
}

}  // namespace errors

namespace basCoreEngine {
namespace {

std::atomic<bool> g_debug{false};

}  // namespace

bool DebugMode() { return g_debug.load(); }
void SetDebugMode(bool on) { g_debug.store(on); }

void SetDebugModeFromCommandLine(std::wstring_view command_line) {
  SetDebugMode(text::FindNoCase(command_line, L"/DebugMode") != std::wstring_view::npos);
}

std::wstring ErrorLogPath() { return ConfigFolder() + os::ProgramFileTitle() + L"Log.txt"; }

namespace {

// Appends one two-line entry; writing the log never raises into its caller.
void AppendEntry(const errors::ErrorInfo& e, std::wstring_view tag) {
  // One append at a time: an append opens the log unshared for writing, so
  // a second thread's entry would find it taken and be lost.
  static std::mutex appending;
  try {
    std::wstring entry = os::GeneralDateText(os::Now());
    entry += L'\t';
    entry += std::to_wstring(e.line) + L":" + std::to_wstring(e.number) + L":" + e.description;
    entry += L"\r\n";
    entry += tag;
    std::lock_guard<std::mutex> hold(appending);
    cFileFuncs().SaveTextToFile(ErrorLogPath(), entry, false);
  } catch (...) {
  }
}

}  // namespace

// An entry ends the handling of its error: a later entry with no error set in
// between shows none ("0:0:"), while Current() still reads it in the handler.
void WriteErrorLog(std::wstring_view tag, bool force) {
  if (!DebugMode() && !force) {
    errors::MarkLogged();
    return;
  }
  const errors::ErrorInfo e = errors::Unlogged();
  errors::MarkLogged();
  AppendEntry(e, tag);
}

void LogCaught(std::wstring_view tag, bool force) {
  errors::SetErrorFromCurrentException();
  WriteErrorLog(tag, force);
}

namespace {

std::atomic<bool> g_timing{false};

struct Timeline {
  std::mutex lock;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int64_t last_total = 0;  // milliseconds at the previous step
  std::vector<std::wstring> waiting;  // tags made before the log's folder was known
};

Timeline& TheTimeline() {
  static Timeline t;
  return t;
}

}  // namespace

bool TimingLog() { return g_timing.load(); }
void SetTimingLog(bool on) { g_timing.store(on); }

void SetTimingLogFromCommandLine(std::wstring_view command_line) {
  SetTimingLog(text::FindNoCase(command_line, L"/TimingLog") != std::wstring_view::npos);
}

void StartTimeline() {
  Timeline& t = TheTimeline();
  std::lock_guard<std::mutex> hold(t.lock);
  t.start = std::chrono::steady_clock::now();
  t.last_total = 0;
  t.waiting.clear();
}

void TimingStep(std::wstring_view step) {
  if (!TimingLog()) return;
  try {
    Timeline& t = TheTimeline();
    std::vector<std::wstring> tags;
    {
      std::lock_guard<std::mutex> hold(t.lock);
      const int64_t total = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - t.start)
                                .count();
      t.waiting.push_back(L"(Timing)" + std::wstring(step) + L"=" +
                          std::to_wstring(total - t.last_total) + L",Total=" +
                          std::to_wstring(total));
      t.last_total = total;
      if (ConfigFolder().empty()) return;
      tags.swap(t.waiting);
    }
    // No error is shown, and the error being handled stays as it was.
    for (const std::wstring& tag : tags) AppendEntry(errors::ErrorInfo{}, tag);
  } catch (...) {
    // Timing never raises into its caller.
  }
}

}  // namespace basCoreEngine
