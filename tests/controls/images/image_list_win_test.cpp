// plixImageList on Wine's common-controls image lists: images from icon and
// bitmap fixtures (ImageMagick, icotool), the key rules on the real list, the
// picture strip and the four looks sampled from a DIB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/base/control_error.h"
#include "controls/images/image_list.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace {

using controls::ImageKey;
using controls::plixImageList;

std::wstring Fixture(const std::wstring& name) {
  return testing_support::FixtureDir("controls") + L"image_list\\" + name;
}

// A 32-bit DIB section to draw on, filled with one colour.
struct Canvas {
  int width, height;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  Canvas(int w, int h, COLORREF fill) : width(w), height(h) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bitmap);
    RECT rc{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &rc, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // 0x00RRGGBB
  uint32_t At(int x, int y) {
    GdiFlush();
    return bits[y * width + x] & 0xFFFFFF;
  }
};

// Pixels that differ between image i of two lists, each drawn in one look
// on the same coloured ground.
int DifferingPixels(HIMAGELIST a_list, HIMAGELIST b_list, int i, int size, UINT look) {
  Canvas a(size, size, RGB(30, 140, 200)), b(size, size, RGB(30, 140, 200));
  ImageList_Draw(a_list, i, a.dc, 0, 0, look);
  ImageList_Draw(b_list, i, b.dc, 0, 0, look);
  int differing = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) differing += a.At(x, y) != b.At(x, y);
  return differing;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// The centre colour of an image drawn on white.
uint32_t Centre(const plixImageList& list, const ImageKey& key) {
  Canvas c(16, 16, RGB(255, 255, 255));
  list.DrawImage(key, c.dc, 0, 0);
  return c.At(8, 8);
}

std::vector<uint32_t> Centres(const plixImageList& list) {
  std::vector<uint32_t> out;
  for (int n = 1; n <= list.ImageCount(); ++n) out.push_back(Centre(list, n));
  return out;
}

int ErrorNumber(const std::function<void()>& f, std::wstring* source = nullptr) {
  try {
    f();
  } catch (const controls::ControlError& e) {
    if (source) *source = e.source();
    return e.number();
  }
  return 0;
}

struct Filled {
  plixImageList list;
  Filled() {
    EXPECT_TRUE(list.Create());
    EXPECT_TRUE(list.AddFromFile(Fixture(L"red.ico"), IMAGE_ICON, L"red"));
    EXPECT_TRUE(list.AddFromFile(Fixture(L"green.ico"), IMAGE_ICON, L"green"));
    EXPECT_TRUE(list.AddFromFile(Fixture(L"blue.ico"), IMAGE_ICON, L"blue"));
  }
};

TEST(ImageList, KeysOnARealList) {
  Filled f;
  plixImageList& list = f.list;
  EXPECT_EQ(Centres(list), (std::vector<uint32_t>{kRed, kGreen, kBlue}));
  EXPECT_EQ(list.ItemIndex(L"3"), 2);
  EXPECT_EQ(list.ItemIndex(L"green"), 1);
  EXPECT_EQ(list.ItemIndex(1), 0);

  // Before image 2: the new image takes position 1, green moves on.
  ASSERT_TRUE(list.AddFromFile(Fixture(L"blue.ico"), IMAGE_ICON, L"blue2", false, -1, 2));
  EXPECT_EQ(Centres(list), (std::vector<uint32_t>{kRed, kBlue, kGreen, kBlue}));
  EXPECT_EQ(list.ItemIndex(L"blue2"), 1);
  EXPECT_EQ(list.ItemIndex(L"green"), 2);
  // 0 appends; a second "red" stays keyless.
  ASSERT_TRUE(list.AddFromFile(Fixture(L"red.ico"), IMAGE_ICON, L"red", false, -1, 0));
  EXPECT_EQ(list.ImageCount(), 5);
  EXPECT_EQ(Centre(list, 5), kRed);
  EXPECT_EQ(list.ItemKey(5), L"");
  EXPECT_EQ(list.ItemIndex(L"red"), 0);
  EXPECT_TRUE(list.KeyExists(L"red"));

  // Removing the first image moves every key one slot on.
  list.RemoveImage(1);
  EXPECT_EQ(list.ItemKey(1), L"blue2");
  EXPECT_EQ(list.ItemIndex(L"blue"), 2);
  EXPECT_FALSE(list.KeyExists(L"red"));

  std::wstring source;
  EXPECT_EQ(ErrorNumber([&] { list.ItemIndex(L"red"); }, &source), 9);
  EXPECT_EQ(source, os::ProgramFileTitle() + L".plixImageList");
  EXPECT_EQ(ErrorNumber([&] { list.ItemKey(0); }), 9);
  EXPECT_EQ(ErrorNumber([&] { list.DrawImage(L"none", nullptr, 0, 0); }), 9);
  EXPECT_EQ(ErrorNumber([&] { list.AddFromFile(Fixture(L"red.ico"), IMAGE_ICON, {}, false, -1,
                                               L"none"); }),
            9);
  EXPECT_EQ(list.ImageCount(), 4);
}

TEST(ImageList, BitmapMaskedByItsTopLeftPixel) {
  plixImageList list;
  ASSERT_TRUE(list.Create());
  // 48 pixels wide at 16: three images.
  ASSERT_TRUE(list.AddFromFile(Fixture(L"strip.bmp"), IMAGE_BITMAP, L"strip"));
  EXPECT_EQ(list.ImageCount(), 3);
  EXPECT_EQ(list.ItemKey(1), L"strip");
  const uint32_t expected[] = {0xFFFF00, 0x00FFFF, 0x808080};
  for (int n = 1; n <= 3; ++n) {
    Canvas c(16, 16, RGB(255, 255, 255));
    list.DrawImage(n, c.dc, 0, 0);
    EXPECT_EQ(c.At(8, 8), expected[n - 1]) << n;
    EXPECT_EQ(c.At(0, 0), kWhite) << n;  // the magenta ground is masked out
    EXPECT_EQ(c.At(15, 15), kWhite) << n;
  }
  // An explicit mask colour that is not the ground keeps the ground.
  plixImageList opaque;
  ASSERT_TRUE(opaque.Create());
  ASSERT_TRUE(opaque.AddFromFile(Fixture(L"strip.bmp"), IMAGE_BITMAP, {}, false, RGB(0, 0, 1)));
  Canvas c(16, 16, RGB(255, 255, 255));
  opaque.DrawImage(1, c.dc, 0, 0);
  EXPECT_EQ(c.At(0, 0), 0xFF00FFu);
}

TEST(ImageList, AddsFromHandlesResourcesAndNothingWithoutAList) {
  plixImageList list;
  HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
  EXPECT_FALSE(list.AddFromHandle(icon, IMAGE_ICON, L"app"));  // no list yet
  EXPECT_FALSE(list.AddFromFile(Fixture(L"red.ico"), IMAGE_ICON));
  EXPECT_EQ(list.ImageCount(), 0);
  ASSERT_TRUE(list.Create());
  EXPECT_FALSE(list.AddFromHandle(nullptr, IMAGE_ICON));
  EXPECT_TRUE(list.AddFromHandle(icon, IMAGE_ICON, L"app"));
  // An icon resource of user32 (the application icon), by number.
  EXPECT_TRUE(list.AddFromResourceID(32512, GetModuleHandleW(L"user32.dll"), IMAGE_ICON,
                                     L"res", false, -1, L"app"));
  EXPECT_EQ(list.ItemIndex(L"res"), 0);
  EXPECT_EQ(list.ItemIndex(L"app"), 1);
  // One of this program's own (read from its bytes), before "app".
  EXPECT_TRUE(list.AddFromResourceID(147, GetModuleHandleW(nullptr), IMAGE_ICON, L"own", false,
                                     -1, L"app"));
  EXPECT_EQ(list.ItemIndex(L"own"), 1);
  EXPECT_EQ(list.ItemIndex(L"app"), 2);
  EXPECT_FALSE(list.AddFromResourceID(4321, GetModuleHandleW(nullptr), IMAGE_ICON, L"none"));
  EXPECT_FALSE(list.KeyExists(L"none"));
  EXPECT_FALSE(list.AddFromFile(Fixture(L"missing.ico"), IMAGE_ICON, L"gone"));
  EXPECT_FALSE(list.KeyExists(L"gone"));
  list.Clear();
  EXPECT_EQ(list.ImageCount(), 0);
  EXPECT_FALSE(list.KeyExists(L"app"));
}

TEST(ImageList, IconCopiesAndPictures) {
  Filled f;
  HICON copy = f.list.ItemCopyOfIcon(L"green");
  ASSERT_NE(copy, nullptr);
  Canvas c(16, 16, RGB(255, 255, 255));
  DrawIconEx(c.dc, 0, 0, copy, 16, 16, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(8, 8), kGreen);
  EXPECT_EQ(c.At(0, 0), kWhite);  // transparent copy
  DestroyIcon(copy);
  auto picture = f.list.ItemPicture(3);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Type(), PICTYPE_ICON);
}

// Pixels of a strip picture (0x00RRGGBB, top-down).
std::vector<uint32_t> StripPixels(const controls::Picture& p, int& width, int& height) {
  BITMAP bm{};
  GetObjectW(p.Handle(), sizeof(bm), &bm);
  width = bm.bmWidth;
  height = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, static_cast<HBITMAP>(p.Handle()), 0, height, px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  for (auto& v : px) v &= 0xFFFFFF;
  return px;
}

void SaveBmp(const controls::Picture& p, const std::wstring& path) {
  int w, h;
  auto px = StripPixels(p, w, h);
  std::string bytes(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + px.size() * 4));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(-h));  // top-down
  bytes[26] = 1;
  bytes[28] = 32;
  for (uint32_t v : px)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  testing_support::WriteAll(path, bytes);
}

// The strip is also written as a BMP where KORVANTA_STRIP_DUMP names a folder,
// for image_list_strip_win_test.py to read with PIL.
TEST(ImageListStrip, ImagesSideBySide) {
  Filled f;
  auto strip = f.list.ImagePictureStrip({}, {}, RGB(255, 255, 255));
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->Type(), PICTYPE_BITMAP);
  int w, h;
  auto px = StripPixels(*strip, w, h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(px[8 * w + 8], kRed);
  EXPECT_EQ(px[8 * w + 24], kGreen);
  EXPECT_EQ(px[8 * w + 40], kBlue);
  EXPECT_EQ(px[0], kWhite);

  // Images 2 to 3 keep the whole width; the first place shows the ground.
  auto part = f.list.ImagePictureStrip(2, L"blue", RGB(0, 0, 0));
  ASSERT_TRUE(part);
  auto ppx = StripPixels(*part, w, h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(ppx[8 * w + 8], 0u);
  EXPECT_EQ(ppx[8 * w + 24], kGreen);
  EXPECT_FALSE(f.list.ImagePictureStrip(2, 2));

  plixImageList one;
  ASSERT_TRUE(one.Create());
  ASSERT_TRUE(one.AddFromFile(Fixture(L"red.ico"), IMAGE_ICON));
  EXPECT_FALSE(one.ImagePictureStrip());

  if (const char* dump = std::getenv("KORVANTA_STRIP_DUMP")) {
    std::wstring folder = testing_support::FromHostPath(dump) + L"\\";
    SaveBmp(*strip, folder + L"strip.bmp");
    SaveBmp(*part, folder + L"part.bmp");
  }
}

// The mean of the centre 8 × 8 pixels of the image at x: each channel about
// halfway between a and b.
void ExpectHalfMixed(Canvas& c, int x, uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    int sum = 0;
    for (int y = 4; y < 12; ++y)
      for (int dx = 4; dx < 12; ++dx) sum += (c.At(x + dx, y) >> shift) & 0xFF;
    const int mean = sum / 64, ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    EXPECT_NEAR(mean, (ca + cb) / 2, 40) << "x " << x << " shift " << shift;
  }
}

TEST(ImageList, DrawLooks) {
  Filled f;
  const COLORREF dither = RGB(0, 0, 255);
  Canvas c(100, 16, RGB(255, 255, 255));
  f.list.DrawImage(L"red", c.dc, 0, 0);
  f.list.DrawImage(L"red", c.dc, 20, 0, true);
  f.list.DrawImage(L"red", c.dc, 40, 0, false, true, false, dither);
  f.list.DrawImage(L"red", c.dc, 60, 0, false, false, true);
  f.list.DrawImage(L"red", c.dc, 80, 0, true, false, true);  // disabled wins, no blending

  EXPECT_EQ(c.At(8, 8), kRed);
  EXPECT_EQ(c.At(0, 0), kWhite);
  // Selected: red half mixed with the highlight colour (blended or dithered),
  // so the centre's mean lies between the two and is not red.
  const uint32_t highlight = testing_support::DibColour(GetSysColor(COLOR_HIGHLIGHT));
  ExpectHalfMixed(c, 20, kRed, highlight);
  // Cut: mixed with the dither colour (blue).
  ExpectHalfMixed(c, 40, kRed, kBlue);
  EXPECT_EQ(c.At(40, 0), kWhite);
  // Disabled: the draw-state look, no red left.
  const uint32_t disabled = c.At(68, 8);
  EXPECT_NE(disabled, kRed);
  EXPECT_EQ((disabled >> 16) & 0xFF, disabled & 0xFF);  // grey
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(c.At(80 + x, y), c.At(60 + x, y)) << x << "," << y;

  // Another list's image, by this list's key.
  plixImageList other;
  ASSERT_TRUE(other.Create());
  ASSERT_TRUE(other.AddFromFile(Fixture(L"blue.ico"), IMAGE_ICON));
  Canvas e(16, 16, RGB(255, 255, 255));
  f.list.DrawImage(L"red", e.dc, 0, 0, false, false, false, 0xFFFFFFFF, other.hIml());
  EXPECT_EQ(e.At(8, 8), kBlue);
}

TEST(ImageList, SwapOrCopyExchangesKeysEitherWay) {
  Filled f;
  f.list.SwapOrCopyImage(L"red", L"blue", 1);
  EXPECT_EQ(Centres(f.list), (std::vector<uint32_t>{kBlue, kGreen, kRed}));
  EXPECT_EQ(f.list.ItemIndex(L"red"), 2);
  f.list.SwapOrCopyImage(1, 2, 0);  // image 2 (green) onto image 1
  EXPECT_EQ(Centres(f.list), (std::vector<uint32_t>{kGreen, kGreen, kRed}));
  EXPECT_EQ(f.list.ItemKey(1), L"green");
  EXPECT_EQ(f.list.ItemKey(2), L"blue");
}

TEST(ImageList, TellsTheHostWhatChanged) {
  testing_support::TestWindow form({}, L"Korvanta image list host", WS_POPUP, 200, 100, false);
  controls::ControlHost host(form.hwnd());
  std::vector<std::wstring> names;
  auto link = host.PropertyChanged.Subscribe(
      [&](controls::UserControl&, const std::wstring& name) { names.push_back(name); });
  plixImageList list;
  ASSERT_TRUE(list.Create(host, L"imlTasks", 0, 0, 540, 540));
  EXPECT_NE(list.hIml(), nullptr);  // made when placed
  EXPECT_FALSE(list.Visible());
  EXPECT_EQ(controls::ControlKind(list.hwnd()), L"plixImageList");
  struct {
    std::function<void()> op;
    std::vector<std::wstring> sent;
  } cases[] = {
      {[&] { list.SetIconSizeX(32); }, {L"IconSizeX"}},
      {[&] { list.SetColourDepth(8); }, {L"ColourDepth"}},
      {[&] { list.Clear(); }, {L"Images", L"Size"}},
      {[&] { list.AddFromFile(Fixture(L"red.ico"), IMAGE_ICON, L"a"); },
       {L"Images", L"Size", L"Keys", L"KeyCount"}},
      {[&] { list.SetItemKey(1, L"b"); }, {L"KeyCount", L"Keys"}},
      {[&] { list.RemoveImage(L"b"); }, {L"Images", L"Size", L"Keys", L"KeyCount"}},
  };
  for (auto& c : cases) {
    names.clear();
    c.op();
    EXPECT_EQ(names, c.sent);
  }
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(list.SystemColourDepth(), GetDeviceCaps(screen, BITSPIXEL));
  ReleaseDC(nullptr, screen);
}

// An icon goes into a list through AddIconImage exactly as the platform's
// ImageList_ReplaceIcon puts it there: every look of it, on a coloured
// ground, pixel for pixel. The program's own pictures (alpha icons), in the
// 32-bit lists the list views use and the screen-depth ones of the
// toolbars, at sizes the files have and at one they lack.
TEST(ImageList, AddIconImageDrawsAsTheReplaceIconCall) {
  const struct {
    const char* file;
    int size;
  } icons[] = {{"resources/pictures/main_129.ico", 24}, {"resources/pictures/main_151.ico", 16},
               {"resources/pictures/main_122.ico", 32}, {"resources/pictures/list_ok.ico", 16},
               {"resources/pictures/main_129.ico", 30}};
  const UINT kinds[] = {ILC_COLOR32 | ILC_MASK, ILC_COLOR32, ILC_COLORDDB | ILC_MASK};
  const UINT looks[] = {ILD_TRANSPARENT, ILD_NORMAL, ILD_TRANSPARENT | ILD_BLEND50, ILD_MASK};
  for (const auto& icon_file : icons) {
    const int size = icon_file.size;
    HICON icon = static_cast<HICON>(LoadImageW(nullptr,
                                               testing_support::SourcePath(icon_file.file).c_str(),
                                               IMAGE_ICON, size, size, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr) << icon_file.file;
    for (UINT kind : kinds) {
      SCOPED_TRACE(std::string(icon_file.file) + " " + std::to_string(size) + " kind " +
                   std::to_string(kind));
      HIMAGELIST platform = ImageList_Create(size, size, kind, 0, 4);
      HIMAGELIST ours = ImageList_Create(size, size, kind, 0, 4);
      // A second image, so the index returned is not only the first one's.
      ASSERT_EQ(ImageList_ReplaceIcon(platform, -1, icon), 0);
      const bool colour32 = kind != (ILC_COLORDDB | ILC_MASK);
      ASSERT_EQ(controls::AddIconImage(ours, icon, colour32), 0);
      ASSERT_EQ(ImageList_ReplaceIcon(platform, -1, icon), 1);
      ASSERT_EQ(controls::AddIconImage(ours, icon, colour32), 1);
      for (UINT look : looks)
        EXPECT_EQ(DifferingPixels(platform, ours, 1, size, look), 0) << "look " << look;
      ImageList_Destroy(platform);
      ImageList_Destroy(ours);
    }
    DestroyIcon(icon);
  }
  EXPECT_EQ(controls::AddIconImage(nullptr, nullptr, true), -1);
}

BOOL CALLBACK KeepGroupName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<int>*>(out)->push_back(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}

// The entry read from an icon group's bytes is the one the platform's
// lookup picks, for every icon group of the test program at sizes it has and
// lacks; bytes cut short or not a group give none.
TEST(ImageList, ExactIconEntryIsThePlatformsPick) {
  HMODULE module = GetModuleHandleW(nullptr);
  std::vector<int> groups;
  EnumResourceNamesW(module, RT_GROUP_ICON, KeepGroupName, reinterpret_cast<LONG_PTR>(&groups));
  ASSERT_FALSE(groups.empty());
  bool found = false;
  for (int id : groups) {
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), RT_GROUP_ICON);
    ASSERT_NE(res, nullptr);
    auto* bytes = static_cast<uint8_t*>(LockResource(LoadResource(module, res)));
    const size_t size = SizeofResource(module, res);
    for (int px : {16, 20, 24, 32, 48, 256}) {
      const int entry = controls::ExactIconEntry(bytes, size, px, px);
      if (!entry) continue;
      found = true;
      EXPECT_EQ(entry, LookupIconIdFromDirectoryEx(bytes, TRUE, px, px, LR_DEFAULTCOLOR))
          << "group " << id << " at " << px;
    }
    EXPECT_EQ(controls::ExactIconEntry(bytes, 6 + 13, 16, 16), 0) << "group " << id << " cut short";
  }
  EXPECT_TRUE(found) << "no 32-bit entry of an exact size in any group";
  const uint8_t cursor_group[] = {0, 0, 2, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 1, 0, 0, 7, 0};
  EXPECT_EQ(controls::ExactIconEntry(cursor_group, sizeof(cursor_group), 16, 16), 0);
  const uint8_t icon_group[] = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 1, 0, 0, 7, 0};
  EXPECT_EQ(controls::ExactIconEntry(icon_group, sizeof(icon_group), 16, 16), 7);
  EXPECT_EQ(controls::ExactIconEntry(icon_group, sizeof(icon_group), 24, 24), 0);
  EXPECT_EQ(controls::ExactIconEntry(nullptr, 0, 16, 16), 0);
}

// An icon resource of the test program goes into a list through
// AddResourceIconImage exactly as loading it and the platform's
// ImageList_ReplaceIcon put it there (plixImageList.AddFromResourceID's
// way): every look of it, on a coloured ground, pixel for pixel. The
// program's pictures (32-bit, alpha) in the main window's 8-bit pane list,
// the list views' 32-bit lists and the toolbars' screen-depth ones, at sizes
// the resources have and at one they lack.
TEST(ImageList, ResourceIconImageDrawsAsTheReplaceIconCall) {
  const int ids[] = {136, 147, 157, 120, 309};
  const struct {
    UINT kind;
    int size;
  } lists[] = {{ILC_COLOR8 | ILC_MASK, 16}, {ILC_COLOR32 | ILC_MASK, 16},
               {ILC_COLORDDB | ILC_MASK, 24}, {ILC_COLOR8 | ILC_MASK, 24},
               {ILC_COLOR8 | ILC_MASK, 20}, {ILC_COLOR4 | ILC_MASK, 16},
               {ILC_COLORDDB | ILC_MASK, 16}, {ILC_COLOR32 | ILC_MASK, 24}};
  const UINT looks[] = {ILD_TRANSPARENT, ILD_NORMAL, ILD_TRANSPARENT | ILD_BLEND50, ILD_MASK};
  HMODULE module = GetModuleHandleW(nullptr);
  for (int id : ids) {
    for (const auto& l : lists) {
      SCOPED_TRACE("icon " + std::to_string(id) + " kind " + std::to_string(l.kind) + " size " +
                   std::to_string(l.size));
      const int size = l.size;
      HIMAGELIST platform = ImageList_Create(size, size, l.kind, 0, 4);
      HIMAGELIST ours = ImageList_Create(size, size, l.kind, 0, 4);
      HICON icon = static_cast<HICON>(
          LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
      ASSERT_NE(icon, nullptr);
      // A second image, so the index returned is not only the first one's.
      ASSERT_EQ(ImageList_ReplaceIcon(platform, -1, icon), 0);
      ASSERT_EQ(ImageList_ReplaceIcon(platform, -1, icon), 1);
      DestroyIcon(icon);
      const bool colour32 = (l.kind & 0xFE) == ILC_COLOR32;
      ASSERT_EQ(controls::AddResourceIconImage(ours, module, id, colour32), 0);
      ASSERT_EQ(controls::AddResourceIconImage(ours, module, id, colour32), 1);
      for (UINT look : looks)
        EXPECT_EQ(DifferingPixels(platform, ours, 1, size, look), 0) << "look " << look;
      ImageList_Destroy(platform);
      ImageList_Destroy(ours);
    }
  }
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 0, 4);
  EXPECT_EQ(controls::AddResourceIconImage(list, module, 4321, false), -1);  // no such icon
  EXPECT_EQ(controls::AddResourceIconImage(nullptr, module, 136, false), -1);
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  ImageList_Destroy(list);
}

}  // namespace
