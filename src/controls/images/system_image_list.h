// cPLIXSysImageList: the shell's own list of file-type icons, small (width
// below 32) or large. It finds the icon of a path, or of a file type alone
// without touching the disk, draws it like plixImageList draws and copies it
// out. It only holds the shell's handle and never destroys the list.
//
// A key is a number (or numeric text), taken as the shell's icon index, or a
// path. Nothing is raised or logged: a failed Create leaves the handle 0, a
// path the shell cannot resolve is icon 0. Win32, user-interface thread only.
#pragma once
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/images/image_list_keys.h"
#include "controls/images/picture.h"

namespace controls {

class cPLIXSysImageList {
 public:
  cPLIXSysImageList() = default;
  ~cPLIXSysImageList() { Destroy(); }
  cPLIXSysImageList(const cPLIXSysImageList&) = delete;
  cPLIXSysImageList& operator=(const cPLIXSysImageList&) = delete;

  int32_t IconSizeX() const { return size_x_; }
  void SetIconSizeX(int32_t pixels) { size_x_ = pixels; }
  int32_t IconSizeY() const { return size_y_; }
  void SetIconSizeY(int32_t pixels) { size_y_ = pixels; }
  HIMAGELIST hIml() const { return list_; }
  int32_t SystemColourDepth() const;

  // The list of ".txt" asked by attributes only; the small list below 32.
  bool Create();
  bool Clear() { return Create(); }
  // Forgets the handle; the shell's list stays.
  void Destroy() { list_ = nullptr; }

  int32_t ItemIndex(const ImageKey& key, bool force_load_from_disk = false) const;
  std::shared_ptr<Picture> ItemPicture(const ImageKey& key) const;
  HICON ItemCopyOfIcon(const ImageKey& key) const;
  void DrawImage(const ImageKey& key, HDC dc, int16_t x, int16_t y, bool selected = false,
                 bool cut = false, bool disabled = false,
                 uint32_t cut_dither_colour = 0xFFFFFFFF, HIMAGELIST external = nullptr) const;
  // The keys' icons side by side, the first at x = 0, on the back colour.
  std::shared_ptr<Picture> ImagePictureStrip(const std::vector<ImageKey>& keys,
                                             uint32_t back_colour = 0x8000000F,
                                             bool force_load_from_disk = false) const;

  static std::shared_ptr<Picture> IconToPicture(HICON icon) {
    return mDeclares::IconToPicture(icon);
  }
  static std::shared_ptr<Picture> BitmapToPicture(HBITMAP bitmap) {
    return mDeclares::BitmapToPicture(bitmap);
  }
  static int32_t TranslateColor(uint32_t colour, HPALETTE palette = nullptr) {
    return mDeclares::TranslateColor(colour, palette);
  }

 private:
  int32_t size_x_ = 16, size_y_ = 16;
  HIMAGELIST list_ = nullptr;
};

}  // namespace controls
