// ucHyperLink: a line of text that behaves as a link. A hand pointer over the
// text, blue text that turns red while hovered and pressed (Action 1
// underlines it while the mouse is away, Action 2 makes it bold while over
// it), LinkClick(URL) on a left click and LinkPopup(URL) on a right release;
// with AutoOpen the shell then opens the URL.
//
//   ucHyperLink link;
//   link.Create(host, L"lnkManual", left, top, 1500, 255);
//   link.SetCaption(L"使用手册"); link.SetURL(L"cmd:manual"); link.SetAutoOpen(false);
//
// Hover is followed by mouse capture while the pointer is over the text (no
// input is injected); a drag past the system's drag distance starts an empty
// drag-and-drop. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/buttons/hyperlink_label_layout.h"

namespace controls {

class ucHyperLink : public UserControl {
 public:
  ucHyperLink();

  const std::wstring& Caption() const { return lblText.Caption(); }
  // Also sizes the control: (width of "A" + 2) per code-page-936 byte.
  void SetCaption(const std::wstring& caption);
  const std::wstring& URL() const { return url_; }
  void SetURL(const std::wstring& url) { url_ = url; }
  bool AutoOpen() const { return auto_open_; }
  void SetAutoOpen(bool on);
  int32_t Action() const { return action_; }
  void SetAction(int32_t action) { action_ = action; }
  void SetLinkFont(const FontDescription& font);
  uint32_t LinkForeColor() const { return lblText.ForeColor(); }
  void SetLinkForeColor(uint32_t colour);
  void SetLinkEnabled(bool on);
  void SetLinkBackColor(uint32_t colour);

  bool Hover() const { return hover_; }
  bool Pressed() const { return pressed_; }
  HWND TextHwnd() const { return lblText.hwnd(); }
  Label& Text() { return lblText; }

  void WriteProperties(PropertyBag& bag) const override;

  Event<const std::wstring&> LinkClick;
  Event<const std::wstring&> LinkPopup;

  // How an AutoOpen link is opened (the shell's "open" by default); tests
  // put a recorder here.
  static std::function<void(const std::wstring&)>& OpenLink();

 protected:
  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void OnResize() override;

 private:
  class LinkText : public Label {
   public:
    explicit LinkText(ucHyperLink& owner) : owner_(owner) {}

   protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnMouseDown(int16_t button, int16_t shift, float x, float y) override;
    void OnMouseMove(int16_t button, int16_t shift, float x, float y) override;
    void OnMouseUp(int16_t button, int16_t shift, float x, float y) override;

   private:
    ucHyperLink& owner_;
  };

  void MakeText();
  void SetLinkState(bool hover, bool pressed);
  void TextMove(int16_t button, float x, float y);
  void TextDown(float x, float y);
  void TextUp(int16_t button);

  LinkText lblText{*this};
  std::wstring url_;
  bool auto_open_ = true;
  int32_t action_ = 0;
  bool hover_ = true, pressed_ = false;
  float press_x_ = 0, press_y_ = 0;
};

}  // namespace controls
