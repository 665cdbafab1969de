// cImageInfo: type, width, height and colour depth of an image file (GIF,
// JPEG, PNG, BMP) from its first 65,536 bytes, without decoding the picture.
// The header banner uses it to choose how to show a logo. Portable.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/byte_view.h"

// 0 not recognised, 1 GIF, 2 JPEG, 3 PNG, 4 BMP.
enum ImageTypeCode : int32_t {
  kImageUnknown = 0,
  kImageGif = 1,
  kImageJpeg = 2,
  kImagePng = 3,
  kImageBmp = 4,
};

class cImageInfo {
 public:
  static constexpr size_t kHeadBytes = 65536;
  // The JPEG walk gives up at this position.
  static constexpr size_t kJpegWalkLimit = 65525;

  // Reads the file's first bytes and fills the results. A file that cannot be
  // opened raises the file error (53, "File not found") to the caller; a JPEG
  // depth above 255 raises overflow (6).
  void ReadImageInfo(const std::wstring& sFileName);
  // The same for bytes already read (the first kHeadBytes of them count).
  void ReadImageInfo(ByteView head);

  int32_t ImageType() const { return type_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint8_t Depth() const { return depth_; }

 private:
  void ReadJpeg(const uint8_t* b);
  int32_t type_ = kImageUnknown;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t depth_ = 0;
};
