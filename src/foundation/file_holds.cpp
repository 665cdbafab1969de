/*
 * Keeps a process-wide list of the live holds so that a writer about to replace a file can make
 * the holders close it. A hold joins the list when built and leaves it when destroyed;
 * ReleaseHolds walks the list and runs the matching callbacks. One mutex covers all three steps.
 */
#include "foundation/file_holds.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <utility>
#include <vector>

namespace os {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Built at the latest inside the first hold's constructor, so the list outlives even a static
// hold.
std::vector<FileHold*>& Holds() {
  static std::vector<FileHold*> holds;
  return holds;
}

wchar_t Folded(wchar_t c) { return c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c)); }

bool SamePath(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return Folded(x) == Folded(y); });
}

}  // namespace

FileHold::FileHold(std::wstring path, std::function<void()> release)
    : path_(std::move(path)), release_(std::move(release)) {
  std::lock_guard<std::mutex> guard(Lock());
  Holds().push_back(this);
}

FileHold::~FileHold() {
  std::lock_guard<std::mutex> guard(Lock());
  auto& holds = Holds();
  holds.erase(std::remove(holds.begin(), holds.end(), this), holds.end());
}

void ReleaseHolds(std::wstring_view path) {
  // Under the list's lock, so no hold ends while its release runs.
  std::lock_guard<std::mutex> guard(Lock());
  for (FileHold* hold : Holds())
    if (hold->release_ && SamePath(hold->path_, path)) hold->release_();
}

}  // namespace os
