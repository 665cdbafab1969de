#include <cstring>
#include <vector>

#include "controls/images/image_list.h"
#include "foundation/byte_view.h"

namespace controls {

namespace {

// A resource's bytes, or an empty view.
ByteView ResourceBytes(HMODULE module, const wchar_t* name, const wchar_t* type) {
  HRSRC found = FindResourceW(module, name, type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  return bytes ? ByteView(static_cast<const uint8_t*>(bytes), SizeofResource(module, found))
               : ByteView();
}

// An icon image's colour and mask as bitmaps of their own.
// blended: the colour over black by its alpha (none when it has no alpha).
struct IconBitmaps {
  HBITMAP colour = nullptr, mask = nullptr, no_mask = nullptr, blended = nullptr;
  ~IconBitmaps() {
    for (HBITMAP b : {colour, mask, no_mask, blended})
      if (b) DeleteObject(b);
  }
};

// A DIB section of the header's kind holding a copy of the bits (zeros without).
HBITMAP MakeDib(const BITMAPINFO* info, const void* bits, size_t size) {
  void* out = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &out, nullptr, 0);
  if (bitmap && out && bits) std::memcpy(out, bits, size);
  if (bitmap && !out) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

// The 32-bit image of an icon resource (BITMAPINFOHEADER, colour rows, mask
// rows, bottom-up, as the resource compiler stores it); false for any other
// kind (palette, PNG) or a size other than cx x cy.
bool ReadIcon(ByteView icon, int cx, int cy, IconBitmaps& out) {
  SpanReader r(icon);
  const uint32_t header = r.U32();
  const int32_t width = r.I32(), height = r.I32();
  const uint16_t planes = r.U16(), bits = r.U16();
  const uint32_t compression = r.U32();
  if (r.failed() || header < sizeof(BITMAPINFOHEADER) || width != cx || height != 2 * cy ||
      planes != 1 || bits != 32 || compression != BI_RGB)
    return false;
  const size_t colour_size = size_t(cx) * cy * 4;
  const size_t mask_size = (size_t(cx) + 31) / 32 * 4 * cy;
  const uint8_t* colour_bits = icon.Need(header, colour_size);
  const uint8_t* mask_bits = icon.Need(header + uint64_t(colour_size), mask_size);
  if (!colour_bits || !mask_bits) return false;
  BITMAPINFO colour_info{};
  colour_info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  colour_info.bmiHeader.biWidth = cx;
  colour_info.bmiHeader.biHeight = cy;
  colour_info.bmiHeader.biPlanes = 1;
  colour_info.bmiHeader.biBitCount = 32;
  colour_info.bmiHeader.biCompression = BI_RGB;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } mask_info{};
  mask_info.header = colour_info.bmiHeader;
  mask_info.header.biBitCount = 1;
  mask_info.colours[1] = {255, 255, 255, 0};
  const auto* mono = reinterpret_cast<const BITMAPINFO*>(&mask_info);
  out.colour = MakeDib(&colour_info, colour_bits, colour_size);
  // The platform's icon call draws an icon with alpha onto the new image's
  // black in lists deeper than 8 bits: each colour times its alpha.
  std::vector<uint8_t> blended(colour_bits, colour_bits + colour_size);
  bool alpha = false;
  for (size_t i = 0; i < colour_size; i += 4) {
    const unsigned a = blended[i + 3];
    alpha = alpha || a != 0;
    for (size_t c = 0; c < 3; ++c) blended[i + c] = static_cast<uint8_t>((blended[i + c] * a + 127) / 255);
  }
  if (alpha) {
    out.blended = MakeDib(&colour_info, blended.data(), colour_size);
    if (!out.blended) return false;
  }
  out.mask = MakeDib(mono, mask_bits, mask_size);
  out.no_mask = MakeDib(mono, nullptr, 0);  // all opaque
  return out.colour && out.mask && out.no_mask;
}

// The rows of image i in the list's own DIB section (none for another kind
// of bitmap): where they start, their stride and the bytes of one image row.
struct ListRows {
  uint8_t* first = nullptr;
  ptrdiff_t stride = 0;
  size_t bytes = 0;
  int bits = 0;  // per pixel
};

ListRows RowsOf(HIMAGELIST list, int i) {
  IMAGEINFO info{};
  DIBSECTION dib{};
  if (!ImageList_GetImageInfo(list, i, &info) || !info.hbmImage ||
      GetObjectW(info.hbmImage, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits ||
      dib.dsBm.bmBitsPixel % 8 != 0)
    return {};
  const BITMAP& bm = dib.dsBm;
  const RECT& rc = info.rcImage;
  if (rc.left < 0 || rc.top < 0 || rc.right > bm.bmWidth || rc.bottom > bm.bmHeight ||
      rc.right <= rc.left || rc.bottom <= rc.top)
    return {};
  const int pixel = bm.bmBitsPixel / 8;
  auto* bits = static_cast<uint8_t*>(bm.bmBits);
  ListRows rows;
  rows.bytes = size_t(rc.right - rc.left) * pixel;
  rows.bits = bm.bmBitsPixel;
  // A DIB section is bottom-up unless its header says otherwise.
  if (dib.dsBmih.biHeight > 0) {
    rows.first = bits + ptrdiff_t(bm.bmHeight - 1 - rc.top) * bm.bmWidthBytes + rc.left * pixel;
    rows.stride = -ptrdiff_t(bm.bmWidthBytes);
  } else {
    rows.first = bits + ptrdiff_t(rc.top) * bm.bmWidthBytes + rc.left * pixel;
    rows.stride = bm.bmWidthBytes;
  }
  return rows;
}

// Adds the colour (blended where the list is deeper than 8 bits) and mask as
// the platform's icon call does: the colour whole, also under the mask (list calls that take a mask clear the colour
// there, the icon call does not); -2 where the list's bitmap is not one
// this can reach.
int AddAsIconCall(HIMAGELIST list, const IconBitmaps& icon, int cy) {
  // First with no mask, so the colour goes in whole and in the list's own
  // colours; those rows are kept, the mask set, and the rows put back.
  const int added = ImageList_Add(list, icon.colour, icon.no_mask);
  if (added < 0) return -1;
  const ListRows rows = RowsOf(list, added);
  if (!rows.first) {
    ImageList_Remove(list, added);
    return -2;
  }
  HBITMAP colour = icon.colour;
  if (icon.blended && rows.bits > 8) {
    colour = icon.blended;
    if (!ImageList_Replace(list, added, colour, icon.no_mask)) {
      ImageList_Remove(list, added);
      return -1;
    }
  }
  GdiFlush();
  std::vector<uint8_t> kept(rows.bytes * cy);
  for (int y = 0; y < cy; ++y) std::memcpy(&kept[y * rows.bytes], rows.first + y * rows.stride, rows.bytes);
  if (!ImageList_Replace(list, added, colour, icon.mask)) {
    ImageList_Remove(list, added);
    return -1;
  }
  GdiFlush();
  for (int y = 0; y < cy; ++y) std::memcpy(rows.first + y * rows.stride, &kept[y * rows.bytes], rows.bytes);
  return added;
}

// The screen's depth, read once: each read costs the window server a
// display-settings check under Wine.
int ScreenBits() {
  static const int bits = [] {
    HDC screen = GetDC(nullptr);
    const int b = screen ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return b;
  }();
  return bits;
}

}  // namespace

int ExactIconEntry(const void* group, size_t size, int cx, int cy) {
  if (!group || ScreenBits() < 32) return 0;
  SpanReader r(ByteView(static_cast<const uint8_t*>(group), size));
  const uint16_t reserved = r.U16(), type = r.U16(), count = r.U16();
  if (r.failed() || reserved != 0 || type != 1) return 0;
  for (uint16_t i = 0; i < count; ++i) {
    // GRPICONDIRENTRY: width, height (0 for 256), colours, reserved, planes,
    // bits, bytes, id.
    const uint8_t width = r.U8(), height = r.U8();
    r.Skip(4);
    const uint16_t bits = r.U16();
    r.Skip(4);
    const uint16_t id = r.U16();
    if (r.failed()) return 0;
    if ((width ? width : 256) == cx && (height ? height : 256) == cy && bits == 32) return id;
  }
  return 0;
}

int AddResourceIconImage(HIMAGELIST list, HMODULE module, int id, bool colour32) {
  int cx = 0, cy = 0;
  if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return -1;
  // The group's entry the platform's loader picks for this size and screen.
  const ByteView group = ResourceBytes(module, MAKEINTRESOURCEW(id), RT_GROUP_ICON);
  int icon_id = group.empty() ? 0 : ExactIconEntry(group.data(), group.size(), cx, cy);
  if (!icon_id && !group.empty())
    icon_id = LookupIconIdFromDirectoryEx(const_cast<uint8_t*>(group.data()), TRUE, cx, cy,
                                          LR_DEFAULTCOLOR);
  IconBitmaps icon;
  if (icon_id && ReadIcon(ResourceBytes(module, MAKEINTRESOURCEW(icon_id), RT_ICON), cx, cy, icon)) {
    const int added = colour32 ? ImageList_Add(list, icon.colour, icon.mask)
                               : AddAsIconCall(list, icon, cy);
    if (added != -2) return added;
  }
  // Any other kind of icon or list: the platform's way.
  HICON loaded = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
  if (!loaded) return -1;
  const int added = ImageList_ReplaceIcon(list, -1, loaded);
  DestroyIcon(loaded);
  return added;
}

}  // namespace controls
