/*
 * Runs a link as a small state machine over two flags, hover and pressed. The inner label passes
 * its mouse events to TextDown, TextMove and TextUp, which update the flags through SetLinkState;
 * that in turn asks LinkLook for the font style and colour. Mouse capture, taken when hover
 * begins, lets the label hear the move that leaves it. A release over the text raises the link
 * events and may open the URL. The label has to exist before any of this, so the loading methods
 * and SetCaption call MakeText first.
 */
#include "controls/buttons/hyperlink_label.h"

#include <shellapi.h>

#include <cmath>

namespace controls {

// Returns a reference to one function shared by all links, so assigning to it changes how each of
// them opens. An empty function turns opening off, since TextUp tests for it.
std::function<void(const std::wstring&)>& ucHyperLink::OpenLink() {
  static std::function<void(const std::wstring&)> open = [](const std::wstring& url) {
    ShellExecuteW(nullptr, L"open", url.c_str(), L"", L"", SW_SHOWNORMAL);  // result not needed
  };
  return open;
}

ucHyperLink::ucHyperLink() = default;

void ucHyperLink::MakeText() {
  // Several entry points call this, and only the first call may create the label.
  if (lblText.hwnd()) return;
  lblText.Create(*this, L"lblText", 0, 0, Width(), Height());
  lblText.SetBackStyle(0);
  lblText.SetAutoSize(true);
  lblText.SetForeColor(hyperlink_layout::kLinkBlue);
}

void ucHyperLink::InitProperties() {
  MakeText();
  hover_ = true;
  pressed_ = false;
  auto_open_ = true;
  // Set on the label directly, so unlike SetCaption this neither reports a property change nor
  // sizes the control.
  lblText.SetCaption(AmbientDisplayName());
}

void ucHyperLink::ReadProperties(const PropertyBag& bag) {
  MakeText();
  hover_ = true;
  pressed_ = false;
  SetBorderStyle(static_cast<int16_t>(bag.ReadLong(L"BorderStyle", 0)));
  SetCaption(bag.ReadText(L"Caption", AmbientDisplayName()));
  SetEnabled(bag.ReadBool(L"Enabled", true));
  if (bag.Contains(L"Font")) SetLinkFont(bag.ReadFont(L"Font", Font().Description()));
  url_ = bag.ReadText(L"URL", L"");
  action_ = bag.ReadLong(L"DefaultAction", 0);
  lblText.SetForeColor(bag.ReadColour(L"ForeColor", hyperlink_layout::kLinkBlue));
  auto_open_ = bag.ReadBool(L"AutoOpen", true);
}

void ucHyperLink::WriteProperties(PropertyBag& bag) const {
  bag.WriteLong(L"BorderStyle", BorderStyle(), 0);
  bag.WriteText(L"Caption", lblText.Caption(), AmbientDisplayName());
  bag.WriteBool(L"Enabled", Enabled(), true);
  // The control's own font is saved, not the label's, because SetLinkState changes bold and
  // underline on the label alone and a passing hover look must not be stored.
  bag.WriteFont(L"Font", const_cast<ucHyperLink*>(this)->Font().Description(), FontDescription{});
  bag.WriteText(L"URL", url_, L"");
  bag.WriteLong(L"DefaultAction", action_, 0);
  bag.WriteColour(L"ForeColor", lblText.ForeColor(), hyperlink_layout::kLinkBlue);
  bag.WriteBool(L"AutoOpen", auto_open_, true);
}

void ucHyperLink::SetCaption(const std::wstring& caption) {
  MakeText();
  lblText.SetCaption(caption);
  PropertyChanged(L"Caption");
  SetWidth(static_cast<float>(hyperlink_layout::CaptionWidth(TextWidth(L"A"), caption)));
}

void ucHyperLink::SetAutoOpen(bool on) {
  auto_open_ = on;
  PropertyChanged(L"AutoOpen");
}

void ucHyperLink::SetLinkFont(const FontDescription& font) {
  SetFont(font);  // the text follows the control's font
  lblText.SetFont(font);
  PropertyChanged(L"Font");
}

void ucHyperLink::SetLinkForeColor(uint32_t colour) {
  lblText.SetForeColor(colour);
  PropertyChanged(L"ForeColor");
}

void ucHyperLink::SetLinkEnabled(bool on) {
  SetEnabled(on);
  PropertyChanged(L"Enabled");
}

void ucHyperLink::SetLinkBackColor(uint32_t colour) {
  SetBackColor(colour);
  lblText.SetBackColor(colour);
}

void ucHyperLink::OnResize() {
  // A resize can arrive before MakeText has run. The label keeps its own size, which it sets from
  // its text, and is only put back at the origin.
  if (lblText.hwnd()) lblText.Move(0, 0, lblText.Width(), lblText.Height());
  UserControl::OnResize();
}

// Stores the flags and applies their look. LinkLook starts from the label's present font, so a
// style that the action does not rule carries over unchanged.
void ucHyperLink::SetLinkState(bool hover, bool pressed) {
  hover_ = hover;
  pressed_ = pressed;
  FontDescription font = lblText.Font().Description();
  const hyperlink_layout::Look look =
      hyperlink_layout::LinkLook(action_, hover, pressed, {font.Underline, font.Bold, 0});
  // The font is set again only when a style differs, which spares the label needless work on state
  // changes that affect just the colour.
  if (look.underline != font.Underline || look.bold != font.Bold) {
    font.Underline = look.underline;
    font.Bold = look.bold;
    lblText.SetFont(font);
  }
  lblText.SetForeColor(look.colour);
}

void ucHyperLink::TextMove(int16_t button, float x, float y) {
  // Coordinates are relative to the label and can be negative or past its size while the mouse is
  // captured. The right and bottom edges count as outside.
  const bool inside = x >= 0 && x < lblText.Width() && y >= 0 && y < lblText.Height();
  HWND text = lblText.hwnd();
  if (inside) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    if (!hover_) {
      SetLinkState(true, pressed_);
      // Holding the capture, the text hears the move that leaves it.
      if (!pressed_) SetCapture(text);
      return;
    }
  } else {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (hover_) {
      SetLinkState(false, pressed_);
      // Capture is given up only if the label still holds it, and a hover change during a press
      // leaves it alone.
      if (!pressed_ && GetCapture() == text) ReleaseCapture();
      return;
    }
  }
  // Without any capture a leaving move could go unheard, so the state is reset. This also settles
  // the initial hover_ of true: the first move inside clears it here, and the next one enters
  // hover properly and takes the capture.
  if (!GetCapture() && (hover_ || pressed_)) SetLinkState(false, false);
  if (button == kLeftButton && pressed_) {
    // The system's drag distances are in pixels and are converted to the units of x and y before
    // comparing.
    const float dx = FromPixelsX(GetSystemMetrics(SM_CXDRAG));
    const float dy = FromPixelsY(GetSystemMetrics(SM_CYDRAG));
    if (std::fabs(x - press_x_) > dx || std::fabs(y - press_y_) > dy) lblText.OLEDrag();
  }
}

void ucHyperLink::TextDown(float x, float y) {
  // Kept as the point from which TextMove measures the drag distance.
  press_x_ = x;
  press_y_ = y;
  SetLinkState(hover_, true);
}

void ucHyperLink::TextUp(int16_t button) {
  if (hover_) {
    if (button == kLeftButton) {
      LinkClick.Raise(url_);
      // The flag and the URL are read after the event, so a LinkClick handler can still change or
      // stop what is opened.
      if (auto_open_ && OpenLink()) OpenLink()(url_);
    } else if (button == kRightButton) {
      LinkPopup.Raise(url_);
    }
  }
  // Runs after the handlers, so the control must outlive them. Hover is dropped too, and the next
  // move inside enters it afresh.
  SetLinkState(false, false);
}

// For this message lParam is the window gaining the capture. Only the label's own handle is
// swallowed; a loss to another window still reaches Label.
LRESULT ucHyperLink::LinkText::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Taking the capture for hover while already holding it is no loss of the buttons held.
  if (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) == hwnd()) return 0;
  return Label::WindowProc(msg, wParam, lParam);
}

void ucHyperLink::LinkText::OnMouseDown(int16_t button, int16_t shift, float x, float y) {
  owner_.TextDown(x, y);
  Label::OnMouseDown(button, shift, x, y);
}

void ucHyperLink::LinkText::OnMouseMove(int16_t button, int16_t shift, float x, float y) {
  owner_.TextMove(button, x, y);
  Label::OnMouseMove(button, shift, x, y);
}

void ucHyperLink::LinkText::OnMouseUp(int16_t button, int16_t shift, float x, float y) {
  owner_.TextUp(button);
  Label::OnMouseUp(button, shift, x, y);
}

}  // namespace controls
