/*
 * Turns the analyser's cut of a file into 1-based views over one shared buffer; ListSegments
 * checks each range against that buffer, so Data and Size need to test only the segment number.
 */
#include "windows/analysis/segment_views.h"

#include <algorithm>

#include "scanner/pe/file_bind.h"
#include "scanner/pe/pe_analyser.h"

namespace analysis_segments {

const uint8_t* SegmentList::Data(size_t n) const {
  if (!bytes || n < 1 || n > segments.size()) return nullptr;
  const Segment& s = segments[n - 1];
  return bytes->data() + (s.start - 1);
}

size_t SegmentList::Size(size_t n) const {
  if (!bytes || n < 1 || n > segments.size()) return 0;
  return static_cast<size_t>(segments[n - 1].length);
}

SegmentList ListSegments(cPE& pe, const std::wstring& path) {
  SegmentList list;
  std::vector<std::shared_ptr<cFileBindItem>> items;
  // A failed cut leaves the analyser's older segments behind: none of them count.
  if (!pe.ExtractStreams(path, L"", false, kExtractAll, 1, items)) return list;
  auto bytes = std::make_shared<std::vector<uint8_t>>(pe.TakeStreamBuffer());
  for (const auto& item : items) {
    const int64_t start = item->lngStartPos, length = item->lngLength;
    // start - 1 + length is the end offset: start 101 with length 50 needs at least 150 bytes. One
    // range outside the buffer drops the whole list.
    if (start < 1 || length < 0 || start - 1 + length > static_cast<int64_t>(bytes->size()))
      return SegmentList{};
    list.segments.push_back({start, length});
  }
  list.bytes = std::move(bytes);
  return list;
}

std::wstring SafeFileName(const std::wstring& name) {
  static constexpr std::wstring_view kRefused = L"\\/:*?\"<>|";
  std::wstring out;
  out.reserve(name.size());
  for (wchar_t c : name) out += (c < 32 || kRefused.find(c) != std::wstring_view::npos) ? L'_' : c;
  // all_of is true for an empty string, so an empty name ends here too, as does ". .".
  if (std::all_of(out.begin(), out.end(), [](wchar_t c) { return c == L'.' || c == L' '; }))
    return L"_";
  return out;
}

}  // namespace analysis_segments
