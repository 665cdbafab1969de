// What the analysis page keeps of a file cut into segments at its embedded
// executables: the file's bytes read once and, per segment, its place in
// them. Segments are views, so a large file is held once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cPE;

namespace analysis_segments {

struct Segment {
  int64_t start = 0;   // 1-based position of the first byte
  int64_t length = 0;  // bytes
};

struct SegmentList {
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // the file as read
  std::vector<Segment> segments;
  // The bytes of 1-based segment n (nullptr and 0 when there is none).
  const uint8_t* Data(size_t n) const;
  size_t Size(size_t n) const;
};

// Cuts the file with the analyser: empty when it cannot be read or holds no
// embedded executable.
SegmentList ListSegments(cPE& pe, const std::wstring& path);

// A file name that names one file: path separators, drive colons and the
// other characters file names may not hold become "_"; an empty name or one of
// dots only becomes "_".
std::wstring SafeFileName(const std::wstring& name);

}  // namespace analysis_segments
