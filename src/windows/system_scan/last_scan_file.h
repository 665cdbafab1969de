// The scan-state file's "LastScanFile" key, written before and after every
// object a system scan hands to the scanner. The file is small and written
// thousands of times a run, so the writer keeps it open between writes and
// rewrites it in place (its other keys keep their bytes): a write is one
// write of the file's bytes. While held, the file never gets shorter: a
// shorter text is followed by blanks, which every reader of the key drops
// (moving the file's end is a server round trip under Wine); Finish writes
// the exact text. The program's other writers of the file replace it whole
// (os::WriteFileReplacing): the hold (os::FileHold) lets the file go first,
// and the next write opens it again, so no write of either is lost. Another
// program cannot replace the file while a run holds it (as on Windows, Wine
// refuses the replace of an open file). Win32.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "foundation/file_holds.h"
#include "foundation/win_handles.h"

namespace system_scan {

class LastScanFileWriter {
 public:
  explicit LastScanFileWriter(std::wstring file);
  ~LastScanFileWriter() = default;
  LastScanFileWriter(const LastScanFileWriter&) = delete;
  LastScanFileWriter& operator=(const LastScanFileWriter&) = delete;

  // Sets "LastScanFile" in section "KorvantaScan" (the file made when
  // missing), blanks after a shorter text. False, logged, when the file could
  // not be written; the next write opens it again.
  bool Write(const std::wstring& path);
  // The last text written, without blanks after it; then lets the file go
  // (the end of a run).
  bool Finish();
  // Lets the file go; the next write opens it again.
  void Close();
  bool IsOpen() const;
  const std::wstring& File() const { return file_; }

 private:
  bool Open();         // under lock_
  bool Put(bool pad);  // value_ into the file, under lock_
  bool Fail(const wchar_t* what, int32_t number);

  mutable std::mutex lock_;
  const std::wstring file_;
  win::FileHandle handle_;
  std::string bytes_;  // the file's bytes as read at the open or last written
  std::string value_;  // the key's text last written (code page 936)
  os::FileHold hold_;
};

}  // namespace system_scan
