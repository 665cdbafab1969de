// The control host on real windows: units, ambient font, retained drawing,
// mouse pointers, the property-changed report, drops and the control walk.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/images/picture.h"
#include "support/gui_support.h"

namespace {

using controls::ControlHost;
using controls::Label;
using controls::PictureBox;
using controls::PropertyBag;
using controls::UserControl;
using testing_support::DibColour;

// A small custom control: a self-sizing label child, one stored property.
class SampleControl : public UserControl {
 public:
  Label label;
  int32_t level = 0;
  // Names handed to AmbientChanged, in order of arrival, so a test can check both which change
  // came and how often.
  std::vector<std::wstring> ambient_changes;
  // Set by InitProperties alone, so it tells which of the two ways Create took: new settings or
  // stored ones.
  bool was_new = false;

  // The value is stored before the report goes out, so a subscriber that reads level sees the new
  // one.
  void SetLevel(int32_t v) {
    level = v;
    PropertyChanged(L"Level");
  }
  // The default 5 must be the same here, in InitProperties and in ReadProperties: a level of 5 is
  // left out of the bag, and the reader has to put the same 5 back.
  void WriteProperties(PropertyBag& bag) const override { bag.WriteLong(L"Level", level, 5); }

 protected:
  void InitProperties() override {
    was_new = true;
    level = 5;
    MakeChildren();
  }
  // Runs in place of InitProperties when Create is given a bag, so it has to make the children
  // too; was_new stays false.
  void ReadProperties(const PropertyBag& bag) override {
    level = bag.ReadLong(L"Level", 5);
    MakeChildren();
  }
  void AmbientChanged(const std::wstring& name) override { ambient_changes.push_back(name); }

 private:
  // Called from both InitProperties and ReadProperties, so the label is made once whichever of
  // them runs. 300 x 300 twips is only a starting size: with auto size on, the label is measured
  // from its caption and font.
  void MakeChildren() {
    label.Create(*this, L"lblText", 0, 0, 300, 300);
    label.SetAutoSize(true);
    label.SetCaption(L"中文标签 Label");
  }
};

// Depends on the screen's resolution, so expected sizes are worked out from it and not fixed. At
// 96 dots per inch a pixel is 1440 / 96 = 15 twips, and 3000 twips are 200 pixels.
double Tpp() { return controls::TwipsPerPixelX(); }

TEST(ControlHost, ControlIsPlacedInTwipsAndNewOrStoredSettingsAreRead) {
  testing_support::TestWindow form;
  ControlHost host(form.hwnd());
  // Declared after the form and the host, so both controls are destroyed before the things they
  // stand on.
  SampleControl fresh, stored;
  ASSERT_TRUE(fresh.Create(host, L"ucFresh", 150, 300, 3000, 1500));
  PropertyBag bag = PropertyBag::FromText(L"level = 9");
  ASSERT_TRUE(stored.Create(host, L"ucStored", 0, 0, 3000, 1500, &bag));

  RECT rc;
  GetClientRect(fresh.hwnd(), &rc);
  EXPECT_EQ(rc.right, std::lround(3000 / Tpp()));
  EXPECT_EQ(rc.bottom, std::lround(1500 / controls::TwipsPerPixelY()));
  // A window sits on whole pixels, so the position read back may be off from 150 by part of a
  // pixel.
  EXPECT_NEAR(fresh.Left(), 150, Tpp());
  EXPECT_TRUE(fresh.was_new);
  EXPECT_FALSE(stored.was_new);
  EXPECT_EQ(stored.level, 9);
  // The stored key was "level"; the text carries the spelling WriteProperties uses.
  EXPECT_EQ(stored.SaveProperties().ToText(), L"Level = 9\r\n");
  EXPECT_TRUE(fresh.SaveProperties().Empty());  // the default is not written
  // The host lists its controls in the order they were created.
  EXPECT_EQ(host.Controls(), (std::vector<UserControl*>{&fresh, &stored}));
  EXPECT_TRUE(fresh.AmbientUserMode());
  EXPECT_EQ(fresh.AmbientDisplayName(), L"ucFresh");
}

TEST(ControlHost, PropertyChangedReachesTheHost) {
  testing_support::TestWindow form;
  ControlHost host(form.hwnd());
  SampleControl c;
  ASSERT_TRUE(c.Create(host, L"ucSample", 0, 0, 1500, 1500));
  std::vector<std::wstring> reports;
  auto sub = host.PropertyChanged.Subscribe([&](UserControl& who, const std::wstring& name) {
    reports.push_back(who.Name() + L"." + name);
  });
  c.SetLevel(3);
  // No messages are pumped after SetLevel: the report has to arrive within the call itself.
  EXPECT_EQ(reports, std::vector<std::wstring>{L"ucSample.Level"});
}

TEST(ControlHost, AmbientFontChangeReachesAChildLabel) {
  testing_support::TestWindow form;
  ControlHost host(form.hwnd());
  SampleControl c;
  ASSERT_TRUE(c.Create(host, L"ucSample", 0, 0, 4500, 1500));
  const float width_before = c.label.Width();
  const float height_before = c.label.Height();
  EXPECT_GT(width_before, 0);

  // Only the host's font is touched. The change has to pass through the control's own font to
  // reach the label, which knows the control as its parent and not the host.
  host.AmbientFont().SetSize(18);
  EXPECT_EQ(c.ambient_changes, std::vector<std::wstring>{L"Font"});
  EXPECT_EQ(c.Font().Size(), 18);
  EXPECT_EQ(c.label.Font().Size(), 18);
  // The self-sizing label measured its caption again in the larger font.
  EXPECT_GT(c.label.Width(), width_before * 1.5);
  EXPECT_GT(c.label.Height(), height_before * 1.5);

  // A font of its own ends following the ambient one.
  controls::FontDescription own = c.Font().Description();
  own.Size = 9;
  // The copy differs from the followed font in size alone. After this call the ambient 24 must
  // reach neither the control nor its label, which keeps following the control's 9.
  c.SetFont(own);
  host.AmbientFont().SetSize(24);
  EXPECT_EQ(c.Font().Size(), 9);
  EXPECT_EQ(c.label.Font().Size(), 9);
}

// Fills a rectangle on the surface's own device context.
void DrawRed(controls::Surface& s) {
  // The brush stays the caller's after FillRect, so it is deleted here. The rectangle covers
  // pixels 10 to 39 both ways, and the tests read (20, 20), well inside it.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{10, 10, 40, 40};
  FillRect(s.hDC(), &r, red);
  DeleteObject(red);
  s.Refresh();
}

TEST(Surface, RetainedDrawingSurvivesAnInvalidateAndDirectDrawingDoesNot) {
  testing_support::TestWindow form;
  PictureBox retained, direct;
  ASSERT_TRUE(retained.Create(form.hwnd(), nullptr, L"picRetained", 0, 0, 1200, 1200));
  // Placed at 1500, clear of the first box's 1200 twips, so painting one box cannot cover the
  // other.
  ASSERT_TRUE(direct.Create(form.hwnd(), nullptr, L"picDirect", 1500, 0, 1200, 1200));
  retained.SetBackColor(0xFFFFFF);
  direct.SetBackColor(0xFFFFFF);
  // The one setting in which the two boxes differ, so any difference in the pixels later comes
  // from it.
  retained.SetAutoRedraw(true);
  // Paints still pending from creation must run before the drawing, or they could wipe the red
  // from the direct box and blur what the invalidation below shows.
  testing_support::PumpUntilIdle();
  DrawRed(retained);
  DrawRed(direct);
  EXPECT_EQ(testing_support::CaptureClient(retained.hwnd()).At(20, 20), DibColour(RGB(255, 0, 0)));

  // TRUE asks for the background to be erased too, so whatever is not redrawn by the box itself is
  // lost.
  InvalidateRect(retained.hwnd(), nullptr, TRUE);
  InvalidateRect(direct.hwnd(), nullptr, TRUE);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(testing_support::CaptureClient(retained.hwnd()).At(20, 20), DibColour(RGB(255, 0, 0)));
  EXPECT_EQ(testing_support::CaptureClient(direct.hwnd()).At(20, 20),
            DibColour(RGB(255, 255, 255)));

  // Cls clears the retained surface to its back colour.
  retained.Cls();
  EXPECT_EQ(testing_support::CaptureClient(retained.hwnd()).At(20, 20),
            DibColour(RGB(255, 255, 255)));
}

TEST(Surface, SystemBackColourIsResolvedWhenDrawing) {
  testing_support::TestWindow form;
  PictureBox box;
  ASSERT_TRUE(box.Create(form.hwnd(), nullptr, L"picColour", 0, 0, 900, 900));
  // The high bit marks a system colour and the low part is its index: 5 is COLOR_WINDOW. The
  // expected pixel is asked of the system, so the test holds under any colour scheme.
  box.SetBackColor(0x80000005);  // the window colour
  testing_support::PumpUntilIdle();
  EXPECT_EQ(testing_support::CaptureClient(box.hwnd()).At(5, 5),
            DibColour(GetSysColor(COLOR_WINDOW)));
}

// Clears the cursor first, so what GetCursor answers afterwards was set by the window's
// WM_SETCURSOR handling and is not left from an earlier check. The message is sent, not posted, so
// it is finished when the cursor is read.
HCURSOR CursorAfterSetCursor(HWND hwnd) {
  SetCursor(nullptr);
  SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return GetCursor();
}

TEST(Surface, CustomPointerShowsTheMouseIcon) {
  testing_support::TestWindow form;
  PictureBox box;
  ASSERT_TRUE(box.Create(form.hwnd(), nullptr, L"picPointer", 0, 0, 900, 900));
  // LoadIconW answers a shared system icon; the copy has a handle of its own, so finding that
  // handle as the cursor proves the box's own icon was used.
  HICON icon = CopyIcon(LoadIconW(nullptr, IDI_WARNING));
  box.SetMouseIcon({L"", mDeclares::IconToPicture(icon)});

  box.SetMousePointer(controls::kPointerCustom);
  EXPECT_EQ(CursorAfterSetCursor(box.hwnd()), icon);
  box.SetMousePointer(controls::kPointerHand);
  EXPECT_EQ(CursorAfterSetCursor(box.hwnd()), LoadCursorW(nullptr, IDC_HAND));
  box.SetMousePointer(controls::kPointerDefault);  // the class cursor
  EXPECT_EQ(CursorAfterSetCursor(box.hwnd()), LoadCursorW(nullptr, IDC_ARROW));
}

TEST(Surface, MouseEventsComeInTheSurfaceUnitAndClickFollowsALeftRelease) {
  testing_support::TestWindow form;
  PictureBox box;
  ASSERT_TRUE(box.Create(form.hwnd(), nullptr, L"picMouse", 0, 0, 1500, 1500));
  box.SetBorderStyle(0);
  std::vector<std::string> seen;
  auto a = box.MouseDown.Subscribe([&](int16_t b, int16_t, float x, float y) {
    seen.push_back("down " + std::to_string(b) + " " + std::to_string(std::lround(x)) + "," +
                   std::to_string(std::lround(y)));
  });
  auto b = box.MouseUp.Subscribe(
      [&](int16_t b, int16_t, float, float) { seen.push_back("up " + std::to_string(b)); });
  auto c = box.Click.Subscribe([&] { seen.push_back("click"); });
  testing_support::PostClick(box.hwnd(), 10, 20);
  // The click must be handled before the scale mode changes, because the coordinates are converted
  // when the event is raised, not when the message is posted.
  testing_support::PumpUntilIdle();
  box.SetScaleMode(controls::kScalePixels);
  PostMessageW(box.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
  PostMessageW(box.hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
  testing_support::PumpUntilIdle();
  const long tx = std::lround(10 * Tpp()), ty = std::lround(20 * controls::TwipsPerPixelY());
  // At 15 twips per pixel the left press at (10, 20) reads 150,300, while the right press comes as
  // plain pixels 3,4. The right release adds no click.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"down 1 " + std::to_string(tx) + "," + std::to_string(ty),
                                      "up 1", "click", "down 2 3,4", "up 2"}));
}

TEST(Surface, DropIsPassedOnWithItsArgumentsAndTheChosenEffect) {
  // Drop targets and drags need OLE started on this thread. The inner block makes sure the box and
  // its window are gone before OleUninitialize.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  {
    testing_support::TestWindow form;
    PictureBox box;
    ASSERT_TRUE(box.Create(form.hwnd(), nullptr, L"picDrop", 0, 0, 1500, 1500));
    box.SetScaleMode(controls::kScalePixels);
    box.SetOLEDropMode(1);
    ASSERT_EQ(box.OLEDropMode(), 1);
    ASSERT_NE(box.DropTarget(), nullptr);

    IDataObject* got = nullptr;
    int16_t button = 0, shift = 0;
    float x = 0, y = 0;
    auto sub = box.OLEDragDrop.Subscribe(
        [&](IDataObject* data, DWORD& effect, int16_t b, int16_t s, float px, float py) {
          got = data;
          button = b;
          shift = s;
          x = px;
          y = py;
          effect = DROPEFFECT_COPY;
        });
    // A drop target is given screen coordinates. The point starts as client (7, 9), and the
    // handler must get 7 and 9 back after the surface converts it.
    POINT at{7, 9};
    ClientToScreen(box.hwnd(), &at);
    auto* fake = reinterpret_cast<IDataObject*>(&at);  // passed on, never called
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // One key state carries both the mouse button and Shift; the event has to split them into its
    // button and shift arguments. The offered copy or move comes back as the handler's choice,
    // copy.
    EXPECT_EQ(box.DropTarget()->Drop(fake, MK_LBUTTON | MK_SHIFT, POINTL{at.x, at.y}, &effect),
              S_OK);
    EXPECT_EQ(got, fake);
    EXPECT_EQ(button, controls::kLeftButton);
    EXPECT_EQ(shift, controls::kShiftMask);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

    // A drag started with no button held ends at once.
    EXPECT_TRUE(SUCCEEDED(box.OLEDrag()));
    box.SetOLEDropMode(0);
    // Turning the mode off also gives up the target, not just the events.
    EXPECT_EQ(box.DropTarget(), nullptr);
  }
  OleUninitialize();
}

TEST(ControlWalk, VisitsEveryNamedWindowWithItsKindAndContainer) {
  testing_support::TestWindow form;
  ControlHost host(form.hwnd());
  SampleControl c;
  ASSERT_TRUE(c.Create(host, L"ucSample", 0, 0, 3000, 1500));
  PictureBox panel;
  ASSERT_TRUE(panel.Create(form.hwnd(), nullptr, L"picPanel", 0, 1500, 3000, 1500));
  // Plain system windows are used from here on, made without WS_VISIBLE, so the walk must not
  // depend on visibility. Both buttons share one class, and only their style tells a check box
  // from an option button.
  HWND check = CreateWindowExW(0, L"Button", L"选项", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 80, 20,
                               panel.hwnd(), nullptr, nullptr, nullptr);
  HWND option = CreateWindowExW(0, L"Button", L"单选", WS_CHILD | BS_AUTORADIOBUTTON, 0, 20, 80, 20,
                                panel.hwnd(), nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 40, 80, 20, panel.hwnd(), nullptr,
                              nullptr, nullptr);
  controls::SetControlName(check, L"chkScan");
  controls::SetControlName(option, L"optLevel");
  controls::SetControlName(edit, L"txtPath");

  std::vector<std::wstring> seen;
  controls::ForEachControl(form.hwnd(), [&](const controls::ControlInfo& i) {
    seen.push_back(i.container_name + L"/" + i.name + L":" + i.kind);
  });
  // Each container comes right before its own children. Controls directly on the form have an
  // empty container name.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"/ucSample:UserControl", L"ucSample/lblText:Label",
                                             L"/picPanel:PictureBox", L"picPanel/chkScan:CheckBox",
                                             L"picPanel/optLevel:OptionButton",
                                             L"picPanel/txtPath:TextBox"}));
}

// The last argument carries the address of the counter. Returning TRUE keeps the enumeration
// going; FALSE would end it at the first property.
BOOL CALLBACK CountProperty(HWND, LPWSTR, HANDLE, ULONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Names and kinds are read for every control at each walk and layout: kept
// by the process, not as window properties (a request to the window server
// at each read), renamed in place and forgotten with their window.
TEST(ControlWalk, NamesAndKindsAreKeptOutsideTheWindowAndGoWithIt) {
  testing_support::TestWindow form;
  HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 80, 20, form.hwnd(), nullptr,
                              nullptr, nullptr);
  // The count is compared with a baseline, not with zero, since the window may already carry
  // properties set by others.
  int before = 0;
  EnumPropsExW(edit, CountProperty, reinterpret_cast<LPARAM>(&before));
  controls::SetControlName(edit, L"txtPath");
  controls::SetControlKind(edit, L"PathBox");
  // Renaming must replace the first name and leave the kind alone.
  controls::SetControlName(edit, L"txtFolder");
  EXPECT_EQ(controls::ControlName(edit), L"txtFolder");
  EXPECT_EQ(controls::ControlKind(edit), L"PathBox");
  int after = 0;
  EnumPropsExW(edit, CountProperty, reinterpret_cast<LPARAM>(&after));
  EXPECT_EQ(after, before) << "a window property was written";

  // Window handles can be used again by the system, so an entry that outlived its window could
  // give its name to an unrelated one.
  DestroyWindow(edit);
  EXPECT_EQ(controls::ControlName(edit), L"");
  EXPECT_EQ(controls::ControlKind(edit), L"");
}

TEST(ControlTimer, SettingTheIntervalDoesNotStartItEnablingDoes) {
  // Declared before the timer and the subscription, so the counter outlives the handler that
  // refers to it.
  int ticks = 0;
  controls::ControlTimer timer;
  auto sub = timer.Timer.Subscribe([&] { ++ticks; });
  timer.SetInterval(10);
  EXPECT_FALSE(timer.Enabled());
  timer.SetEnabled(true);
  // Waiting for two ticks shows that the timer repeats and does not fire just once.
  EXPECT_TRUE(testing_support::PumpUntil([&] { return ticks >= 2; }));
}

}  // namespace
