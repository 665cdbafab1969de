#include "foundation/working_files.h"

#include <mutex>
#include <unordered_set>

#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace working_files {
namespace {

struct Known {
  std::mutex lock;
  std::unordered_set<std::wstring> paths;  // lower-cased, without a path prefix
};

Known& State() {
  static Known known;
  return known;
}

std::wstring Comparable(const std::wstring& path) {
  return text::Lower(basHelper2::StripPathPrefix(path));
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

}  // namespace working_files
