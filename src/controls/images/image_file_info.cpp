/*
 * Recognises an image by its leading signature bytes and reads size and colour depth from fixed
 * header positions. The file overload loads the head and passes it to the byte overload, which
 * pads it with zeros so that fixed reads stay in bounds. JPEG has no fixed position for its size,
 * so ReadJpeg walks the segments to the frame header.
 */
#include "controls/images/image_file_info.h"

#include <algorithm>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/os.h"

namespace {

// The buffer is kHeadBytes long plus room for the last reads past the limits.
constexpr size_t kBufferBytes = cImageInfo::kHeadBytes + 16;

// High byte first: 0x01 0x40 gives 320. Le16 reads the same bytes as 16385.
int32_t Be16(const uint8_t* b, size_t n) { return b[n] * 256 + b[n + 1]; }
int32_t Le16(const uint8_t* b, size_t n) { return b[n + 1] * 256 + b[n]; }

// C4, C8 and CC lie within the frame range but do not start a frame, so their segments hold no
// picture size.
bool IsFrameMarker(uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

}  // namespace

void cImageInfo::ReadImageInfo(const std::wstring& sFileName) {
  // Cleared before the file is opened, so a failed open does not leave the previous image's
  // results.
  type_ = kImageUnknown;
  width_ = height_ = 0;
  depth_ = 0;
  os::ReadOnlyFile file(sFileName);
  if (!file.IsOpen()) errors::Raise(errors::kFileNotFound, L"File not found: " + sFileName);
  std::vector<uint8_t> head(kHeadBytes);
  const size_t got = file.ReadAt(0, head.data(), head.size());
  file.Close();
  ReadImageInfo(ByteView(head.data(), got));
}

void cImageInfo::ReadImageInfo(ByteView head) {
  type_ = kImageUnknown;
  width_ = height_ = 0;
  depth_ = 0;
  std::vector<uint8_t> buffer(kBufferBytes, 0);  // a short file leaves the rest zero
  std::copy_n(head.data(), std::min(head.size(), kHeadBytes), buffer.begin());
  const uint8_t* b = buffer.data();

  if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E) {
    type_ = kImagePng;
    // Byte 25 is the colour type and byte 24 the bits per channel: type 2 with 8 bits gives 24,
    // type 6 gives 32. A palette image counts as 8 whatever its index width.
    switch (b[25]) {
      case 0: depth_ = b[24]; break;
      case 2: depth_ = static_cast<uint8_t>(b[24] * 3); break;
      case 3: depth_ = 8; break;
      case 4: depth_ = static_cast<uint8_t>(b[24] * 2); break;
      case 6: depth_ = static_cast<uint8_t>(b[24] * 4); break;
      default: type_ = kImageUnknown; break;
    }
    if (type_ == kImagePng) {
      width_ = Be16(b, 18);
      height_ = Be16(b, 22);
    }
  }
  if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
    type_ = kImageGif;
    width_ = Le16(b, 6);
    height_ = Le16(b, 8);
    // The low three bits hold the depth less one, so 7 means 8 bits.
    depth_ = static_cast<uint8_t>((b[10] & 7) + 1);
  }
  if (b[0] == 'B' && b[1] == 'M') {
    type_ = kImageBmp;
    width_ = Le16(b, 18);
    height_ = Le16(b, 22);
    depth_ = b[28];
  }
  // A PNG with an unknown colour type also arrives here, as its type was set back.
  if (type_ == kImageUnknown) ReadJpeg(b);
}

void cImageInfo::ReadJpeg(const uint8_t* b) {
  size_t i = 0;
  // The start marker may stand after other bytes; without one the type stays unknown.
  while (!(b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF)) {
    if (++i >= kJpegWalkLimit) return;
  }
  // Lands on the 0xFF that opens the first segment.
  i += 2;
  if (i >= kJpegWalkLimit) return;
  for (;;) {
    // A run of 0xFF is padding: the walk moves on until the last one, which the marker code
    // follows.
    if (b[i] == 0xFF && b[i + 1] != 0xFF) {
      const size_t m = i + 1;
      if (IsFrameMarker(b[m])) {
        // Eight bits per component: 3 give 24, while 32 would give 256 and raise before any result
        // is set.
        const int32_t depth = b[m + 8] * 8;
        if (depth > 255) errors::Raise(errors::kOverflow, L"Overflow");
        type_ = kImageJpeg;
        height_ = Be16(b, m + 4);
        width_ = Be16(b, m + 6);
        depth_ = static_cast<uint8_t>(depth);
        return;
      }
      // On to the segment's last byte; the walk passes it by one.
      i = m + static_cast<size_t>(Be16(b, m + 1));
      // For a marker code at 3 with length 16, i is now 19, the segment's last byte, and the next
      // marker starts at 20. Even a length of 0 moves i forward, so the walk ends.
      if (i >= kJpegWalkLimit) return;
      continue;
    }
    if (++i >= kJpegWalkLimit) return;
  }
}
