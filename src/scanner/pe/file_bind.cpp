/*
 * Cuts a file into the executables bound inside it and copies byte ranges out to new files. The
 * extraction searches the buffered bytes for "MZ" candidates, confirms each by its PE signature
 * and closes the current segment just before it; what follows the last one becomes the tail.
 * Segment positions are 1-based and inclusive, while buffer indexes are 0-based. The buffer stays
 * in the analyser between calls, so a continuing call relies on an earlier one having filled it.
 */
#include "scanner/pe/file_bind.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_helpers.h"
#include "scanner/pe/pe_analyser.h"

namespace basFileBind {

bool CopyRange(const std::wstring& source, const std::wstring& target, int64_t start, int64_t end) {
  if (start < 1 || end < start) return false;
  if (os::FileExists(target) && !os::RemoveFile(target)) return false;
  os::ReadOnlyFile in(source);
  if (!in.IsOpen()) return false;
  // Chunks keep memory flat for large files.
  constexpr size_t kChunk = 409600;
  std::vector<uint8_t> buf(kChunk);
  if (!os::WriteFile(target, nullptr, 0)) return false;
  // The 1-based inclusive end doubles as the 0-based exclusive one: start 11 and end 20 copy
  // indexes 10 to 19, ten bytes.
  for (int64_t pos = start - 1; pos < end;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, end - pos));
    size_t got = in.ReadAt(static_cast<uint64_t>(pos), buf.data(), want);
    // A range reaching past the end of the source fails here, and the chunks already written stay
    // in the target.
    if (got != want) return false;
    if (!os::AppendFile(target, buf.data(), got)) return false;
    pos += static_cast<int64_t>(got);
  }
  return true;
}

}  // namespace basFileBind

namespace {

// An "MZ" at index m starts an executable when its e_lfanew points at
// "PE\0\0" inside the bytes.
bool IsExecutableAt(const std::vector<uint8_t>& bytes, int64_t m) {
  ByteView v(bytes);
  auto lfanew = v.I32(static_cast<uint64_t>(m) + 60);
  if (!lfanew || *lfanew <= 0 || *lfanew >= 2000000000) return false;
  // The header offset counts from the embedded "MZ", not from the file's start: m = 1000 with
  // e_lfanew 128 expects the signature at index 1128.
  int64_t at = m + *lfanew;
  if (at >= static_cast<int64_t>(bytes.size()) - 1) return false;
  return v.Equals(static_cast<uint64_t>(at), std::string_view("PE\0\0", 4));
}

}  // namespace

bool cPE::ExtractStreams(const std::wstring& strFile, const std::wstring& strOutputPath,
                         bool blnPreviewContent, int32_t udeExtractTypes, int32_t lngSuffixStartPos,
                         std::vector<std::shared_ptr<cFileBindItem>>& colStreams) {
  try {
    int64_t s = 1;
    int32_t k = 0;
    if (udeExtractTypes == kExtractContinue) {
      s = lngSuffixStartPos;
      // Piece 1 counts as already cut, so the next is number 2, and the tail is emitted even if no
      // further header turns up.
      k = 1;
    } else {
      auto bytes = os::ReadFile(strFile);
      if (!bytes) errors::Raise(errors::kFileNotFound, strFile);
      stream_buffer_ = std::move(*bytes);
      colStreams.clear();
    }
    std::wstring folder = strOutputPath;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    // Made with the first piece: most executables hold none.
    bool folderMade = false;

    auto emit = [&](int32_t number, int64_t start, int64_t end) {
      auto item = std::make_shared<cFileBindItem>();
      item->strBaseName = basHelper2::FormatStreamName(number);
      item->lngStartPos = static_cast<int32_t>(start);
      item->lngEndPos = static_cast<int32_t>(end);
      item->lngLength = static_cast<int32_t>(end - start + 1);
      // A folder takes precedence over preview content; with neither, the item carries only its
      // name and positions.
      if (!folder.empty()) {
        if (!folderMade) folderMade = os::MakeFolders(folder);
        item->strFile = folder + item->strBaseName + L".exe";
        basFileBind::CopyRange(strFile, item->strFile, start, end);  // a failed copy: missing file
      } else if (blnPreviewContent && start >= 1 && end >= start &&
                 end <= static_cast<int64_t>(stream_buffer_.size())) {
        item->SetContent(std::vector<uint8_t>(stream_buffer_.begin() + (start - 1),
                                              stream_buffer_.begin() + end));
      }
      colStreams.push_back(item);
    };

    int32_t b = 0;
    // The search takes a 0-based index and returns a 1-based position, 0 for none. From s = 1 it
    // begins at index 11, past the file's own header.
    FindNextDosSignature(static_cast<int32_t>(std::min<int64_t>(s + 10, INT32_MAX)), stream_buffer_,
                         b);
    while (b != 0) {
      const int64_t m = b - 1;
      if (IsExecutableAt(stream_buffer_, m)) {
        // At the limit the search stops before counting this header, so the tail swallows the
        // rest: a limit of 3 gives at most four segments. Zero means no limit.
        if (max_pieces_ > 0 && k >= max_pieces_) break;
        ++k;
        // With a header at position 5001, segment 1 is 1 to 5000 and the next starts at 5001.
        emit(k, s, b - 1);
        if (udeExtractTypes == kExtractFirstOnly) break;
        s = b;
      }
      FindNextDosSignature(b + 2, stream_buffer_, b);
    }
    // Without an embedded header k stays 0, so no segment is made for the whole file and the
    // result is false.
    if (udeExtractTypes != kExtractFirstOnly && k > 0) {
      int64_t start =
          colStreams.empty() ? s : static_cast<int64_t>(colStreams.back()->lngEndPos) + 1;
      emit(k + 1, start, static_cast<int64_t>(stream_buffer_.size()));
    }
    return !colStreams.empty();
  } catch (...) {
    basCoreEngine::LogCaught(L"(ExtractStreams)File=" + strFile);
    return false;
  }
}
