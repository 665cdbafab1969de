// While one lives, os::ReadFile, os::ReadFileInto and os::ReadOnlyFile of
// exactly its path on this thread are answered from `whole`, the file's content as read whole
// moments before: the steps of one scan that each read the file get that one
// read (under Wine every open, read and close costs four server round trips).
// `whole` must outlive it. Several may live at once (nested scans). A write,
// removal or rename of the path through os:: ends the answering (the file
// is read again), so a step that changes the file never reads the old bytes.
#pragma once
#include <string>

#include "foundation/os.h"

namespace os {
class HeldFileBytes {
 public:
  HeldFileBytes(std::wstring path, const Bytes& whole);
  ~HeldFileBytes();
  HeldFileBytes(const HeldFileBytes&) = delete;
  HeldFileBytes& operator=(const HeldFileBytes&) = delete;

  const std::wstring& Path() const { return path_; }
  const Bytes& Whole() const { return whole_; }
  bool Stale() const { return stale_; }
  void MarkStale() { stale_ = true; }

 private:
  std::wstring path_;
  const Bytes& whole_;
  bool stale_ = false;
};

// Held contents of that path on this thread answer no more reads.
void ForgetHeldBytes(std::wstring_view path);
// Before the file at path is replaced or removed: its holds let it go
// (ReleaseHolds) and its held contents answer no more reads.
void LetGoOfFile(std::wstring_view path);

}  // namespace os
