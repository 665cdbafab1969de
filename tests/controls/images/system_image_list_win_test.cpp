// cPLIXSysImageList on the shell's system image list under Wine: the small
// and large lists, indexes by number and by path without disk access, icon
// copies and the picture strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/images/system_image_list.h"
#include "support/test_support.h"

namespace {

using controls::cPLIXSysImageList;

SIZE ListIconSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  return {cx, cy};
}

TEST(SystemImageList, WidthChoosesTheSmallOrLargeList) {
  struct {
    int x, y;
    int metric_x;
  } cases[] = {{16, 16, SM_CXSMICON}, {31, 100, SM_CXSMICON}, {32, 16, SM_CXICON},
               {48, 48, SM_CXICON}};
  for (const auto& c : cases) {
    cPLIXSysImageList list;
    list.SetIconSizeX(c.x);
    list.SetIconSizeY(c.y);
    ASSERT_TRUE(list.Create()) << c.x;  // ".txt" by attributes: no file needed
    EXPECT_EQ(ListIconSize(list.hIml()).cx, GetSystemMetrics(c.metric_x)) << c.x;
    HIMAGELIST shells = list.hIml();
    list.Destroy();
    EXPECT_EQ(list.hIml(), nullptr);
    EXPECT_GT(ImageList_GetImageCount(shells), 0);  // the shell's list lives on
  }
}

TEST(SystemImageList, IndexesFromNumbersAndPaths) {
  cPLIXSysImageList list;
  list.SetIconSizeX(32);
  ASSERT_TRUE(list.Create());
  EXPECT_EQ(list.ItemIndex(L"5"), 5);
  EXPECT_EQ(list.ItemIndex(5), 5);
  testing_support::TempFolder temp;
  const std::wstring missing = temp / L"no-such-file.txt";
  ASSERT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  const int txt = list.ItemIndex(L".txt");
  EXPECT_EQ(list.ItemIndex(missing), txt);  // by extension alone
  const int exe = list.ItemIndex(L".exe");
  EXPECT_EQ(list.ItemIndex(temp / L"no-such-program.exe"), exe);
  // Read from the disk, a path the shell cannot read gives icon 0.
  EXPECT_EQ(list.ItemIndex(temp / L"no-such-folder\\x.txt", true), 0);
  testing_support::WriteAll(temp / L"present.txt", std::string("text"));
  EXPECT_EQ(list.ItemIndex(temp / L"present.txt", true), txt);
}

TEST(SystemImageList, CopiesDrawsAndStrips) {
  cPLIXSysImageList list;
  list.SetIconSizeX(32);
  list.SetIconSizeY(32);
  EXPECT_EQ(list.ItemCopyOfIcon(L".txt"), nullptr);  // no list yet
  EXPECT_FALSE(list.ImagePictureStrip({L".txt"}));
  ASSERT_TRUE(list.Create());
  HICON icon = list.ItemCopyOfIcon(L".txt");
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  GetObjectW(info.hbmMask, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DestroyIcon(icon);
  auto picture = list.ItemPicture(L".exe");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Type(), PICTYPE_ICON);

  const std::vector<controls::ImageKey> keys{L".txt", L"x.exe", L".bat"};
  auto strip = list.ImagePictureStrip(keys, RGB(255, 0, 255));
  ASSERT_TRUE(strip);
  BITMAP sb{};
  GetObjectW(strip->Handle(), sizeof(sb), &sb);
  EXPECT_EQ(sb.bmWidth, 96);
  EXPECT_EQ(sb.bmHeight, 32);
  // The first key's icon at x = 0: the strip's first place is what DrawImage
  // draws of that key on the same ground.
  HDC screen = GetDC(nullptr);
  HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
  HBITMAP drawn = CreateCompatibleBitmap(screen, 32, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old_a = SelectObject(a, strip->Handle());
  HGDIOBJ old_b = SelectObject(b, drawn);
  RECT rc{0, 0, 32, 32};
  HBRUSH ground = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(b, &rc, ground);
  DeleteObject(ground);
  list.DrawImage(L".txt", b, 0, 0);
  int differing = 0, icon_pixels = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      COLORREF s = GetPixel(a, x, y);
      differing += s != GetPixel(b, x, y);
      icon_pixels += s != RGB(255, 0, 255);
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(icon_pixels, 32);  // an icon is drawn there
  SelectObject(a, old_a);
  SelectObject(b, old_b);
  DeleteObject(drawn);
  DeleteDC(a);
  DeleteDC(b);
  EXPECT_EQ(cPLIXSysImageList::TranslateColor(0x80000005),
            static_cast<int32_t>(GetSysColor(COLOR_WINDOW)));
}

}  // namespace
