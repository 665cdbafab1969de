/*
 * Scrambles and unscrambles files by reversing each block of kBlockSize bytes. The same operation
 * serves both directions, since the block borders depend only on the length, which does not
 * change. The three entry points go from file to file, from memory to file and from file to
 * memory. The two that write a file hand their blocks to a replacing writer and finish by
 * committing it and comparing the length. Failures go through one function that logs them with the
 * path.
 */
#include "actions/swap_crypt.h"

#include <algorithm>

#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"

namespace basSwapCrypt {
namespace {

void Fail(const wchar_t* tag, const std::wstring& path, const wchar_t* what) {
  // An error already recorded by a deeper call is kept, and the general one is set only when there
  // is none. The entry points clear the error first so that an old one is not taken for theirs.
  if (errors::Current().number == 0) errors::SetError(errors::kDeviceIO, what);
  basCoreEngine::WriteErrorLog(std::wstring(tag) + L"File=" + path);
}

// The writer's temporary file is complete and of the expected length before
// it replaces the destination.
bool Finish(file_ops::ReplacingWriter& out, const std::wstring& destination, uint64_t length) {
  if (!out.Commit()) return false;
  // A size that cannot be read counts as a failure, just as a wrong one does.
  std::optional<uint64_t> size = os::FileSize(destination);
  return size && *size == length;
}

}  // namespace

// For 2,500,000 bytes the blocks start at 0, 1,024,000 and 2,048,000, and the last one holds
// 452,000 bytes. A second call restores the original.
void SwapBlocks(std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size(); at += kBlockSize) {
    size_t end = std::min(bytes.size(), at + kBlockSize);
    std::reverse(bytes.begin() + static_cast<ptrdiff_t>(at),
                 bytes.begin() + static_cast<ptrdiff_t>(end));
  }
}

int32_t SwapCryptFile(const std::wstring& source, const std::wstring& destination) {
  if (!os::FileExists(source)) return kSwapMissing;
  errors::ClearError();
  os::ReadOnlyFile in(source);
  if (!in.IsOpen()) {
    Fail(L"(SwapCryptFile)", source, L"the file cannot be opened");
    return kSwapError;
  }
  file_ops::ReplacingWriter out(destination);
  if (!out.Open()) {
    Fail(L"(SwapCryptFile)", destination, L"the file cannot be created");
    return kSwapError;
  }
  // One buffer for every block.
  std::vector<uint8_t> block(kBlockSize);
  // Taken once: a file that shrinks meanwhile ends in a short read and an error. With length 0 the
  // loop is skipped and an empty destination is committed.
  uint64_t length = in.Size();
  for (uint64_t at = 0; at < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockSize, length - at));
    size_t got = in.ReadAt(at, block.data(), want);
    if (got != want) {
      Fail(L"(SwapCryptFile)", source, L"the file cannot be read");
      return kSwapError;
    }
    // Only the bytes just read are reversed. In a short last block the rest of the buffer still
    // holds the block before it.
    std::reverse(block.begin(), block.begin() + static_cast<ptrdiff_t>(got));
    if (!out.Write(block.data(), got)) {
      Fail(L"(SwapCryptFile)", destination, L"the file cannot be written");
      return kSwapError;
    }
    at += got;
  }
  if (!Finish(out, destination, length)) {
    Fail(L"(SwapCryptFile)", destination, L"the file cannot be completed");
    return kSwapError;
  }
  return kSwapDone;
}

int32_t SwapCryptBytesToFile(const std::vector<uint8_t>& bytes, const std::wstring& destination) {
  errors::ClearError();
  file_ops::ReplacingWriter out(destination);
  if (!out.Open()) {
    Fail(L"(SwapCryptBytesToFile)", destination, L"the file cannot be created");
    return kSwapError;
  }
  std::vector<uint8_t> block;
  block.reserve(std::min(bytes.size(), kBlockSize));
  for (size_t at = 0; at < bytes.size(); at += kBlockSize) {
    size_t end = std::min(bytes.size(), at + kBlockSize);
    // Copies the block back to front without touching the caller's bytes. For the last block of
    // 2,500,000 bytes, the range runs from rbegin() + 0 to rbegin() + 452,000.
    block.assign(bytes.rbegin() + static_cast<ptrdiff_t>(bytes.size() - end),
                 bytes.rbegin() + static_cast<ptrdiff_t>(bytes.size() - at));
    if (!out.Write(block.data(), block.size())) {
      Fail(L"(SwapCryptBytesToFile)", destination, L"the file cannot be written");
      return kSwapError;
    }
  }
  if (!Finish(out, destination, bytes.size())) {
    Fail(L"(SwapCryptBytesToFile)", destination, L"the file cannot be completed");
    return kSwapError;
  }
  return kSwapDone;
}

int32_t SwapCryptFileToBytes(const std::wstring& source, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!os::FileExists(source)) return kSwapMissing;
  errors::ClearError();
  if (!os::ReadFileInto(source, bytes)) {
    // Drops whatever was read before the failure, so the caller gets no partial content.
    bytes.clear();
    Fail(L"(SwapCryptFileToBytes)", source, L"the file cannot be read");
    return kSwapError;
  }
  SwapBlocks(bytes);
  return kSwapDone;
}

}  // namespace basSwapCrypt
