// The flat border on real standard controls under Wine: geometry, the ring
// painted on the parent as the control's state changes (read back from the
// window surface), the combo's list closing, margins, thin borders and the
// shell's auto-completion.
#include "controls/frames/flat_border.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_error.h"
#include "controls/base/control_host.h"
#include "support/gui_support.h"

namespace {

using controls::cBorderEx;
using testing_support::DibColour;
using testing_support::PeekClient;

// Attaches cBorderEx to real child controls and reads the painted pixels back to see whether the
// border follows focus, pointer, press, drop-down and enabling. Form supplies a white parent and
// creates the controls; PlaceIn and RingSides find a ring and sample its two sides. PeekClient
// returns the surface as it stands, so a check made without pumping messages proves that the ring
// was drawn during the call itself. The tests move the real pointer and the focus, which are
// shared by the whole desktop.
uint32_t Sys(int index) { return DibColour(GetSysColor(index)); }

// Fills the background itself and returns 1, which tells Windows that erasing is done. On white, a
// resting ring in the button face colour can be told from the form. The brush is a stock object
// and is not deleted.
LRESULT WhiteForm(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ERASEBKGND) {
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(reinterpret_cast<HDC>(w), &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return 1;
  }
  return DefWindowProcW(h, m, w, l);
}

// A white form, topmost at a place of its own, so the pointer checks find it.
struct Form {
  testing_support::TestWindow form{WhiteForm, L"Korvanta flat border", WS_POPUP | WS_BORDER, 400,
                                   220};
  Form() {
    // A fixed place on the screen, above ordinary windows, lets the pointer tests turn client
    // points into screen points that hit their control.
    SetWindowPos(form.hwnd(), HWND_TOPMOST, 620, 380, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(form.hwnd());
  }
  // Creates a visible child and pumps until idle, so its first paint is over before a test reads
  // the surface. The child goes away with the form, so callers don't destroy it.
  HWND Add(const wchar_t* cls, DWORD style, DWORD ex, int x, int y, int w, int h,
           const wchar_t* text = L"") {
    HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h,
                             form.hwnd(), nullptr, nullptr, nullptr);
    testing_support::PumpUntilIdle();
    return c;
  }
  HWND hwnd() const { return form.hwnd(); }
};

// Gives the child's outer box in its parent's client coordinates. A RECT is mapped as two points,
// hence the count of 2.
RECT PlaceIn(HWND child) {
  RECT rc;
  GetWindowRect(child, &rc);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// The colours of the left and right sides of a ring, read from the parent.
struct Sides {
  uint32_t left, right;
};
// Samples halfway down, clear of the corners. The right edge is exclusive, so the last column is
// right - 1.
Sides RingSides(HWND parent, const RECT& ring) {
  const auto dib = PeekClient(parent);
  const int mid = (ring.top + ring.bottom) / 2;
  return {dib.At(ring.left, mid), dib.At(ring.right - 1, mid)};
}

TEST(FlatBorder, ATextBoxGivesUpFourPixelsAndItsRingFollowsFocusAndThePointer) {
  Form f;
  HWND other = f.Add(L"Button", BS_PUSHBUTTON, 0, 20, 150, 80, 24, L"确定");
  HWND edit = f.Add(L"Edit", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 20, 20, 200, 24);
  // Taken before Attach because attaching moves the box: {20, 20, 220, 44} becomes {22, 22, 218,
  // 42}, and the ring is drawn where the box was.
  const RECT before = PlaceIn(edit);
  cBorderEx border;
  border.Attach(edit);
  const RECT after = PlaceIn(edit);
  EXPECT_EQ(after.left, before.left + 2);
  EXPECT_EQ(after.top, before.top + 2);
  EXPECT_EQ(after.right - after.left, (before.right - before.left) - 4);
  EXPECT_EQ(after.bottom - after.top, (before.bottom - before.top) - 4);
  EXPECT_EQ(border.Kind(), controls::kFlatEdit);
  // An edit's ring lies outside its own window, so it is painted on the parent, and the pixel
  // checks below read the form.
  EXPECT_EQ(border.Partner(), f.hwnd());

  // Resting: a flat ring (button face) where the box was, on the white form.
  testing_support::CaptureClient(f.hwnd());
  Sides s = RingSides(f.hwnd(), before);
  EXPECT_EQ(s.left, Sys(COLOR_BTNFACE));
  EXPECT_EQ(s.right, Sys(COLOR_BTNFACE));
  EXPECT_EQ(PeekClient(f.hwnd()).At(before.left - 1, 30), 0xFFFFFFu);  // nothing outside

  // Focus sinks it at once, losing focus flattens it.
  SetFocus(edit);
  // Nothing is pumped after SetFocus, so the ring must already have been redrawn while the focus
  // message was handled.
  s = RingSides(f.hwnd(), before);
  EXPECT_EQ(s.left, Sys(COLOR_BTNSHADOW));
  EXPECT_EQ(s.right, Sys(COLOR_BTNHIGHLIGHT));
  SetFocus(other);
  EXPECT_EQ(RingSides(f.hwnd(), before).left, Sys(COLOR_BTNFACE));

  // The pointer over the box sinks it; once the pointer is elsewhere the
  // hover poll flattens it again.
  POINT centre{(after.left + after.right) / 2, (after.top + after.bottom) / 2};
  ClientToScreen(f.hwnd(), &centre);
  SetCursorPos(centre.x, centre.y);
  // The pointer is moved first, so that when this message starts the hover state the poll finds
  // the pointer really over the box.
  PostMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  testing_support::PumpUntil([&] { return border.State() == 1; }, 30000);
  EXPECT_EQ(RingSides(f.hwnd(), before).left, Sys(COLOR_BTNSHADOW));
  SetCursorPos(centre.x, centre.y + 150);  // below the form
  EXPECT_TRUE(testing_support::PumpUntil([&] { return border.State() == 0; }, 5000));
  EXPECT_EQ(RingSides(f.hwnd(), before).left, Sys(COLOR_BTNFACE));

  // Disabled: a highlight ring one pixel out.
  EnableWindow(edit, FALSE);
  EXPECT_EQ(border.State(), 3);
  const auto dib = PeekClient(f.hwnd());
  // One pixel outside the shrunk box, at x = 21; row 30 lies between its top and bottom.
  EXPECT_EQ(dib.At(after.left - 1, 30), Sys(COLOR_BTNHIGHLIGHT));
}

TEST(FlatBorder, AComboRingIsRedrawnWhenItsListCloses) {
  Form f;
  // The height of 200 includes the dropped list; the closed part is shorter, so the size is read
  // from the client area below.
  HWND combo = f.Add(L"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 0, 20, 20, 160, 200);
  for (const wchar_t* item : {L"快速扫描", L"全盘扫描", L"自定义扫描"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  cBorderEx border;
  border.Attach(combo);
  EXPECT_EQ(border.Kind(), controls::kFlatCombo);
  EXPECT_EQ(border.Partner(), f.hwnd());
  RECT rc;
  GetClientRect(combo, &rc);
  testing_support::CaptureClient(combo);
  // A combo's ring is on its own surface, at column 0, although its partner is the form.
  EXPECT_EQ(PeekClient(combo).At(0, rc.bottom / 2), Sys(COLOR_BTNFACE));

  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(border.State(), 2);
  testing_support::CaptureClient(combo);
  EXPECT_EQ(PeekClient(combo).At(0, rc.bottom / 2), Sys(COLOR_BTNSHADOW));

  // Scribble over the ring, then close the list: the closing notice alone
  // (nothing is painted before the queue runs) puts the ring back.
  HDC dc = GetDC(combo);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT edge{0, 0, 2, rc.bottom};
  FillRect(dc, &edge, red);
  DeleteObject(red);
  ReleaseDC(combo, dc);
  // Proves that the red is really on the surface; otherwise an untouched ring could pass for a
  // redrawn one. Pixels here read as 0x00RRGGBB, the reverse of a COLORREF.
  ASSERT_EQ(PeekClient(combo).At(0, rc.bottom / 2), 0xFF0000u);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  // After closing, focus or the pointer may leave the combo hot, so 0 and 1 are both accepted and
  // the colour must match the one found.
  const int32_t closed = border.State();
  EXPECT_NE(closed, 2);
  EXPECT_EQ(PeekClient(combo).At(0, rc.bottom / 2),
            Sys(closed == 0 ? COLOR_BTNFACE : COLOR_BTNSHADOW));
}

TEST(FlatBorder, AButtonRaisesUnderThePointerAndSinksWhilePressed) {
  Form f;
  HWND button = f.Add(L"Button", BS_PUSHBUTTON, 0, 20, 20, 100, 28, L"扫描");
  cBorderEx border;
  border.Attach(button);
  EXPECT_EQ(border.Kind(), controls::kFlatButton);
  POINT centre{50, 14};
  ClientToScreen(button, &centre);
  SetCursorPos(centre.x, centre.y);
  // Sent, not posted, so the state and the pixels can be checked as soon as it returns.
  SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(50, 14));
  EXPECT_EQ(border.State(), 1);
  auto dib = PeekClient(button);
  EXPECT_EQ(dib.At(0, 14), Sys(COLOR_BTNHIGHLIGHT));
  // Raised means light on the left and dark on the right; the press below swaps them.
  EXPECT_EQ(dib.At(dib.width - 1, 14), Sys(COLOR_BTNSHADOW));
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 14));
  EXPECT_EQ(border.State(), 2);
  dib = PeekClient(button);
  EXPECT_EQ(dib.At(0, 14), Sys(COLOR_BTNSHADOW));
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(50, 14));
  // A standard button captures the mouse while pressed; this makes sure no capture is left before
  // the pointer moves off.
  ReleaseCapture();
  SetCursorPos(centre.x, centre.y + 200);
  EXPECT_TRUE(testing_support::PumpUntil([&] { return border.State() == 0; }, 5000));
}

TEST(FlatBorder, AControlWithoutAWindowRaisesTheError) {
  cBorderEx border;
  try {
    border.Attach(nullptr);
    // Reached only if Attach returns normally, so a missing error fails the test too.
    FAIL() << "no error";
  } catch (const controls::ControlError& e) {
    // Compared as unsigned because the top bit is set: 0x80040000 + 1049 would be negative as a
    // signed 32-bit number.
    EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040419u);
    EXPECT_EQ(e.source(), os::ProgramFileTitle() + L".cFlatControl");
    EXPECT_EQ(e.description(),
              L"Incorrect control type passed to 'Attach' parameter - must be a control with a "
              L"hWnd property.");
  }
  // A refused control must leave the border unattached.
  EXPECT_FALSE(border.Attached());
}

TEST(FlatBorder, AttachingAgainReleasesTheFirstControl) {
  Form f;
  HWND first = f.Add(L"Button", BS_PUSHBUTTON, 0, 20, 20, 100, 28, L"一");
  HWND second = f.Add(L"Button", BS_PUSHBUTTON, 0, 20, 60, 100, 28, L"二");
  cBorderEx border;
  border.Attach(first);
  border.Attach(second);
  EXPECT_EQ(border.ControlWindow(), second);
  // A press would put an attached button in state 2, so 0 shows that messages to the first button
  // are no longer followed.
  SendMessageW(first, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(border.State(), 0);  // the first button no longer reaches it
  SendMessageW(first, WM_LBUTTONUP, 0, 0);
  border.Release();
  EXPECT_EQ(border.ControlWindow(), nullptr);
}

TEST(FlatBorder, MarginsReachATextBoxAndAComboEditButNotAButton) {
  Form f;
  HWND edit = f.Add(L"Edit", 0, WS_EX_CLIENTEDGE, 20, 20, 200, 24);
  HWND combo = f.Add(L"ComboBox", CBS_DROPDOWN, 0, 20, 60, 200, 200);
  HWND button = f.Add(L"Button", BS_PUSHBUTTON, 0, 20, 100, 80, 24, L"按钮");
  cBorderEx::SetMarginEx(edit, 5, 7);
  EXPECT_EQ(cBorderEx::LeftMargin(edit), 5);
  EXPECT_EQ(cBorderEx::RightMargin(edit), 7);
  // The left margin is in the low word and the right in the high word: 5 and 7 give 0x00070005.
  EXPECT_EQ(SendMessageW(edit, EM_GETMARGINS, 0, 0), MAKELONG(5, 7));
  // Without numbers both margins become 2, and they go to the edit window inside the combo, not to
  // the combo itself.
  cBorderEx::SetMargin(combo);
  HWND inner = FindWindowExW(combo, nullptr, L"Edit", nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(SendMessageW(inner, EM_GETMARGINS, 0, 0), MAKELONG(2, 2));
  EXPECT_EQ(cBorderEx::LeftMargin(combo), 2);
  // Setting a margin on a button has no effect, and reading one from it, or from a null window,
  // gives 0.
  cBorderEx::SetLeftMargin(button, 9);
  EXPECT_EQ(cBorderEx::LeftMargin(button), 0);
  EXPECT_EQ(cBorderEx::RightMargin(nullptr), 0);
}

TEST(FlatBorder, ThinBorderAddsAStaticEdgeAndKeepsAClientEdge) {
  Form f;
  HWND pane = f.Add(L"Static", 0, WS_EX_CLIENTEDGE, 20, 20, 200, 100);
  RECT client_before;
  GetClientRect(pane, &client_before);
  // Asking for the thin edge while keeping the old one leaves both style bits set.
  cBorderEx::ThinBorder(pane, true, false);
  const LONG_PTR ex = GetWindowLongPtrW(pane, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_STATICEDGE);
  EXPECT_TRUE(ex & WS_EX_CLIENTEDGE);
  RECT client_after;
  GetClientRect(pane, &client_after);
  // Changing the style bits alone would not resize the client area; the smaller width shows that
  // the frame was recalculated.
  EXPECT_LT(client_after.right, client_before.right);  // the frame change took effect

  HWND plain = f.Add(L"Static", 0, 0, 20, 130, 200, 40);
  cBorderEx::ThinBorder(plain, false);
  EXPECT_TRUE(GetWindowLongPtrW(plain, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(GetWindowLongPtrW(plain, GWL_EXSTYLE) & WS_EX_STATICEDGE);
}

TEST(FlatBorder, ApplyFlatBordersChoosesTextBoxesCombosAndTaggedButtons) {
  Form f;
  HWND edit = f.Add(L"Edit", 0, WS_EX_CLIENTEDGE, 20, 20, 200, 24);
  HWND combo = f.Add(L"ComboBox", CBS_DROPDOWN, 0, 20, 60, 200, 200);
  HWND tagged = f.Add(L"Button", BS_PUSHBUTTON, 0, 20, 100, 80, 24, L"扫描");
  HWND plain = f.Add(L"Button", BS_PUSHBUTTON, 0, 120, 100, 80, 24, L"取消");
  controls::SetControlTag(tagged, L"S");
  // Owns the borders and is declared after the form, so they are destroyed while the controls
  // still exist.
  std::vector<std::unique_ptr<cBorderEx>> borders;
  basHelper::ApplyFlatBorders(f.hwnd(), borders, false);
  std::vector<HWND> got;
  for (const auto& b : borders) got.push_back(b->ControlWindow());
  EXPECT_EQ(got, (std::vector<HWND>{combo, tagged}));
  // The same vector is passed again and ends with exactly three entries, so a call replaces the
  // earlier borders and doesn't add to them.
  basHelper::ApplyFlatBorders(f.hwnd(), borders, true);
  got.clear();
  for (const auto& b : borders) got.push_back(b->ControlWindow());
  EXPECT_EQ(got, (std::vector<HWND>{edit, combo, tagged}));
  (void)plain;
  // With a theme active no borders are made and the old ones are dropped. The setting outlives
  // this call, so it is put back for later tests.
  basHelper::SetThemeActive(true);
  basHelper::ApplyFlatBorders(f.hwnd(), borders, false);
  basHelper::SetThemeActive(false);
  EXPECT_TRUE(borders.empty());
}

TEST(FlatBorder, AutoCompleteAsksForTheDefaultUnlessModeIsOne) {
  EXPECT_EQ(basAutoComplete::AutoCompleteFlags(1), 0x2FADE95u);
  // Only mode 1 has flags of its own; the other values tried, negative ones included, give 0.
  for (int32_t mode : {0, 2, -1, 7}) EXPECT_EQ(basAutoComplete::AutoCompleteFlags(mode), 0u);
  Form f;
  HWND edit = f.Add(L"Edit", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 20, 20, 300, 24);
  // The calls report nothing to compare, so the test asks only that the edit window survives both.
  basAutoComplete::EnableAutoComplete(edit, 0);
  basAutoComplete::EnableAutoComplete(nullptr, 1);  // dropped quietly
  EXPECT_TRUE(IsWindow(edit));
}

}  // namespace
