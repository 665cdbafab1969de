// Whole-file reads over the platform's ReadOnlyFile, and the held contents
// that answer them during a scan.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "foundation/file_holds.h"
#include "foundation/held_file_bytes.h"

namespace os {
namespace {

// The held files of this thread, the latest last.
thread_local std::vector<HeldFileBytes*> t_held;

// Searches from the newest entry back. When the newest entry for the path is stale the answer is
// null, without falling back to an older one, so the caller goes to the file itself.
const HeldFileBytes* HeldFor(std::wstring_view path) {
  for (auto it = t_held.rbegin(); it != t_held.rend(); ++it)
    if ((*it)->Path() == path) return (*it)->Stale() ? nullptr : *it;
  return nullptr;
}

}  // namespace

void ForgetHeldBytes(std::wstring_view path) {
  // Marks every entry of this path, not just the newest, so none of them answers a later HeldFor
  // on this thread.
  for (HeldFileBytes* held : t_held)
    if (held->Path() == path) held->MarkStale();
}

void LetGoOfFile(std::wstring_view path) {
  ReleaseHolds(path);
  ForgetHeldBytes(path);
}

HeldFileBytes::HeldFileBytes(std::wstring path, const Bytes& whole)
    : path_(std::move(path)), whole_(whole) {
  // The list keeps the object's address and belongs to the constructing thread, so the object must
  // be destroyed on that same thread to be taken out again.
  t_held.push_back(this);
}

HeldFileBytes::~HeldFileBytes() {
  // Usually the latest; a scope may also end out of order.
  auto it = std::find(t_held.rbegin(), t_held.rend(), this);
  // A reverse iterator's base() is one element further on; stepping once first makes it point at
  // the found entry.
  if (it != t_held.rend()) t_held.erase(std::next(it).base());
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& o) noexcept
    : handle_(o.handle_), held_(o.held_), size_(o.size_) {
  // The source must let go of the handle, or its destructor would close the one that now belongs
  // here.
  o.handle_ = nullptr;
  o.held_ = nullptr;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& o) noexcept {
  if (this != &o) {
    // Closes the handle owned so far, which would otherwise leak. The self-assignment test above
    // keeps this from closing the very handle being moved.
    Close();
    handle_ = o.handle_;
    held_ = o.held_;
    size_ = o.size_;
    o.handle_ = nullptr;
    o.held_ = nullptr;
  }
  return *this;
}

void ReadOnlyFile::Close() {
  if (handle_) CloseNative(handle_);
  handle_ = nullptr;
  held_ = nullptr;
  size_ = 0;
}

size_t ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  if (held_) return ReadHeldAt(offset, buffer, size);
  // ReadNativeAt relies on this test: it needs an open handle and an offset inside the file.
  if (!handle_ || offset >= size_) return 0;
  return ReadNativeAt(offset, buffer, size);
}

bool ReadOnlyFile::OpenHeld(std::wstring_view path) {
  if (t_held.empty()) return false;
  const HeldFileBytes* held = HeldFor(path);
  if (!held) return false;
  // Points at the held bytes without copying them, so they must outlive this open file.
  held_ = &held->Whole();
  size_ = held_->size();
  return true;
}

size_t ReadOnlyFile::ReadHeldAt(uint64_t offset, void* buffer, size_t size) const {
  if (offset >= size_) return 0;
  // Clamped to what is left: 10 bytes held, offset 8 and size 4 give 2.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size_ - offset, size));
  if (n) std::memcpy(buffer, held_->data() + offset, n);
  return n;
}

bool ReadFileInto(std::wstring_view path, Bytes& out, uint64_t offset, uint64_t max_bytes) {
  if (!t_held.empty()) {
    if (const HeldFileBytes* held = HeldFor(path)) {
      const Bytes& whole = held->Whole();
      const uint64_t size = whole.size();
      const uint64_t want = offset >= size ? 0 : std::min<uint64_t>(size - offset, max_bytes);
      // The offset is clamped as well, so the iterator stops at the end when the offset lies
      // beyond it and the result is empty.
      const auto from = whole.begin() + static_cast<std::ptrdiff_t>(std::min(offset, size));
      out.assign(from, from + static_cast<std::ptrdiff_t>(want));
      return true;
    }
  }
  ReadOnlyFile f(path);
  if (!f.IsOpen()) return false;
  const uint64_t size = f.Size();
  const uint64_t want = offset >= size ? 0 : std::min<uint64_t>(size - offset, max_bytes);
  out.resize(static_cast<size_t>(want));
  const size_t got = out.empty() ? 0 : f.ReadAt(offset, out.data(), out.size());
  // A read can end early, for example when the file shrank after opening; the result is cut to the
  // bytes received and still counts as success.
  out.resize(got);
  return true;
}

std::optional<Bytes> ReadFile(std::wstring_view path, uint64_t offset, uint64_t max_bytes) {
  Bytes out;
  if (!ReadFileInto(path, out, offset, max_bytes)) return std::nullopt;
  return out;
}

}  // namespace os
