// The scan page's clip (the program's resource 101) playing centred and
// transparent in a picture box, beside the same clip at its own size.
#include "controls/animation/avi_animation.h"
#include "controls/base/screen_units.h"
#include "controls/base/standard_controls.h"
#include "demo_page.h"

// Lays a background picture box over the page, then puts two boxes on it, each owning a player of
// the same resource. The first player is started by an explicit call, while the second relies on
// automatic play once it has its owner window.
void BuildPage_avi_animation(DemoPage& page) {
  auto& label = page.Make<controls::Label>();
  auto& back = page.Make<controls::PictureBox>();
  back.Create(page.form, nullptr, L"picBack", 0, 0, 9000, 6000);
  back.SetBorderStyle(0);
  label.Create(back, L"lblTitle", 600, 360, 6000, 300);
  label.SetBackStyle(0);
  label.SetAutoSize(true);
  label.SetCaption(L"扫描动画：居中、透明，循环播放");

  auto& box = page.Make<controls::PictureBox>();
  box.Create(page.form, &back, L"picScan", 600, 900, 3600, 2400);
  box.SetBackColor(0x00F5F0E8);
  auto& scan = page.Make<controls::cAnimControl>();
  scan.SetCentre(true);
  scan.SetTransparent(true);
  scan.SetResourceFileName(L"");
  scan.SetResourceId(101);
  // The look and the resource are set before the owner, and playing is asked for last.
  scan.SetOwner(box.hwnd());
  // In the platform's animation control, -1 as the end means the last frame and -1 as the repeat
  // count means endless play.
  scan.StartPlay(0, -1, -1);

  auto& small_box = page.Make<controls::PictureBox>();
  small_box.Create(page.form, &back, L"picSmall", 4800, 900, 1200, 1200);
  auto& plain = page.Make<controls::cAnimControl>();
  plain.SetResourceId(101);
  plain.SetAutoPlay(true);
  plain.SetOwner(small_box.hwnd());

  auto& note = page.Make<controls::Label>();
  note.Create(back, L"lblNote", 600, 3600, 8000, 300);
  note.SetBackStyle(0);
  note.SetAutoSize(true);
  note.SetCaption(L"剪辑来自程序资源 101（未压缩 AVI）");
}
