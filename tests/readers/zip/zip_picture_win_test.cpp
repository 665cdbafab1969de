// An archive entry read as a picture through the program's picture loader.
#include <gtest/gtest.h>
#include <windows.h>
// (needs windows.h first)
#include <olectl.h>

#include "controls/images/picture.h"
#include "foundation/win_handles.h"
#include "readers/zip/zip_reader.h"
#include "support/test_support.h"

namespace {

// A 2 x 2 bitmap, 24 bits a pixel, rows padded to four bytes.
std::string TwoByTwoBitmap() {
  std::string b;
  // Both helpers write the low byte first, as the bitmap format requires: 70 through u32 becomes
  // 46 00 00 00 in hex.
  auto u16 = [&b](uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&u16](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b += "BM";
  // File header, information header and pixels: two rows of 6 bytes, each padded to 8, make the
  // 16.
  u32(14 + 40 + 16);
  u32(0);
  u32(14 + 40);
  u32(40);  // the information header
  u32(2);
  u32(2);
  u16(1);
  u16(24);
  u32(0);
  u32(16);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  // The explicit length of 8 keeps the zero bytes; without it the string would end after the first
  // byte.
  for (int row = 0; row < 2; ++row) b += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
  return b;
}

TEST(ZipPictureWin, AnEntryIsAPictureOnlyWhenItHoldsOne) {
  win::ComInit com;
  testing_support::TempFolder tmp;
  testing_support::WriteAll(tmp / L"图片.bmp", TwoByTwoBitmap());
  testing_support::WriteAll(tmp / L"note.txt", "not a picture at all");
  cZip packer;
  ASSERT_TRUE(packer.Pack(tmp / L"p.zip", {tmp / L"图片.bmp", tmp / L"note.txt"}, 6));

  // A second object reads the archive, so nothing carries over from packing.
  cZip zip;
  ASSERT_TRUE(zip.GetContents(tmp / L"p.zip"));
  controls::PictureRef picture;
  // The entry was packed as .bmp, so this also checks that names match regardless of case.
  ASSERT_TRUE(zip.GetFilePicture(L"图片.BMP", picture));
  ASSERT_NE(picture.picture, nullptr);
  EXPECT_EQ(picture.picture->Type(), PICTYPE_BITMAP);
  const SIZE size = picture.picture->SizePixels();
  EXPECT_EQ(size.cx, 2);
  EXPECT_EQ(size.cy, 2);

  controls::PictureRef none;
  // An entry that is no picture and a name not in the archive end alike: false, with the reference
  // still empty.
  EXPECT_FALSE(zip.GetFilePicture(L"note.txt", none));
  EXPECT_EQ(none.picture, nullptr);
  EXPECT_FALSE(zip.GetFilePicture(L"missing.bmp", none));
  EXPECT_EQ(none.picture, nullptr);
}

}  // namespace
