/*
 * Turns a key into an index in the shell's icon list and draws or copies the icon found there.
 * Create has to succeed first, because it stores the handle that copying, strips and ordinary
 * drawing take their icons from. Each of these sends its keys through ItemIndex, so numbers and
 * paths behave alike everywhere. Failures come back as null, false or icon 0.
 */
#include "controls/images/system_image_list.h"

#include <shellapi.h>

#include "controls/images/image_list.h"

namespace controls {

int32_t cPLIXSysImageList::SystemColourDepth() const { return DisplayColourDepth(); }

bool cPLIXSysImageList::Create() {
  list_ = nullptr;
  SHFILEINFOW info{};
  // Width 16 asks for the small list, 32 for the large one. A width set later does not change
  // list_ until Create runs again.
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | (size_x_ < 32 ? SHGFI_SMALLICON : 0);
  DWORD_PTR answer =
      SHGetFileInfoW(L".txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), flags);
  if (answer == 0 || answer == static_cast<DWORD_PTR>(-1)) return false;
  list_ = reinterpret_cast<HIMAGELIST>(answer);
  return true;
}

int32_t cPLIXSysImageList::ItemIndex(const ImageKey& key, bool force_load_from_disk) const {
  if (auto n = key.Number()) return static_cast<int32_t>(*n);
  SHFILEINFOW info{};
  // With the attributes flag the name alone decides, so the file need not exist; without it the
  // shell looks at the file itself.
  UINT flags = SHGFI_SYSICONINDEX | (size_x_ < 32 ? SHGFI_SMALLICON : 0) |
               (force_load_from_disk ? 0 : SHGFI_USEFILEATTRIBUTES);
  const std::wstring path = key.Text();
  if (!SHGetFileInfoW(path.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), flags)) return 0;
  return info.iIcon;
}

// The caller owns the returned icon and must destroy it.
HICON cPLIXSysImageList::ItemCopyOfIcon(const ImageKey& key) const {
  if (!list_) return nullptr;
  return ImageList_GetIcon(list_, ItemIndex(key), ILD_TRANSPARENT);
}

std::shared_ptr<Picture> cPLIXSysImageList::ItemPicture(const ImageKey& key) const {
  return IconToPicture(ItemCopyOfIcon(key));
}

void cPLIXSysImageList::DrawImage(const ImageKey& key, HDC dc, int16_t x, int16_t y,
                                  bool selected, bool cut, bool disabled,
                                  uint32_t cut_dither_colour, HIMAGELIST external) const {
  if (!list_ && !external) return;
  DrawListImage(external ? external : list_, list_, ItemIndex(key), dc, x, y, selected, cut,
                disabled, cut_dither_colour, size_x_, size_y_);
}

std::shared_ptr<Picture> cPLIXSysImageList::ImagePictureStrip(const std::vector<ImageKey>& keys,
                                                              uint32_t back_colour,
                                                              bool force_load_from_disk) const {
  if (!list_ || keys.empty()) return nullptr;
  HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return nullptr;
  HDC dc = CreateCompatibleDC(display);
  if (!dc) {
    DeleteDC(display);
    return nullptr;
  }
  const int width = static_cast<int>(keys.size()) * size_x_;
  // Made from the display, since a fresh memory DC holds a monochrome bitmap and would yield
  // another one.
  HBITMAP bitmap = CreateCompatibleBitmap(display, width, size_y_);
  HGDIOBJ old = bitmap ? SelectObject(dc, bitmap) : nullptr;
  if (!old) {
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteDC(display);
    return nullptr;
  }
  RECT all{0, 0, width, size_y_};
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(TranslateColor(back_colour)));
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  for (size_t i = 0; i < keys.size(); ++i)
    ImageList_Draw(list_, ItemIndex(keys[i], force_load_from_disk), dc,
                   static_cast<int>(i) * size_x_, 0, ILD_TRANSPARENT);
  // The bitmap must leave the DC before it is handed on as a picture.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteDC(display);
  return BitmapToPicture(bitmap);
}

}  // namespace controls
