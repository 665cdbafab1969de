// Files a writer keeps open between its writes (the system scan's scan-state
// key, written twice per scanned object: an open per write costs more than
// scanning a small file under Wine). A file that is open cannot be replaced
// or removed on Windows, so the foundation's replacing writers and removers
// (os::WriteFileReplacing, os::RenameReplacing, os::RemoveFile) first let
// every hold of that path go; the holder opens the file again at its next
// write and so starts from what the other writer left.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace os {

class FileHold {
 public:
  // release closes the holder's handle. It is called on the thread that
  // replaces the file, so the holder guards its handle with a lock of its own;
  // it must not make or end a hold itself.
  FileHold(std::wstring path, std::function<void()> release);
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

 private:
  std::wstring path_;
  std::function<void()> release_;
  friend void ReleaseHolds(std::wstring_view path);
};

// Calls the release of every hold of path ("\" and "/" alike, case ignored).
void ReleaseHolds(std::wstring_view path);

}  // namespace os
