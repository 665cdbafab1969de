// Pictures made from icon and bitmap handles, and colour translation.
#include <gtest/gtest.h>

#include "controls/images/picture.h"

namespace {

// Checks that a picture made from an icon or bitmap handle takes ownership of it. The two release
// tests make a fresh object, wrap it, reset the picture and then ask the platform whether the
// handle is still valid. The others cover null handles, sources that cannot be loaded, and colour
// values.
TEST(Pictures, ReleasingAPictureFromAnIconDestroysTheIcon) {
  HICON icon = CopyIcon(LoadIconW(nullptr, IDI_INFORMATION));
  ASSERT_TRUE(icon);
  auto picture = mDeclares::IconToPicture(icon);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Type(), PICTYPE_ICON);
  EXPECT_EQ(picture->Handle(), icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  // GetIconInfo makes these two bitmaps for its caller, so releasing the picture would not free
  // them.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  picture.reset();
  EXPECT_FALSE(GetIconInfo(icon, &info));
}

TEST(Pictures, ReleasingAPictureFromABitmapDeletesTheBitmap) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 24, 16);
  ReleaseDC(nullptr, screen);
  auto picture = mDeclares::BitmapToPicture(bitmap);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Type(), PICTYPE_BITMAP);
  EXPECT_EQ(picture->SizePixels().cx, 24);
  EXPECT_EQ(picture->SizePixels().cy, 16);
  BITMAP bm{};
  EXPECT_NE(GetObjectW(bitmap, sizeof(bm), &bm), 0);
  picture.reset();
  // GetObjectW returns 0 for a handle that is gone; the same call gave a non-zero result before
  // the reset.
  EXPECT_EQ(GetObjectW(bitmap, sizeof(bm), &bm), 0);
}

TEST(Pictures, ZeroHandleGivesNoPicture) {
  EXPECT_EQ(mDeclares::IconToPicture(nullptr), nullptr);
  EXPECT_EQ(mDeclares::BitmapToPicture(nullptr), nullptr);
}

TEST(Pictures, UnknownSourceLoadsNothing) {
  EXPECT_EQ(controls::LoadPicture(L"res:31999"), nullptr);
  EXPECT_EQ(controls::LoadPicture(L"Z:\\no\\such\\picture.ico"), nullptr);
}

// The expected value is signed so that -1 can mean no translation; a plain colour such as
// 0x00C06E40 comes back unchanged.
struct ColourCase {
  uint32_t value;
  int32_t expected;
};

TEST(Pictures, ColourTranslation) {
  const ColourCase cases[] = {
      {0x80000005, static_cast<int32_t>(GetSysColor(COLOR_WINDOW))},
      {0x8000000F, static_cast<int32_t>(GetSysColor(COLOR_BTNFACE))},
      {0x00C06E40, 0x00C06E40},
      {0x800000FF, -1},  // no such system colour
      {0x05000000, -1},  // no such colour kind
  };
  for (const ColourCase& c : cases)
    EXPECT_EQ(mDeclares::TranslateColor(c.value), c.expected) << std::hex << c.value;
}

}  // namespace
