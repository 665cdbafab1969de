/*
 * Remembers, for the life of the process, paths, file stamps and value lines that callers
 * register, and answers whether a given one is known or unchanged. One lock guards all three
 * containers. Paths and lines are normalised in the same way when stored and when looked up, so
 * differences in case or path prefix do not matter.
 */
#include "foundation/working_files.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>

#include "foundation/file_ops.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace working_files {
namespace {

// The containers are independent: Remove takes a path out of paths but leaves its stamp in
// written.
struct Known {
  std::mutex lock;
  std::unordered_set<std::wstring> paths;  // lower-cased, without a path prefix
  std::map<std::wstring, file_ops::FileStamp> written;  // lower-cased, as kept
  std::set<std::wstring> value_lines;                   // ComparableLine
};

// Built on first use, which C++ makes thread-safe.
Known& State() {
  static Known known;
  return known;
}

std::wstring Comparable(const std::wstring& path) {
  return text::Lower(basHelper2::StripPathPrefix(path));
}

// The key of a value line lower-cased without trailing separators; the
// value's text as it is.
std::wstring ComparableLine(const std::wstring& line) {
  // The first "]" ends the key: "[HKLM\Run\]Shell" becomes "[hklm\run]Shell". A line without this
  // form is compared exactly.
  const size_t close = line.find(L']');
  if (line.empty() || line.front() != L'[' || close == std::wstring::npos) return line;
  std::wstring key = line.substr(1, close - 1);
  while (!key.empty() && (key.back() == L'\\' || key.back() == L'/')) key.pop_back();
  return L"[" + text::Lower(key) + line.substr(close);
}

}  // namespace

void Add(const std::wstring& path) {
  if (path.empty()) return;
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  known.paths.insert(Comparable(path));
}

void Remove(const std::wstring& path) {
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  known.paths.erase(Comparable(path));
}

bool Contains(const std::wstring& path) {
  if (path.empty()) return false;
  const std::wstring comparable = Comparable(path);
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  return known.paths.count(comparable) > 0;
}

void KeepAsWritten(const std::wstring& path) {
  if (path.empty()) return;
  // The disk is read before locking, so a slow file does not hold up other callers.
  const std::optional<file_ops::FileStamp> stamp = file_ops::ReadFileStamp(path);
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  // An unreadable file drops its earlier stamp, so StillAsWritten then answers false instead of
  // comparing with an outdated one.
  if (stamp)
    known.written[Comparable(path)] = *stamp;
  else
    known.written.erase(Comparable(path));
}

bool StillAsWritten(const std::wstring& path) {
  if (path.empty()) return false;
  file_ops::FileStamp kept;
  {
    // The stamp is copied out under the lock, and the disk read below runs without it.
    Known& known = State();
    std::lock_guard<std::mutex> hold(known.lock);
    const auto found = known.written.find(Comparable(path));
    if (found == known.written.end()) return false;
    kept = found->second;
  }
  const std::optional<file_ops::FileStamp> now = file_ops::ReadFileStamp(path);
  // A file whose stamp can no longer be read counts as changed.
  return now && file_ops::SameFile(kept, *now);
}

void KeepValueLine(const std::wstring& line) {
  if (line.empty()) return;
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  known.value_lines.insert(ComparableLine(line));
}

bool IsKeptValueLine(const std::wstring& line) {
  if (line.empty()) return false;
  Known& known = State();
  std::lock_guard<std::mutex> hold(known.lock);
  return known.value_lines.count(ComparableLine(line)) > 0;
}

}  // namespace working_files
