// The image lists' page: a keyed image list of the system's icons drawn in
// its four looks, its picture strip, and the shell's file-type icons (small
// and large lists) with their strip.
#include <string>

#include "controls/base/standard_controls.h"
#include "controls/images/image_list.h"
#include "controls/images/system_image_list.h"
#include "demo_page.h"

namespace {

// Draws one still picture that compares a keyed list of four system icons with the shell's small
// and large file-type icons. InitProperties must fill all three lists before it calls DrawLooks,
// which reads them and paints everything into picLooks through its device context. The coordinates
// are pixels fixed by hand, so a change of icon size or row offset means checking the neighbouring
// rows too.
class ucImageListSample : public controls::UserControl {
 protected:
  void InitProperties() override {
    SetBackColor(0x8000000F);
    imlIcons.Create(*Host(), L"imlIcons", 0, 0, 540, 540);
    imlIcons.SetIconSizeX(32);
    imlIcons.SetIconSizeY(32);
    imlIcons.SetColourDepth(32);
    imlIcons.Create();
    const struct {
      LPCWSTR id;
      const wchar_t* key;
    } kIcons[] = {{IDI_APPLICATION, L"app"},
                  {IDI_WARNING, L"warning"},
                  {IDI_INFORMATION, L"info"},
                  {IDI_ERROR, L"error"}};
    // LoadIconW with a null instance returns shared system icons, which must not be destroyed, so
    // the loop keeps no handles.
    for (const auto& icon : kIcons)
      imlIcons.AddFromHandle(LoadIconW(nullptr, icon.id), IMAGE_ICON, icon.key);

    sysSmall.SetIconSizeX(16);
    sysSmall.Create();
    sysLarge.SetIconSizeX(32);
    sysLarge.SetIconSizeY(32);
    sysLarge.Create();

    picLooks.Create(nullptr, this, L"picLooks", 240, 240, 8400, 3600);
    picLooks.SetBackColor(0x80000005);
    // DrawLooks runs once and this class has no paint handler, so AutoRedraw and the scale mode
    // are set before any drawing.
    picLooks.SetAutoRedraw(true);
    picLooks.SetScaleMode(controls::kScalePixels);
    DrawLooks();
  }

 private:
  void Text(HDC dc, int x, int y, const std::wstring& text) {
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
  }

  void DrawLooks() {
    HDC dc = picLooks.hDC();
    SetBkMode(dc, TRANSPARENT);
    // The previous font is kept so that it can be selected back into the borrowed device context
    // before Refresh.
    HGDIOBJ old_font = SelectObject(dc, picLooks.FontHandle());
    const int row = 16, step = 120;
    Text(dc, 8, row, L"键控图像列表：");
    const wchar_t* kLooks[] = {L"普通", L"选中", L"剪切", L"禁用"};
    for (int look = 0; look < 4; ++look) {
      // Each look gets a 120-pixel column, so x runs 8, 128, 248, 368. Images 1 and 2 stand 40
      // pixels apart in it, and the caption 38 below their top clears the 32-pixel icons.
      const int x = 8 + look * step, y = row + 24;
      for (int n = 1; n <= 2; ++n)
        imlIcons.DrawImage(n, dc, static_cast<int16_t>(x + (n - 1) * 40), static_cast<int16_t>(y),
                           look == 1, look == 2, look == 3, 0x8000000F);
      Text(dc, x, y + 38, kLooks[look]);
    }
    Text(dc, 8, row + 92, L"图像条（" + std::to_wstring(imlIcons.ImageCount()) + L" 个图像）：");
    if (auto strip = imlIcons.ImagePictureStrip({}, {}, 0x00F0E0D0))
      strip->Render(dc, 8, row + 116);

    Text(dc, 8, row + 166, L"系统图像列表：小图标与大图标");
    const wchar_t* kTypes[] = {L".txt", L"x.exe", L".bat", L".ini", L".htm"};
    // Each type takes 64 pixels: a 16-pixel icon, a gap of 4, then a 32-pixel one. The fifth pair
    // starts at 264 and ends at 316, clear of the strip at 340.
    int x = 8;
    for (const wchar_t* type : kTypes) {
      sysSmall.DrawImage(type, dc, static_cast<int16_t>(x), row + 192);
      sysLarge.DrawImage(type, dc, static_cast<int16_t>(x + 20), row + 192);
      x += 64;
    }
    std::vector<controls::ImageKey> keys(std::begin(kTypes), std::end(kTypes));
    if (auto strip = sysLarge.ImagePictureStrip(keys, 0x80000005)) strip->Render(dc, 340, row + 192);
    SelectObject(dc, old_font);
    picLooks.Refresh();
  }

  controls::plixImageList imlIcons;
  controls::cPLIXSysImageList sysSmall, sysLarge;
  controls::PictureBox picLooks;
};

}  // namespace

void BuildPage_imageList(DemoPage& page) {
  page.Make<ucImageListSample>().Create(*page.host, L"ucImageListSample", 0, 0, 9000, 4200);
}
