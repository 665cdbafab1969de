// Executables bound into executables: cPE::ExtractStreams cuts a file at
// every embedded executable header into segments (cFileBindItem).
//
// Segment 1 is the file's own bytes before the first embedded header (the
// file's own header at offset 0 is never a boundary); each further segment
// runs from one embedded header to the byte before the next; the tail runs
// from the last header found to the end of the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cFileBindItem {
 public:
  int32_t lngStartPos = 0;  // 1-based position of the first byte
  int32_t lngEndPos = 0;    // 1-based position of the last byte
  int32_t lngLength = 0;
  std::wstring strFile;      // the file the segment was written to, or empty
  std::wstring strBaseName;  // "Stream0001", "Stream0002", ...
  std::vector<uint8_t> Content() const { return content_; }
  void SetContent(std::vector<uint8_t> c) { content_ = std::move(c); }

 private:
  std::vector<uint8_t> content_;
};

namespace basFileBind {
// Copies the bytes from the 1-based position start to end inclusive into a
// new target (an older file is deleted first). False on any failure.
bool CopyRange(const std::wstring& source, const std::wstring& target, int64_t start, int64_t end);
}  // namespace basFileBind
