/*
 * Wraps a Windows image list as a control whose images are found by number or key. Create makes
 * the native list and Destroy drops it together with its keys; the adding methods do nothing
 * without a list. Loaded files, resources and picture box blocks mostly end in AddFromHandle,
 * which adds the image and lets the key table place it. Lookups go through ItemIndex, which raises
 * error 9 for an unknown key. The free functions at the top draw and add images for a list handle
 * given by the caller.
 */
#include "controls/images/image_list.h"

#include "controls/base/control_error.h"

namespace controls {

int32_t DisplayColourDepth() {
  HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 0;
  int bits = GetDeviceCaps(dc, BITSPIXEL);
  DeleteDC(dc);
  return bits;
}

// For a 32-bit list the icon's own colour and mask bitmaps are added directly, provided their size
// is that of the list. In other cases ImageList_ReplaceIcon with index -1 appends the icon and
// scales it as needed.
int AddIconImage(HIMAGELIST list, HICON icon, bool colour32) {
  if (!list || !icon) return -1;
  int cx = 0, cy = 0;
  ICONINFO info{};
  if (!colour32 || !ImageList_GetIconSize(list, &cx, &cy) || !GetIconInfo(icon, &info))
    return ImageList_ReplaceIcon(list, -1, icon);
  BITMAP colour{};
  const bool fits = info.hbmColor && info.hbmMask &&
                    GetObjectW(info.hbmColor, sizeof(colour), &colour) && colour.bmWidth == cx &&
                    colour.bmHeight == cy;
  // -2 marks "not tried", because ImageList_Add answers -1 for its own failure. That -1 is
  // returned as it is, without a second attempt through ReplaceIcon.
  const int added = fits ? ImageList_Add(list, info.hbmColor, info.hbmMask) : -2;
  // GetIconInfo creates both bitmaps for the caller, so they must be deleted here or each add
  // would leak two GDI objects.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return added == -2 ? ImageList_ReplaceIcon(list, -1, icon) : added;
}

void DrawListImage(HIMAGELIST list, HIMAGELIST own_list, int p, HDC dc, int x, int y,
                   bool selected, bool cut, bool disabled, uint32_t cut_dither_colour, int cx,
                   int cy) {
  if (p < 0 || !dc) return;
  const UINT style = (selected || cut) ? (ILD_TRANSPARENT | ILD_BLEND50) : ILD_TRANSPARENT;
  if (cut) {
    int32_t fore = mDeclares::TranslateColor(cut_dither_colour);
    // A dither colour that cannot be translated falls back to the window background colour.
    if (fore == -1) fore = static_cast<int32_t>(GetSysColor(COLOR_WINDOW));
    ImageList_DrawEx(list, p, dc, x, y, 0, 0, CLR_NONE, static_cast<COLORREF>(fore), style);
  } else if (disabled) {
    // DrawStateW greys an icon, not an image list entry, so a temporary icon is made from own_list
    // and destroyed after drawing. Without own_list nothing is drawn in this state.
    HICON icon = own_list ? ImageList_GetIcon(own_list, p, ILD_TRANSPARENT) : nullptr;
    if (!icon) return;
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, cx, cy,
               DST_ICON | DSS_DISABLED);
    DestroyIcon(icon);
  } else {
    ImageList_Draw(list, p, dc, x, y, style);
  }
}

namespace {

// Exchanges two images of one list through icon copies (image and mask):
// Wine's ILCF_SWAP within one list leaves one of the two black.
void SwapListImages(HIMAGELIST list, int a, int b) {
  if (a == b) return;
  HICON icon_a = ImageList_GetIcon(list, a, ILD_TRANSPARENT);
  HICON icon_b = ImageList_GetIcon(list, b, ILD_TRANSPARENT);
  // Both copies are taken before either slot is overwritten. If one of them cannot be made,
  // neither slot changes.
  if (icon_a && icon_b) {
    ImageList_ReplaceIcon(list, a, icon_b);
    ImageList_ReplaceIcon(list, b, icon_a);
  }
  if (icon_a) DestroyIcon(icon_a);
  if (icon_b) DestroyIcon(icon_b);
}

// The key rules move images of the real list through this.
class ListSlots : public ImageSlots {
 public:
  // The handle is borrowed: the control still owns the list, and a ListSlots lives only for the
  // add that made it.
  explicit ListSlots(HIMAGELIST list) : list_(list) {}
  int Count() const override { return ImageList_GetImageCount(list_); }
  void SwapImages(int a, int b) override { SwapListImages(list_, a, b); }

 private:
  HIMAGELIST list_;
};

void FreeLoaded(HANDLE image, int16_t type) {
  if (!image) return;
  if (type == IMAGE_BITMAP)
    DeleteObject(image);
  else if (type == IMAGE_CURSOR)
    DestroyCursor(static_cast<HCURSOR>(image));
  else
    DestroyIcon(static_cast<HICON>(image));
}

// A loaded image, freed by its type when the add is over (also when it raises).
struct LoadedImage {
  HANDLE image;
  int16_t type;
  ~LoadedImage() { FreeLoaded(image, type); }
};

}  // namespace

plixImageList::plixImageList() : keys_(os::ProgramFileTitle() + L".plixImageList") {}

plixImageList::~plixImageList() { Destroy(); }

void plixImageList::InitProperties() {
  SetVisible(false);
  SetControlKind(hwnd(), kImageListTypeName);
  Create();
}

void plixImageList::Notify(std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names) PropertyChanged(name);
}

void plixImageList::SetIconSizeX(int32_t pixels) {
  size_x_ = pixels;
  Notify({L"IconSizeX"});
}
void plixImageList::SetIconSizeY(int32_t pixels) {
  size_y_ = pixels;
  Notify({L"IconSizeY"});
}
void plixImageList::SetColourDepth(int32_t depth) {
  depth_ = depth;
  Notify({L"ColourDepth"});
}

// Counts 0 without a list, so a lookup by number then raises error 9.
int16_t plixImageList::ImageCount() const {
  return list_ ? static_cast<int16_t>(ImageList_GetImageCount(list_)) : 0;
}

// The result is 0-based as the image list calls need it, whereas ItemKey and SetItemKey take a
// 1-based index. An unknown key raises, so a returned position is not negative.
int32_t plixImageList::ItemIndex(const ImageKey& key) const {
  return keys_.Position(key, ImageCount());
}

std::wstring plixImageList::ItemKey(int32_t index) const {
  keys_.CheckNumber(index, ImageCount());
  return keys_.Key(index - 1);
}

void plixImageList::SetItemKey(int32_t index, const ImageKey& key) {
  keys_.CheckNumber(index, ImageCount());
  keys_.Store(index - 1, key);
  Notify({L"KeyCount", L"Keys"});
}

// ImageList_GetIcon makes a new icon, which the caller must destroy. ItemPicture instead passes it
// to a picture that takes ownership.
HICON plixImageList::ItemCopyOfIcon(const ImageKey& key) const {
  int p = ItemIndex(key);
  return list_ ? ImageList_GetIcon(list_, p, ILD_TRANSPARENT) : nullptr;
}

std::shared_ptr<controls::Picture> plixImageList::ItemPicture(const ImageKey& key) const {
  return mDeclares::IconToPicture(ItemCopyOfIcon(key));
}

std::shared_ptr<controls::Picture> plixImageList::ImagePictureStrip(const ImageKey& start_key,
                                                          const ImageKey& end_key,
                                                          uint32_t back_colour) const {
  if (!list_) return nullptr;
  const int count = ImageCount();
  int s = start_key.Missing() ? 0 : ItemIndex(start_key);
  int e = end_key.Missing() ? count - 1 : ItemIndex(end_key);
  if (e <= s || e < 0) return nullptr;
  HWND host_window = hwnd() ? hwnd() : (Host() ? Host()->hwnd() : nullptr);
  HDC window_dc = GetDC(host_window);
  if (!window_dc) return nullptr;
  HDC dc = CreateCompatibleDC(window_dc);
  // The bitmap is made compatible with the window's DC, because a new memory DC holds a monochrome
  // bitmap and would yield a monochrome strip.
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(window_dc, count * size_x_, size_y_) : nullptr;
  ReleaseDC(host_window, window_dc);
  if (!bitmap) {
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, count * size_x_, size_y_};
  HBRUSH brush = CreateSolidBrush(ResolveColour(back_colour));
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // The strip is as wide as the whole list and each image keeps its own column. In a list of four
  // 16-pixel images, keys 2 to 3 draw at x = 16 and x = 32 of 64 pixels, and the rest stays
  // background.
  for (int p = s; p <= e; ++p) ImageList_Draw(list_, p, dc, p * size_x_, 0, ILD_TRANSPARENT);
  // The bitmap must leave the DC before the DC is deleted and the picture takes the bitmap over.
  SelectObject(dc, old);
  DeleteDC(dc);
  return mDeclares::BitmapToPicture(bitmap);
}

bool plixImageList::Create() {
  Destroy();
  // Size and depth are read here; their setters only store the value and notify, so an existing
  // list keeps its old format until Create runs again. The list starts with room for 4 images and
  // grows by 4.
  HIMAGELIST list = ImageList_Create(size_x_, size_y_, static_cast<UINT>(depth_) | ILC_MASK, 4, 4);
  if (!list || list == reinterpret_cast<HIMAGELIST>(-1)) return false;
  list_ = list;
  return true;
}

// Clearing the handle lets this run repeatedly, as Create and the destructor both call it. The
// keys go with the images, since a key left behind would name an image that is gone.
void plixImageList::Destroy() {
  if (list_) ImageList_Destroy(list_);
  list_ = nullptr;
  keys_.Clear();
}

void plixImageList::Clear() {
  Create();
  keys_.Clear();
  Notify({L"Images", L"Size"});
}

// The image stays the caller's to free, whether the add succeeds or not.
bool plixImageList::AddFromHandle(HANDLE image, int16_t type, const ImageKey& key,
                                  int32_t back_colour, const ImageKey& key_after) {
  if (!list_ || !image) return false;
  // The insert position is resolved before the image is added, so an unknown key_after raises
  // while the list is still unchanged.
  const int insert_at = keys_.InsertPosition(key_after, ImageCount());
  int added;
  if (type == IMAGE_BITMAP) {
    COLORREF mask = static_cast<COLORREF>(back_colour);
    // A back colour of -1 takes the bitmap's top-left pixel as the transparent colour, which
    // requires selecting the bitmap into a DC for a moment.
    if (back_colour == -1) {
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      ReleaseDC(nullptr, screen);
      HGDIOBJ old = SelectObject(dc, image);
      mask = GetPixel(dc, 0, 0);
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    added = ImageList_AddMasked(list_, static_cast<HBITMAP>(image), mask);
  } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    added = ImageList_ReplaceIcon(list_, -1, static_cast<HICON>(image));
  } else {
    return false;  // no loader type of that number
  }
  if (added == -1) return false;
  ListSlots slots(list_);
  keys_.Added(added, insert_at, key, slots);
  return true;
}

bool plixImageList::AddFromFile(const std::wstring& file, int16_t type, const ImageKey& key,
                                bool map_sys_colours, int32_t back_colour,
                                const ImageKey& key_after) {
  bool added = false;
  if (list_) {
    UINT flags = LR_LOADFROMFILE | (map_sys_colours ? LR_LOADMAP3DCOLORS : 0);
    // Icons and cursors are loaded at the list's image size; for a bitmap, 0 by 0 keeps its own
    // size.
    const bool sized = type == IMAGE_ICON || type == IMAGE_CURSOR;
    HANDLE image = LoadImageW(nullptr, file.c_str(), type, sized ? size_x_ : 0,
                              sized ? size_y_ : 0, flags);
    if (image) {
      LoadedImage loaded{image, type};
      added = AddFromHandle(image, type, key, back_colour, key_after);
    }
  }
  // Listeners are notified even when nothing was added, but an error raised by the add skips this
  // line.
  Notify({L"Images", L"Size", L"Keys", L"KeyCount"});
  return added;
}

bool plixImageList::AddFromResourceID(int32_t id, HINSTANCE module, int16_t type,
                                      const ImageKey& key, bool map_sys_colours,
                                      int32_t back_colour, const ImageKey& key_after) {
  if (!list_) return false;
  if (type == IMAGE_ICON && !map_sys_colours) {
    // Straight from the resource's bytes: the same image, no icon made.
    const int insert_at = keys_.InsertPosition(key_after, ImageCount());
    const int added = AddResourceIconImage(list_, module, id, depth_ == ILC_COLOR32);
    if (added == -1) return false;
    ListSlots slots(list_);
    keys_.Added(added, insert_at, key, slots);
    return true;
  }
  UINT flags = map_sys_colours ? LR_LOADMAP3DCOLORS : 0;
  HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(id), type, 0, 0, flags);
  if (!image) return false;
  LoadedImage loaded{image, type};
  return AddFromHandle(image, type, key, back_colour, key_after);
}

// Copies a block of at most 16 by 16 pixels from hdc into a bitmap of the list's image size,
// filled first with the back colour. The same colour is then passed on as the mask, so the
// uncovered part becomes transparent. The answer is 1 or 0, not a position.
int32_t plixImageList::AddFromPictureBox(HDC hdc, Surface& picture_box, const ImageKey& key,
                                         int32_t left, int32_t top, int32_t back_colour) {
  if (!list_) return 0;
  HDC dc = CreateCompatibleDC(hdc);
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(hdc, size_x_, size_y_) : nullptr;
  if (!bitmap) {
    if (dc) DeleteDC(dc);
    return 0;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF back;
  if (back_colour == -1) {
    back = GetPixel(picture_box.hDC(), 0, 0);
  } else {
    int32_t translated = mDeclares::TranslateColor(static_cast<uint32_t>(back_colour));
    // Light grey stands in for a back colour that cannot be translated.
    back = translated == -1 ? RGB(192, 192, 192) : static_cast<COLORREF>(translated);
  }
  RECT all{0, 0, size_x_, size_y_};
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // The picture box's picture bounds the block.
  SIZE picture{0, 0};
  if (picture_box.Picture().picture) picture = picture_box.Picture().picture->SizePixels();
  // With a picture 40 pixels wide, left = 30 copies 10 columns, left = 10 copies 16, and left = 40
  // gives 0, so nothing is copied and the block stays plain background.
  int w = picture.cx - left < 16 ? picture.cx - left : 16;
  int h = picture.cy - top < 16 ? picture.cy - top : 16;
  if (w > 0 && h > 0) BitBlt(dc, 0, 0, w, h, hdc, left, top, SRCCOPY);
  // A bitmap can be selected into only one DC at a time, so it is released here before the image
  // list needs it.
  SelectObject(dc, old);
  bool added = false;
  try {
    added = AddFromHandle(bitmap, IMAGE_BITMAP, key, static_cast<int32_t>(back));
  } catch (...) {
    // AddFromHandle does not free the bitmap, so the error path has to release bitmap and DC
    // itself before passing the error on.
    DeleteObject(bitmap);
    DeleteDC(dc);
    throw;
  }
  DeleteObject(bitmap);
  DeleteDC(dc);
  return added ? 1 : 0;
}

void plixImageList::RemoveImage(const ImageKey& key) {
  if (!list_) return;
  int p = ItemIndex(key);
  ImageList_Remove(list_, p);
  // ImageCount is read after the removal and so already gives the new count, which the key table
  // then takes as its size.
  keys_.Removed(p, ImageCount());
  Notify({L"Images", L"Size", L"Keys", L"KeyCount"});
}

void plixImageList::DrawImage(const ImageKey& key, HDC dc, int16_t x, int16_t y, bool selected,
                              bool cut, bool disabled, uint32_t cut_dither_colour,
                              HIMAGELIST external) const {
  int p = ItemIndex(key);
  if (p < 0) return;
  // The position comes from this control's own keys even when an external list supplies the image,
  // so p must stand for the same image in both lists.
  DrawListImage(external ? external : list_, list_, p, dc, x, y, selected, cut, disabled,
                cut_dither_colour, size_x_, size_y_);
}

void plixImageList::SwapOrCopyImage(const ImageKey& src, const ImageKey& dst, int32_t swap) {
  if (!list_) return;
  // Both keys are resolved before an image is touched, so an unknown one raises with the list
  // unchanged.
  int s = ItemIndex(src);
  int d = ItemIndex(dst);
  if (s < 0 || d < 0) return;
  if (swap)
    SwapListImages(list_, s, d);
  else
    ImageList_Copy(list_, s, list_, d, ILCF_MOVE);
  keys_.SwapKeys(s, d);
  Notify({L"Images", L"Size"});
}

}  // namespace controls
