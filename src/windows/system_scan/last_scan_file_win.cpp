#include "windows/system_scan/last_scan_file.h"

#include <windows.h>

#include <string>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "windows/system_scan/scan_run_rules.h"

namespace system_scan {

LastScanFileWriter::LastScanFileWriter(std::wstring file)
    : file_(std::move(file)), hold_(file_, [this] { Close(); }) {}

bool LastScanFileWriter::IsOpen() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<bool>(handle_);
}

void LastScanFileWriter::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  handle_.reset();
  bytes_.clear();
}

bool LastScanFileWriter::Fail(const wchar_t* what, int32_t number) {
  handle_.reset();
  bytes_.clear();
  errors::SetError(number, what);
  basCoreEngine::WriteErrorLog(L"(SystemScan.LastScanFile)");
  return false;
}

bool LastScanFileWriter::Open() {
  // Readers (the profile functions, the settings reader) go on beside it;
  // the program's replacing writers ask the hold to let go first.
  handle_.reset(CreateFileW(file_.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle_)
    return Fail(L"The scan-state file cannot be opened", static_cast<int32_t>(GetLastError()));
  LARGE_INTEGER size{};
  GetFileSizeEx(handle_.get(), &size);
  // The file holds a few keys; anything bigger is not ours to rewrite in place.
  if (size.QuadPart > 1 << 20) return Fail(L"The scan-state file is too large", 7);
  bytes_.assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD done = 0;
  if (!bytes_.empty() &&
      (!ReadFile(handle_.get(), bytes_.data(), static_cast<DWORD>(bytes_.size()), &done, nullptr) ||
       done != bytes_.size()))
    return Fail(L"The scan-state file cannot be read", static_cast<int32_t>(GetLastError()));
  return true;
}

bool LastScanFileWriter::Write(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(lock_);
  value_ = text::ToAnsi(path);
  return Put(true);
}

bool LastScanFileWriter::Finish() {
  std::lock_guard<std::mutex> guard(lock_);
  const bool done = Put(false);
  handle_.reset();
  bytes_.clear();
  return done;
}

bool LastScanFileWriter::Put(bool pad) {
  if (!handle_ && !Open()) return false;
  std::string out = SetIniValue(bytes_, "KorvantaScan", "LastScanFile", value_);
  if (pad && out.size() < bytes_.size())
    out = SetIniValue(bytes_, "KorvantaScan", "LastScanFile",
                      value_ + std::string(bytes_.size() - out.size(), ' '));
  if (out == bytes_) return true;
  // From the start. Not through an OVERLAPPED offset: under Wine that asks
  // the server to post a completion, a round trip per write.
  LARGE_INTEGER start{};
  DWORD done = 0;
  if (!SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) ||
      !WriteFile(handle_.get(), out.data(), static_cast<DWORD>(out.size()), &done, nullptr) ||
      done != out.size())
    return Fail(L"The scan-state file cannot be written", static_cast<int32_t>(GetLastError()));
  if (out.size() < bytes_.size()) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(out.size());
    if (!SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof end))
      return Fail(L"The scan-state file cannot be written", static_cast<int32_t>(GetLastError()));
  }
  bytes_ = std::move(out);
  return true;
}

}  // namespace system_scan
