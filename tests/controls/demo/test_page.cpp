// The host layer's own page: a custom control holding self-sizing labels, a
// retained picture box, an image, system-colour swatches and a timer.
#include <string>

#include "controls/base/screen_units.h"
#include "controls/base/standard_controls.h"
#include "controls/images/picture.h"
#include "demo_page.h"

namespace {

// Builds a page of hosted controls in InitProperties and holds them all as members, so they last
// as long as the page control. Most sit directly on the control, but lblOver is a child of
// picRetained and takes its place in that box's pixel scale. DrawRetained paints the box once
// through its device context, and the timer's handler later rewrites only lblTimer. BuildPage_test
// makes the control and puts it on the demo page.
class ucHostSample : public controls::UserControl {
 protected:
  void InitProperties() override {
    SetBackColor(0x8000000F);
    lblTitle.Create(*this, L"lblTitle", 240, 180, 6000, 400);
    lblTitle.SetBackStyle(0);
    lblTitle.SetAutoSize(true);
    controls::FontDescription bold = Font().Description();
    bold.Size = 12;
    bold.Bold = true;
    lblTitle.SetFont(bold);
    lblTitle.SetCaption(L"控件宿主：标签、图片框、图像与系统颜色");

    lblTwips.Create(*this, L"lblTwips", 240, 720, 6000, 300);
    lblTwips.SetBackStyle(0);
    lblTwips.SetAutoSize(true);
    // swprintf gets the buffer's length in characters. At 96 dots per inch both values are 1440 /
    // 96 = 15.
    wchar_t text[80];
    swprintf(text, 80, L"每像素缇数：%g × %g", controls::TwipsPerPixelX(),
             controls::TwipsPerPixelY());
    lblTwips.SetCaption(text);

    picRetained.Create(nullptr, this, L"picRetained", 240, 1200, 4200, 2400);
    picRetained.SetBackColor(0xFFFFFF);
    // AutoRedraw goes on before DrawRetained asks for hDC, so that the drawing lands in the
    // retained picture.
    picRetained.SetAutoRedraw(true);
    picRetained.SetScaleMode(controls::kScalePixels);
    DrawRetained();
    // LoadIconW returns a shared icon that must not be destroyed, so the picture is made from a
    // copy.
    picRetained.SetMouseIcon(
        {L"", mDeclares::IconToPicture(CopyIcon(LoadIconW(nullptr, IDI_WARNING)))});
    picRetained.SetMousePointer(controls::kPointerCustom);

    lblOver.Create(picRetained, L"lblOver", 16, 100, 200, 20);
    lblOver.SetBackStyle(0);
    lblOver.SetAutoSize(true);
    lblOver.SetForeColor(0x00800000);
    lblOver.SetCaption(L"透明标签在保留的绘图上");

    imgIcon.SetPicture(
        {L"", mDeclares::IconToPicture(CopyIcon(LoadIconW(nullptr, IDI_INFORMATION)))});
    imgIcon.Move(4800, 1200);

    const struct {
      uint32_t colour;
      const wchar_t* name;
    } kSwatches[] = {{0x80000005, L"窗口 0x80000005"},
                     {0x8000000F, L"按钮表面 0x8000000F"},
                     {0x8000000D, L"选中项 0x8000000D"},
                     {0x80000012, L"按钮文字 0x80000012"}};
    float top = 1920;
    // Indexes swatches and names together; both arrays have four places, so kSwatches may not grow
    // past four rows unless they grow too.
    int i = 0;
    for (const auto& s : kSwatches) {
      swatches[i].Create(nullptr, this, L"picSwatch" + std::to_wstring(i), 4800, top, 480, 300);
      swatches[i].SetBackColor(s.colour);
      names[i].Create(*this, L"lblSwatch" + std::to_wstring(i), 5400, top + 30, 3000, 300);
      names[i].SetBackStyle(0);
      names[i].SetAutoSize(true);
      names[i].SetCaption(s.name);
      top += 420;
      ++i;
    }

    lblTimer.Create(*this, L"lblTimer", 240, 3840, 6000, 300);
    lblTimer.SetBackStyle(0);
    lblTimer.SetAutoSize(true);
    lblTimer.SetCaption(L"计时器：0");
    // The increment comes first, so the first tick shows 1.
    tick_ = tmrCount.Timer.Subscribe(
        [this] { lblTimer.SetCaption(L"计时器：" + std::to_wstring(++ticks_)); });
    tmrCount.SetInterval(1000);
    tmrCount.SetEnabled(true);
  }

 private:
  void DrawRetained() {
    HDC dc = picRetained.hDC();
    RECT rc;
    GetClientRect(picRetained.hwnd(), &rc);
    for (int y = 0; y < rc.bottom; ++y) {  // a vertical gradient, white to blue
      // k runs from 0 in the top row to 255 in the bottom one; a single row would divide by zero,
      // hence the test. With 160 rows, row 80 gives k = 128 and the colour (191, 213, 255).
      int k = rc.bottom > 1 ? 255 * y / (rc.bottom - 1) : 0;
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(255 - k / 2, 255 - k / 3, 255));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, 0, y, nullptr);
      LineTo(dc, rc.right, y);
      // A pen still selected into a device context cannot be deleted, so the old one goes back
      // first.
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
    HGDIOBJ old = SelectObject(dc, red);
    Ellipse(dc, 16, 16, 76, 76);
    SelectObject(dc, old);
    DeleteObject(red);
    const std::wstring text = L"保留的绘图（重绘后仍在）";
    TextOutW(dc, 90, 36, text.c_str(), static_cast<int>(text.size()));
    picRetained.Refresh();
  }

  controls::Label lblTitle, lblTwips, lblOver, lblTimer;
  controls::PictureBox picRetained;
  // Gets its container here, which is why InitProperties never calls Create on it.
  controls::Image imgIcon{*this};
  controls::PictureBox swatches[4];
  controls::Label names[4];
  controls::ControlTimer tmrCount;
  // Declared after the timer and the labels, so it is destroyed before them.
  Event<>::Connection tick_;
  int ticks_ = 0;
};

}  // namespace

void BuildPage_test(DemoPage& page) {
  page.Make<ucHostSample>().Create(*page.host, L"ucHostSample", 0, 0, 9000, 6000);
}
