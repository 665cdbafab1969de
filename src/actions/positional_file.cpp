/*
 * Overwrites or extends an existing file at absolute offsets through the C runtime. WriteAt seeks
 * before every write, so calls may come in any order and Size may leave the position at the end.
 */
#include "actions/positional_file.h"

#include <string>

#include "foundation/text_codec.h"

namespace {

#ifndef _WIN32
std::string Native(std::wstring_view path) {
  std::wstring p(path);
  for (auto& c : p)
    if (c == L'\\') c = L'/';
  return text::ToUtf8(p);
}
#endif

// Mode "r+b" neither creates nor truncates, so a missing file makes Open fail.
std::FILE* OpenReadWrite(std::wstring_view path) {
#ifdef _WIN32
  return _wfopen(std::wstring(path).c_str(), L"r+b");
#else
  return std::fopen(Native(path).c_str(), "r+b");
#endif
}

bool SeekTo(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

bool PositionalFile::Open(std::wstring_view path) {
  Close();
  file_ = OpenReadWrite(path);
  return file_ != nullptr;
}

bool PositionalFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!file_ || !SeekTo(file_, offset)) return false;
  return std::fwrite(data, 1, size, file_) == size;
}

std::optional<uint64_t> PositionalFile::Size() {
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
#ifdef _WIN32
  __int64 n = _ftelli64(file_);
#else
  off_t n = ftello(file_);
#endif
  if (n < 0) return std::nullopt;
  return static_cast<uint64_t>(n);
}

bool PositionalFile::Close() {
  if (!file_) return true;
  bool ok = std::fflush(file_) == 0;
  // fclose runs even after a failed flush, so the handle is released and the earlier failure still
  // reaches the result.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}
