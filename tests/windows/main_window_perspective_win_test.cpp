// The page host (cPerspective, basWindow) on plain windows: keys without
// case, the first window kept, embedding on the first showing with the first
// embedded window's style, hiding only pages shown before, the remembered
// size, Refresh and the unload of every page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "support/gui_support.h"
#include "windows/main/perspective.h"
#include "windows/page_parts/page_parts.h"

namespace {

constexpr LONG_PTR kFrameBits = WS_CAPTION | WS_THICKFRAME;

// A page whose window is a plain top-level window; it records its sizes.
class PlainPage : public IHostedPage {
 public:
  explicit PlainPage(DWORD style = WS_OVERLAPPEDWINDOW) : style_(style) {}
  ~PlainPage() override { Unload(); }
  bool IsInitialized() const override { return initialized_; }
  void SetIsInitialized(bool on) override { initialized_ = on; }
  HWND hwnd() override {
    if (!hwnd_)
      hwnd_ = CreateWindowExW(0, L"Static", L"page", style_, 10, 10, 200, 150, nullptr, nullptr,
                              nullptr, nullptr);
    return hwnd_;
  }
  void ResizeFormEx(float width, float height) override { sizes.push_back({width, height}); }
  void KeyDown(int16_t&, int16_t) override {}
  void Unload() override {
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    ++unloads;
  }
  bool Visible() { return hwnd_ && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
  HWND Window() const { return hwnd_; }

  std::vector<std::pair<float, float>> sizes;
  int unloads = 0;

 private:
  DWORD style_;
  HWND hwnd_ = nullptr;
  bool initialized_ = false;
};

// A page whose window is a page form, made at its first use; it records
// the parent the form had when made.
class FormPageStub : public PlainPage {
 public:
  ~FormPageStub() override { Unload(); }
  HWND hwnd() override {
    if (!form_) {
      form_ = page_parts::MakePageForm(L"KorvantaTestPageForm", DefWindowProcW, L"page", 200, 150,
                                       this);
      made_in = GetParent(form_);
    }
    return form_;
  }
  void Unload() override {
    if (form_) DestroyWindow(form_);
    form_ = nullptr;
  }
  HWND Window() const { return form_; }
  HWND made_in = nullptr;

 private:
  HWND form_ = nullptr;
};

struct Host {
  testing_support::TestWindow frame{{}, L"Korvanta perspective", WS_POPUP | WS_BORDER, 400, 300,
                                    false};
  cPerspective host;
  Host() { host.SetParentWnd(frame.hwnd()); }
};

TEST(MainWindowPerspective, KeysWithoutCaseKeepTheFirstWindow) {
  Host h;
  PlainPage first, second;
  h.host.AddPerspective(L"frmShield", first);
  h.host.AddPerspective(L"FRMSHIELD", second);
  EXPECT_TRUE(h.host.Exists(L"frmshield"));
  EXPECT_FALSE(h.host.Exists(L"frmShieldX"));
  ASSERT_EQ(h.host.Pages().size(), 1u);
  EXPECT_EQ(h.host.Page(L"FrmShield"), &first);
  h.host.SetPerspective(L"FRMSHIELD");
  EXPECT_TRUE(first.IsInitialized());
  EXPECT_EQ(second.Window(), nullptr);  // never made
}

TEST(MainWindowPerspective, EmbeddingMakesABorderlessChildWithTheFirstStyle) {
  Host h;
  PlainPage a, b(WS_POPUP | WS_BORDER | WS_SYSMENU | WS_VSCROLL);
  h.host.AddPerspective(L"a", a);
  h.host.AddPerspective(L"b", b);
  EXPECT_FALSE(a.IsInitialized());
  h.host.SetPerspective(L"a");
  ASSERT_TRUE(a.IsInitialized());
  EXPECT_EQ(GetParent(a.Window()), h.frame.hwnd());
  const LONG_PTR style_a = GetWindowLongPtrW(a.Window(), GWL_STYLE);
  EXPECT_TRUE(style_a & WS_CHILD);
  EXPECT_EQ(style_a & kFrameBits, 0);
  EXPECT_TRUE(a.Visible());
  RECT rc{};
  GetWindowRect(a.Window(), &rc);
  POINT origin{rc.left, rc.top};
  ScreenToClient(h.frame.hwnd(), &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  // The second window's style comes from the saved one, not its own.
  const LONG_PTR saved = basWindow::SavedStyle();
  ASSERT_NE(saved, 0);
  h.host.SetPerspective(L"b");
  const LONG_PTR style_b = GetWindowLongPtrW(b.Window(), GWL_STYLE);
  const LONG_PTR expected = (saved & static_cast<LONG_PTR>(0x7F3BFEFFu)) | 0x40000040;
  EXPECT_EQ(style_b & ~static_cast<LONG_PTR>(WS_VISIBLE), expected & ~static_cast<LONG_PTR>(WS_VISIBLE));
  EXPECT_EQ(style_b & WS_VSCROLL, saved & WS_VSCROLL);
}

TEST(MainWindowPerspective, APageFormMadeForItsFirstShowingIsMadeInTheHost) {
  Host h;
  FormPageStub a, b;
  h.host.AddPerspective(L"a", a);
  h.host.AddPerspective(L"b", b);
  b.hwnd();  // made before any showing (a command needed it): top-level until shown
  EXPECT_EQ(b.made_in, nullptr);
  h.host.SetPerspective(L"a");
  EXPECT_EQ(a.made_in, h.frame.hwnd());  // never a top-level window
  EXPECT_TRUE(GetWindowLongPtrW(a.Window(), GWL_STYLE) & WS_VISIBLE);
  h.host.SetPerspective(L"b");
  ASSERT_EQ(GetParent(b.Window()), h.frame.hwnd());
  // Either way the page ends with the embedded style.
  const auto style = [](HWND w) {
    return GetWindowLongPtrW(w, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE);
  };
  EXPECT_EQ(style(a.Window()), style(b.Window()));
  EXPECT_TRUE(style(a.Window()) & WS_CHILD);
  EXPECT_EQ(style(a.Window()) & (kFrameBits | WS_POPUP), 0);
  // The host's say ends with the showing: a form made after it is top-level.
  HWND later =
      page_parts::MakePageForm(L"KorvantaTestPageForm", DefWindowProcW, L"page", 200, 150, nullptr);
  EXPECT_EQ(GetParent(later), nullptr);
  DestroyWindow(later);
}

TEST(MainWindowPerspective, ShowingHidesOnlyPagesShownBefore) {
  Host h;
  PlainPage a, b, c;
  h.host.AddPerspective(L"a", a);
  h.host.AddPerspective(L"b", b);
  h.host.AddPerspective(L"c", c);
  for (PlainPage* p : {&a, &b, &c}) p->hwnd();  // registered pages are made (and hidden)
  h.host.SetPerspective(L"a");
  h.host.SetPerspective(L"b");
  EXPECT_FALSE(a.Visible());
  EXPECT_TRUE(b.Visible());
  // c was never shown: neither embedded nor touched.
  EXPECT_FALSE(c.IsInitialized());
  EXPECT_EQ(GetParent(c.Window()), nullptr);
  ShowWindow(c.Window(), SW_SHOWNA);  // a stray top-level page stays as it is
  h.host.SetPerspective(L"a");
  EXPECT_TRUE(a.Visible());
  EXPECT_FALSE(b.Visible());
  EXPECT_TRUE(c.Visible());
  ShowWindow(c.Window(), SW_HIDE);
}

TEST(MainWindowPerspective, FirstPageGetsZeroThenTheLayoutsSize) {
  Host h;
  PlainPage a, b;
  h.host.AddPerspective(L"a", a);
  h.host.AddPerspective(L"b", b);
  h.host.SetPerspective(L"a");
  ASSERT_EQ(a.sizes.size(), 1u);
  EXPECT_EQ(a.sizes[0], (std::pair<float, float>{0, 0}));
  h.host.ResizePerspective(L"A", 6000, 4500);
  EXPECT_EQ(a.sizes.back(), (std::pair<float, float>{6000, 4500}));
  EXPECT_TRUE(b.sizes.empty());  // only the named page
  h.host.ResizePerspective(L"missing", 1, 1);  // no page: the size stays
  EXPECT_EQ(h.host.Width(), 6000);
  h.host.SetPerspective(L"b");
  EXPECT_EQ(b.sizes.back(), (std::pair<float, float>{6000, 4500}));
}

TEST(MainWindowPerspective, RefreshEmbedsAgainAndRemoveUnloadsAll) {
  Host h;
  PlainPage a, b;
  h.host.AddPerspective(L"a", a);
  h.host.AddPerspective(L"b", b);
  h.host.SetPerspective(L"a");
  // A window that took itself out of the host comes back with Refresh.
  SetParent(a.Window(), nullptr);
  SetWindowLongPtrW(a.Window(), GWL_STYLE, WS_OVERLAPPEDWINDOW);
  h.host.Refresh(L"A");
  EXPECT_EQ(GetParent(a.Window()), h.frame.hwnd());
  EXPECT_TRUE(GetWindowLongPtrW(a.Window(), GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetWindowLongPtrW(a.Window(), GWL_STYLE) & kFrameBits, 0);
  EXPECT_TRUE(a.Visible());
  h.host.Refresh(L"none");  // an unknown key does nothing
  h.host.RemovePerspectives();
  EXPECT_EQ(a.unloads, 1);
  EXPECT_EQ(b.unloads, 1);
  EXPECT_EQ(h.host.Pages().size(), 2u);
}

}  // namespace
