// ucFunctionHeader: the title strip at the top of the function pages: a light
// grey band with a bold caption and a grey line along its bottom edge. Pages
// set Title and read the strip's size to lay themselves out. Win32.
#pragma once
#include <cstdint>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"

class ucFunctionHeader : public controls::UserControl {
 public:
  static constexpr uint32_t kDefaultBackColor = 0xF0F0F0;    // 240, 240, 240
  static constexpr uint32_t kDefaultBorderColor = 0xC0C0C0;  // 192, 192, 192

  void SetTitle(const std::wstring& title);
  std::wstring Title() const { return lblTitle.Caption(); }
  // The caption's colour as its decimal number; other text raises a type mismatch.
  void SetTitleFont(const std::wstring& colour);
  void SetBackColor(uint32_t colour);
  void SetBorderColor(uint32_t colour);
  uint32_t BorderColor() const { return border_colour_; }
  const controls::Label& TitleLabel() const { return lblTitle; }

 protected:
  void InitProperties() override;
  void ReadProperties(const controls::PropertyBag& bag) override;
  void OnPaint(HDC dc) override;
  void OnResize() override;

 private:
  void MakeChildren();
  controls::Label lblTitle;
  uint32_t border_colour_ = kDefaultBorderColor;
};
