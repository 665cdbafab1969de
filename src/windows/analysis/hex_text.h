// The texts the analysis page shows for an item's bytes: a short preview
// (the first bytes as code-page-936 text) and a hex dump for the hex view.
// Both look at a bounded head of the bytes, whatever their size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace analysis_text {

// Bytes a preview and a dump look at.
constexpr size_t kPreviewBytes = 200;
constexpr size_t kHexDumpBytes = 20001;

// The first 200 bytes as code-page-936 text, each NUL shown as "{0}".
std::wstring GetPreviewText(const uint8_t* bytes, size_t size);
// 16 bytes a line: upper-case hex pairs each followed by a blank, then the
// line's characters (the visible ASCII characters, 0x20-0x7E, as themselves,
// every other byte as ".") and CR LF; a short last line ends after its pairs.
// At most 20,001 bytes.
std::wstring GetHexText(const uint8_t* bytes, size_t size);

}  // namespace analysis_text
