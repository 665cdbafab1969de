#include "foundation/file_ops.h"

namespace file_ops {

std::wstring TemporaryPathFor(std::wstring_view path) {
  // Same scheme as os::WriteFileReplacing, so leftovers of both look alike.
  return std::wstring(path) + L".~" + std::to_wstring(CurrentProcessId()) + L"~tmp";
}

ReplacingWriter::ReplacingWriter(std::wstring_view target)
    : target_(target), temp_(TemporaryPathFor(target)) {}

ReplacingWriter::~ReplacingWriter() {
  if (committed_) return;
  file_.Close();
  os::RemoveFile(temp_);
}

bool ReplacingWriter::Open() { return file_.Open(temp_, OpenMode::kWrite) && file_.TruncateHere(); }

bool ReplacingWriter::Write(const void* data, size_t size) { return file_.Write(data, size); }

bool ReplacingWriter::Commit() {
  if (!file_.IsOpen()) return false;
  bool flushed = file_.Flush();
  if (!file_.Close() || !flushed) return false;
  if (os::FileExists(target_)) ClearAttributes(target_);
  if (!os::RenameReplacing(temp_, target_)) return false;
  committed_ = true;
  return true;
}

}  // namespace file_ops
