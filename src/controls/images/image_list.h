// plixImageList: an invisible custom control that owns one common-controls
// image list and gives every image a text key (controls/images/image_list_keys.h).
// Owners set the size and colour depth, call Create, add images from
// handles, files, resources or a picture box, look them up by 1-based number
// or key and draw them normal, selected, cut or disabled.
//
//   controls::plixImageList icons;
//   icons.SetColourDepth(8);
//   icons.Create();
//   icons.AddFromResourceID(101, GetModuleHandleW(nullptr), IMAGE_ICON, L"scan");
//   icons.DrawImage(L"scan", dc, 4, 4);
//
// Unknown keys and numbers out of range raise error 9 (ControlError, source
// "<program>.plixImageList"). The control keeps no settings; it reports
// changes to its host by name. Win32, user-interface thread only.
#pragma once
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/base/control_host.h"
#include "controls/images/image_list_keys.h"
#include "controls/images/picture.h"

namespace controls {

// The control's type name, by which a task pane tells it apart.
inline constexpr wchar_t kImageListTypeName[] = L"plixImageList";

// Bits per pixel of the display.
int32_t DisplayColourDepth();

// Appends an icon to a list as ImageList_ReplaceIcon(list, -1, icon) does,
// and returns its index (-1 on failure); colour32: the list was made with
// ILC_COLOR32 (it keeps alpha). An icon already of the list's size goes in
// through its own bitmaps: the platform's call first reloads the icon from
// its resource, which costs the window server dozens of round trips per
// icon under Wine. Other lists get the platform's call (a copy of the
// bitmaps would cost it as much).
int AddIconImage(HIMAGELIST list, HICON icon, bool colour32);

// Appends icon resource id of module to a list as loading it and the
// platform's ImageList_ReplaceIcon would, and returns its index (-1 on
// failure). A 32-bit image of the list's size goes in from the resource's
// bytes: no icon is made, and under Wine each icon made and reloaded costs
// the window server several round trips. colour32: the list was made with
// ILC_COLOR32. Other kinds of icon or list take the platform's way.
int AddResourceIconImage(HIMAGELIST list, HMODULE module, int id, bool colour32);

// The id of the icon group's (RT_GROUP_ICON bytes) entry the platform's
// loader picks for cx x cy on this screen, when that is a 32-bit image of
// exactly that size: the first such entry on a screen of 32 bits. 0 when the
// group has none or the screen is shallower (then only the platform's
// LookupIconIdFromDirectoryEx knows, which costs the window server round
// trips under Wine).
int ExactIconEntry(const void* group, size_t size, int cx, int cy);

// Draws image p of list in one of the looks the image lists share: cut
// (50 % blended, foreground the dither colour), else disabled (the platform's
// draw-state call on an icon copy of image p of own_list, cx × cy), else
// normal or selected (50 % blended). Transparent in every look.
void DrawListImage(HIMAGELIST list, HIMAGELIST own_list, int p, HDC dc, int x, int y,
                   bool selected, bool cut, bool disabled, uint32_t cut_dither_colour, int cx,
                   int cy);

class plixImageList : public UserControl {
 public:
  plixImageList();
  ~plixImageList() override;
  using UserControl::Create;  // placing it on a form

  int32_t IconSizeX() const { return size_x_; }
  void SetIconSizeX(int32_t pixels);
  int32_t IconSizeY() const { return size_y_; }
  void SetIconSizeY(int32_t pixels);
  int32_t ColourDepth() const { return depth_; }
  void SetColourDepth(int32_t depth);
  int16_t ImageCount() const;
  HIMAGELIST hIml() const { return list_; }
  int32_t SystemColourDepth() const { return DisplayColourDepth(); }

  int32_t ItemIndex(const ImageKey& key) const;
  std::wstring ItemKey(int32_t index) const;
  void SetItemKey(int32_t index, const ImageKey& key);
  bool KeyExists(const std::wstring& key) const { return keys_.Exists(key); }
  std::shared_ptr<controls::Picture> ItemPicture(const ImageKey& key) const;
  HICON ItemCopyOfIcon(const ImageKey& key) const;
  // Images start..end side by side on the back colour, the bitmap as wide as
  // the whole list; none for fewer than two images in the range.
  std::shared_ptr<controls::Picture> ImagePictureStrip(const ImageKey& start_key = {},
                                             const ImageKey& end_key = {},
                                             uint32_t back_colour = 0x8000000F) const;

  bool Create();
  void Destroy();
  void Clear();
  // Types: IMAGE_BITMAP 0, IMAGE_ICON 1, IMAGE_CURSOR 2. A bitmap's mask
  // colour -1 is its top-left pixel. With key_after the image goes before
  // the one it names.
  bool AddFromHandle(HANDLE image, int16_t type, const ImageKey& key = {},
                     int32_t back_colour = -1, const ImageKey& key_after = {});
  bool AddFromFile(const std::wstring& file, int16_t type, const ImageKey& key = {},
                   bool map_sys_colours = false, int32_t back_colour = -1,
                   const ImageKey& key_after = {});
  bool AddFromResourceID(int32_t id, HINSTANCE module, int16_t type, const ImageKey& key = {},
                         bool map_sys_colours = false, int32_t back_colour = -1,
                         const ImageKey& key_after = {});
  // A 16 × 16 block of the picture box at (left, top) pixels of hdc; answers
  // 1 when an image was added, 0 otherwise.
  int32_t AddFromPictureBox(HDC hdc, Surface& picture_box, const ImageKey& key = {},
                            int32_t left = 0, int32_t top = 0, int32_t back_colour = -1);
  void RemoveImage(const ImageKey& key);
  void DrawImage(const ImageKey& key, HDC dc, int16_t x, int16_t y, bool selected = false,
                 bool cut = false, bool disabled = false,
                 uint32_t cut_dither_colour = 0xFFFFFFFF, HIMAGELIST external = nullptr) const;
  // swap 1 exchanges the images, 0 copies the image at dst onto src; the keys
  // are exchanged either way.
  void SwapOrCopyImage(const ImageKey& src, const ImageKey& dst, int32_t swap);

 protected:
  void InitProperties() override;

 private:
  void Notify(std::initializer_list<const wchar_t*> names);
  int32_t size_x_ = 16, size_y_ = 16, depth_ = 0;
  HIMAGELIST list_ = nullptr;
  ImageKeyTable keys_;
};

}  // namespace controls
