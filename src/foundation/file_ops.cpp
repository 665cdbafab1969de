/*
 * Saves a file through a temporary neighbour, and edits path texts and restart lists as plain text
 * without touching the system's own list. ReplacingWriter is used in the order Open, Write,
 * Commit; without a successful Commit the destructor removes the temporary file.
 * WithoutRestartDeletes relies on WithoutParsePrefix to compare spellings.
 */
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

// kWrite keeps existing bytes, so a longer leftover of the same name must be cut to nothing first.
bool ReplacingWriter::Open() { return file_.Open(temp_, OpenMode::kWrite) && file_.TruncateHere(); }

bool ReplacingWriter::Write(const void* data, size_t size) { return file_.Write(data, size); }

bool ReplacingWriter::Commit() {
  if (!file_.IsOpen()) return false;
  bool flushed = file_.Flush();
  // Close runs even after a failed flush, because on Windows the open handle would block the
  // rename or removal that follows.
  if (!file_.Close() || !flushed) return false;
  if (os::FileExists(target_)) ClearAttributes(target_);
  if (!os::RenameReplacing(temp_, target_)) return false;
  committed_ = true;
  return true;
}

std::wstring WithoutParsePrefix(std::wstring_view path) {
  for (std::wstring_view prefix : {std::wstring_view(L"\\??\\"), std::wstring_view(L"\\\\?\\")}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    path.remove_prefix(prefix.size());
    if (path.size() > 4 && text::EqualsNoCase(path.substr(0, 4), L"UNC\\"))
      return L"\\\\" + std::wstring(path.substr(4));
    return std::wstring(path);
  }
  return std::wstring(path);
}

bool SameFile(const FileStamp& a, const FileStamp& b) {
  auto agree = [](uint64_t x, uint64_t y) { return x == 0 || y == 0 || x == y; };
  return a.size == b.size && a.written == b.written && agree(a.id, b.id) &&
         agree(a.volume, b.volume);
}

std::optional<std::wstring> WithoutRestartDeletes(
    std::wstring_view operations, std::wstring_view path,
    const std::function<std::wstring(std::wstring_view)>& same_spelling) {
  auto spelled = [&](std::wstring_view p) {
    const std::wstring plain = WithoutParsePrefix(p);
    return same_spelling ? same_spelling(plain) : plain;
  };
  const std::wstring source = spelled(path);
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
    // An empty target is read as a text of its own, which moves pos past its NUL and keeps the
    // pairs in step.
    const std::wstring_view to = pos < operations.size() ? next() : std::wstring_view();
    if (to.empty() && text::EqualsNoCase(spelled(from), source)) {
      dropped = true;
      continue;
    }
    kept.append(from).append(1, L'\0').append(to).append(1, L'\0');
  }
  if (!dropped) return std::nullopt;
  // With no pair left the result is an empty text without the closing NUL; nullopt is kept for the
  // case where nothing was dropped.
  if (!kept.empty()) kept.append(1, L'\0');
  return kept;
}

}  // namespace file_ops
