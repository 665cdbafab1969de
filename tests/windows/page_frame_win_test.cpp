// The page frame hosts a page by name as the main window will, and a key
// pressed on the page reaches the main window's HandleMainKeys first.
#include "page_frame.h"

#include <gtest/gtest.h>

#include "support/call_log.h"
#include "windows/main/main_window_services.h"
#include "xdo_input.h"

namespace {

// The least hosted page: one window with an edit box; its keys go to the
// main window first, as every page's do.
class StubPage : public IHostedPage {
 public:
  ~StubPage() override {
    if (window_) DestroyWindow(window_);
  }
  bool IsInitialized() const override { return initialized_; }
  void SetIsInitialized(bool on) override { initialized_ = on; }
  HWND hwnd() override {
    if (!window_) {
      window_ = CreateWindowExW(0, L"Static", L"stub", WS_POPUP, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
      edit_ = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, window_,
                              nullptr, nullptr, nullptr);
    }
    return window_;
  }
  void ResizeFormEx(float width, float height) override {
    width_ = width;
    height_ = height;
  }
  void KeyDown(int16_t& KeyCode, int16_t Shift) override {
    MainWindow().HandleMainKeys(KeyCode, Shift);
  }
  HWND edit() const { return edit_; }
  float width_ = 0, height_ = 0;

 private:
  bool initialized_ = false;
  HWND window_ = nullptr, edit_ = nullptr;
};

TEST(PageFrame, HostsAPageByNameAndHandsItsKeysToTheMainWindow) {
  PageFrame frame(L"Korvanta windows - frame", 400, 300);
  StubPage stub, other;
  frame.AddPage(L"frmStub", stub);
  frame.AddPage(L"frmOther", other);
  EXPECT_FALSE(frame.ShowPage(L"frmNone"));
  ASSERT_TRUE(frame.ShowPage(L"frmOther"));
  ASSERT_TRUE(frame.ShowPage(L"frmStub"));
  EXPECT_TRUE(stub.IsInitialized());
  EXPECT_EQ(GetParent(stub.hwnd()), frame.Area());
  EXPECT_TRUE(IsWindowVisible(stub.hwnd()));
  EXPECT_FALSE(IsWindowVisible(other.hwnd()));
  EXPECT_FLOAT_EQ(stub.width_, 400 * controls::TwipsPerPixelX());
  EXPECT_FLOAT_EQ(stub.height_, 300 * controls::TwipsPerPixelY());

  testing_support::MainCalls().clear();
  xdo::BringToFront(frame.hwnd());
  SetFocus(stub.edit());
  ASSERT_TRUE(xdo::Key(stub.edit(), L"F6"));
  EXPECT_TRUE(frame.PumpUntil([] { return !testing_support::MainCalls().empty(); }));
  ASSERT_FALSE(testing_support::MainCalls().empty());
  EXPECT_EQ(testing_support::MainCalls().front(), L"HandleMainKeys 117 0");
}

}  // namespace
