// The AVI animation on Wine's animation control: the test program's own clip
// (resource 101) and a file clip made by ffmpeg play, sources clear each
// other, failed opens only log.
#include "controls/animation/avi_animation.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "controls/base/control_error.h"
#include "controls/logged_during.h"
#include "controls/subclass/subclass_core.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace {

using controls::cAnimControl;

struct Owner {
  testing_support::TestWindow form{{}, L"Korvanta animation", WS_POPUP | WS_BORDER, 240, 160};
};

// Waits until the owner's picture changes from what it shows now.
bool Plays(HWND owner) {
  const auto first = testing_support::PeekClient(owner);
  return testing_support::PumpUntil(
      [&] { return testing_support::PeekClient(owner).pixels != first.pixels; }, 5000);
}

TEST(AviAnimation, StartPlayBeforeAClipDoesNothing) {
  cAnimControl anim;
  anim.StartPlay(0, -1, -1);  // no window at all
  Owner o;
  anim.SetOwner(o.form.hwnd());
  ASSERT_NE(anim.hwnd(), nullptr);
  int plays = 0;
  subclass_core::Hook* spy = subclass_core::Install(
      anim.hwnd(),
      [](void* owner, HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == ACM_PLAY) ++*static_cast<int*>(owner);
        return subclass_core::CallNext(h, m, w, l);
      },
      &plays);
  anim.StartPlay(0, -1, -1);
  anim.StopPlay();
  EXPECT_FALSE(anim.Opened());
  EXPECT_EQ(plays, 0);
  subclass_core::Remove(spy);
}

TEST(AviAnimation, TheProgramsClipPlaysCentredInItsOwner) {
  Owner o;
  cAnimControl anim;
  anim.SetCentre(true);
  anim.SetTransparent(true);
  anim.SetResourceFileName(L"");
  anim.SetResourceId(101);
  anim.SetOwner(o.form.hwnd());
  ASSERT_TRUE(anim.Opened());
  EXPECT_TRUE(GetWindowLongPtrW(anim.hwnd(), GWL_STYLE) & (ACS_CENTER | ACS_TRANSPARENT));
  RECT rc;
  GetClientRect(anim.hwnd(), &rc);
  EXPECT_EQ(rc.right, 240 - 2);  // the owner's whole client area
  anim.StartPlay(0, -1, -1);
  EXPECT_TRUE(Plays(o.form.hwnd()));
  // The clip's circle (48 x 48 frames) sits in the middle of the owner: the
  // box of what differs from the background, once a frame is drawn.
  int left = 0, right = -1, top = 0, bottom = -1, width = 0, height = 0;
  EXPECT_TRUE(testing_support::PumpUntil([&] {
    const auto dib = testing_support::PeekClient(o.form.hwnd());
    const uint32_t back = dib.At(2, 2);
    width = dib.width, height = dib.height;
    left = dib.width, right = -1, top = dib.height, bottom = -1;
    for (int y = 0; y < dib.height; ++y)
      for (int x = 0; x < dib.width; ++x)
        if (dib.At(x, y) != back) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return right >= left;
  }, 5000));
  EXPECT_NEAR((left + right) / 2.0, width / 2.0, 4);
  EXPECT_NEAR((top + bottom) / 2.0, height / 2.0, 4);
  EXPECT_LE(right - left, 48);
  anim.StopPlay();
}

TEST(AviAnimation, AFileClipPlaysAndItsSizeIsTakenAsOpened) {
  const std::wstring clip = testing_support::FixtureDir("controls") + L"avi\\bar_clip.avi";
  Owner o;
  cAnimControl anim;
  anim.SetOwner(o.form.hwnd());
  anim.SetFileName(clip);
  ASSERT_TRUE(anim.Opened());
  EXPECT_EQ(anim.Width(), 40);  // the clip's frame, before fitting to the owner
  EXPECT_EQ(anim.Height(), 30);
  anim.StartPlay(0, -1, -1);
  EXPECT_TRUE(Plays(o.form.hwnd()));
  anim.StopPlay();

  anim.SetResourceId(101);
  EXPECT_EQ(anim.FileName(), L"");
  EXPECT_TRUE(anim.Opened());
  anim.SetFileName(clip);
  EXPECT_EQ(anim.ResourceId(), 0);
  EXPECT_EQ(anim.ResourceFileName(), L"");
}

TEST(AviAnimation, ASwitchChangeMakesTheWindowAnewAndReopens) {
  Owner o;
  cAnimControl anim;
  anim.SetResourceId(101);
  anim.SetOwner(o.form.hwnd());
  HWND first = anim.hwnd();
  anim.SetAutoPlay(true);
  EXPECT_NE(anim.hwnd(), first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(GetWindowLongPtrW(anim.hwnd(), GWL_STYLE) & ACS_AUTOPLAY);
  EXPECT_TRUE(anim.Opened());
  EXPECT_TRUE(Plays(o.form.hwnd()));  // auto play
}

TEST(AviAnimation, AModuleIsReadAsDataAndFailedOpensOnlyLog) {
  Owner o;
  cAnimControl anim;
  anim.SetOwner(o.form.hwnd());
  // Another program's clip: its file is mapped for its resources, not loaded to run.
  const std::wstring demo = testing_support::FromHostPath(
      std::string(getenv("KORVANTA_BUILD") ? getenv("KORVANTA_BUILD") : "") + "/tests/controls_demo.exe");
  if (os::FileExists(demo)) {
    anim.SetResourceId(101);
    anim.SetResourceFileName(demo);
    EXPECT_TRUE(anim.Opened());
    EXPECT_EQ(GetModuleHandleW(demo.c_str()), nullptr);
  }
  const std::string log = LoggedDuring([&] {
    anim.SetResourceFileName(L"KorvantaNoSuchClips.dll");
    EXPECT_FALSE(anim.Opened());
    anim.SetResourceFileName(L"");
    anim.SetResourceId(999);
    EXPECT_FALSE(anim.Opened());
    anim.SetFileName(L"C:\\no\\such\\clip.avi");
    EXPECT_FALSE(anim.Opened());
  });
  EXPECT_NE(log.find("Failed to load the resource library 'KorvantaNoSuchClips.dll'"),
            std::string::npos) << log;
  EXPECT_NE(log.find("Failed to open the AVI from the resource 999"), std::string::npos);
  EXPECT_NE(log.find("Failed to open the file 'C:\\no\\such\\clip.avi'"), std::string::npos);
  anim.StartPlay(0, -1, -1);  // nothing is open: nothing happens
  EXPECT_FALSE(IsWindowVisible(anim.hwnd()));
}

TEST(AviAnimation, AnOwnerWithoutAWindowRaisesTheError) {
  HWND gone;
  {
    testing_support::TestWindow w({}, L"gone", WS_POPUP, 10, 10, false);
    gone = w.hwnd();
  }
  cAnimControl anim;
  anim.SetOwner(nullptr);  // no handle: nothing changes
  EXPECT_EQ(anim.Owner(), nullptr);
  try {
    anim.SetOwner(gone);
    FAIL() << "no error";
  } catch (const controls::ControlError& e) {
    EXPECT_EQ(e.number(), 45001);
    EXPECT_EQ(e.source(), os::ProgramFileTitle() + L".cAnimControl");
    EXPECT_EQ(e.description(), L"Could not create Animation Control.");
  }
}

}  // namespace
