#include "foundation/file_ops.h"

#include <algorithm>

#include "foundation/text_codec.h"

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

std::optional<std::wstring> WithoutRestartDeletes(std::wstring_view operations,
                                                  std::wstring_view path) {
  const std::wstring source = L"\\??\\" + std::wstring(path);
  std::wstring kept;
  bool dropped = false;
  size_t pos = 0;
  auto next = [&] {
    const size_t end = std::min(operations.find(L'\0', pos), operations.size());
    std::wstring_view part = operations.substr(pos, end - pos);
    pos = end + 1;
    return part;
  };
  // A pair never starts with an empty source: an empty text is the list's end.
  while (pos < operations.size() && operations[pos] != L'\0') {
    const std::wstring_view from = next();
    const std::wstring_view to = pos < operations.size() ? next() : std::wstring_view();
    if (to.empty() && text::EqualsNoCase(from, source)) {
      dropped = true;
      continue;
    }
    kept.append(from).append(1, L'\0').append(to).append(1, L'\0');
  }
  if (!dropped) return std::nullopt;
  if (!kept.empty()) kept.append(1, L'\0');
  return kept;
}

}  // namespace file_ops
