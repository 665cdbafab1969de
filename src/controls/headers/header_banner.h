// ucHeader: the banner across the top of the main window and the dialogs: a
// logo picture, a title and a description line on the left; on the right a
// donation image and either the branding image or rotating logos of
// recommended applications (GIF logos play in an animated picture control).
// Every image opens a web page when clicked. Win32; its unit is the pixel.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/anigif/ani_gif_control.h"
#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/base/tip_window.h"
#include "foundation/timer.h"

class ucHeader : public controls::UserControl {
 public:
  static constexpr uint32_t kButtonFace = 0x8000000F;

  ucHeader();
  ~ucHeader() override;

  void SetTitle(const std::wstring& title);
  // (Spelled as the windows call them.)
  void SetDescripton(const std::wstring& text);
  // The description's colour as its decimal number; other text raises a type mismatch.
  void SetDescriptonFont(const std::wstring& colour);
  const controls::PictureRef& Logo() const { return imgLogo.Picture(); }
  void SetLogo(const controls::PictureRef& picture);
  bool UseBorder() const { return use_border_; }
  void SetUseBorder(bool on);
  uint32_t BorderColor() const { return border_colour_; }
  void SetBorderColor(uint32_t colour);
  // The program's header picture ("HEADER") behind the banner, or none.
  void SetUseBackground(bool on);
  // The banner's and the animated logo's background.
  void SetBackColor(uint32_t colour);
  void HideDonateLogo();
  void HideOEMLogo();

  // Shows the next rotating logo (the timer's tick does it too).
  void ShowNextLogo();
  // Opens the current logo's link (http and https only), else the home page.
  void OpenLogoLink();
  // Places the donation image at the right edge and the logos left of it.
  void ArrangeImages();

  // What tests and windows look at: the elements and the rotation's timer
  // (none without logos).
  const controls::Label& TitleLabel() const { return lblTitle; }
  const controls::Label& DescriptionLabel() const { return lblDescription; }
  const controls::Image& LogoImage() const { return imgLogo; }
  const controls::Image& OEMImage() const { return imgOEM; }
  // The tips' window; null while tooltip windows wait for a start-up's end.
  HWND TipsWindow() const { return tips_.hwnd(); }
  const controls::Image& DonateImage() const { return imgDonate; }
  ucAniGIF& AniLogo() { return agLogo; }
  const cTimer* LogoTimer() const { return m_ucmTimer.get(); }
  int32_t LogoIndex() const { return logo_index_; }
  // The tip an element shows ("imgLogo", "agLogo", "imgOEM", "imgDonate").
  std::wstring ToolTip(const std::wstring& element) const;

 protected:
  void InitProperties() override;
  void OnResize() override;
  void OnPaint(HDC dc) override;
  void OnMouseUp(int16_t button, int16_t shift, float x, float y) override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void MakeElements();
  void RepaintTitles();
  void SetTip(UINT_PTR id, const std::wstring& text);
  void UpdateTipPlaces();
  const controls::Image* ImageAt(int x, int y) const;
  void ImageClicked(const controls::Image* image);
  void End();

  controls::Image imgLogo{*this};
  controls::Label lblTitle;
  controls::Label lblDescription;
  ucAniGIF agLogo;
  controls::Image imgOEM{*this};
  controls::Image imgDonate{*this};
  controls::TipWindow tips_;
  std::shared_ptr<cTimer> m_ucmTimer;
  Event<>::Connection tick_link_, click_link_;
  int32_t logo_index_ = 0;
  bool use_border_ = false;
  uint32_t border_colour_ = kButtonFace;
  bool ended_ = false;
};
