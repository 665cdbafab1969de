/*
 * Plays a small busy animation by drawing one frame at a time from a recoloured bitmap strip into
 * a picture box. Build loads the strip, Recolour makes the coloured copy and ShowFrame draws from
 * that copy, so they must run in that order. PlayWait starts the timer, each tick advances index_
 * and draws, and StopWait returns to the idle picture. Drawing without a strip throws; Tick,
 * StopWait and SetBackColor log this, while InitProperties and ReadProperties let it through.
 */
#include "controls/animation/wait_animation.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "controls/animation/wait_animation_frames.h"
#include "controls/base/screen_units.h"
#include "controls/images/picture.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

constexpr float kSideTwips = 240;

// COLORREF keeps red in the low byte, while the strip's pixels keep blue there: 0x0080FF becomes
// 0xFF8000.
uint32_t ToRgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

ucBusyWait::~ucBusyWait() {
  // Stopped before the bitmaps go, so that no tick can draw from a deleted one.
  tmrPlay.SetEnabled(false);
  if (source_) DeleteObject(source_);
  if (original_) DeleteObject(original_);
}

void ucBusyWait::Build() {
  picDestination.Create(nullptr, this, L"picDestination", 0, 0, kSideTwips, kSideTwips);
  picDestination.SetBorderStyle(0);
  picDestination.SetScaleMode(kScalePixels);
  picDestination.SetAutoRedraw(true);
  picColor.Create(nullptr, this, L"picColor", 0, 0, kSideTwips, kSideTwips);
  // Stays hidden; InitProperties samples a pixel of its background as the default BackColor.
  picColor.SetVisible(false);
  picColor.SetBorderStyle(0);
  picColor.SetBackColor(0x8000000F);
  picColor.SetAutoRedraw(true);
  picColor.Cls();
  original_ = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), L"WAITSTRIP",
                                              IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  tick_ = tmrPlay.Timer.Subscribe([this] { Tick(); });
}

void ucBusyWait::InitProperties() {
  Build();
  speed_ = 100;
  playing_ = false;
  // 17 twips fall in pixel 1: at 15 twips per pixel, 17 / 15 gives 1.
  const int x = static_cast<int>(17 / static_cast<int>(TwipsPerPixelX()));
  const int y = static_cast<int>(17 / static_cast<int>(TwipsPerPixelY()));
  sampled_ = GetPixel(picColor.hDC(), x, y);
  back_ = sampled_;
  Recolour();
  ShowFrame(kWaitIdleX);
}

void ucBusyWait::ReadProperties(const PropertyBag& bag) {
  // Runs first so that speed_, back_ and playing_ hold the defaults passed to the reads below.
  InitProperties();
  speed_ = bag.ReadLong(L"AnimationSpeed", speed_);
  back_ = bag.ReadColour(L"BackColor", back_);
  playing_ = bag.ReadBool(L"IsPlaying", playing_);
  Recolour();
  ShowFrame(kWaitIdleX);
}

void ucBusyWait::WriteProperties(PropertyBag& bag) const {
  bag.WriteLong(L"AnimationSpeed", speed_, 100);
  bag.WriteColour(L"BackColor", back_, sampled_);
  bag.WriteBool(L"IsPlaying", playing_, false);
}

void ucBusyWait::OnResize() {
  // Always 240 x 240 twips, whatever size it is given.
  if (!sizing_ && hwnd() &&
      (std::fabs(Width() - kSideTwips) > 0.5f || std::fabs(Height() - kSideTwips) > 0.5f)) {
    // Move may lead to OnResize again; sizing_ stops that from recursing.
    sizing_ = true;
    Move(Left(), Top(), kSideTwips, kSideTwips);
    sizing_ = false;
  }
  UserControl::OnResize();
}

void ucBusyWait::Recolour() {
  // Each recolouring starts from original_, because a recoloured strip no longer has the magenta
  // to find.
  if (source_) DeleteObject(source_);
  source_ = nullptr;
  if (!original_) return;
  BITMAP bm{};
  GetObjectW(original_, sizeof(bm), &bm);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height means top-down rows; the read and the new bitmap share this header, so the
  // pixels copy straight across.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, original_, 0, bm.bmHeight, pixels.data(), &bi, DIB_RGB_COLORS);
  RecolourWaitStrip(pixels, ToRgb(ResolveColour(back_)));
  void* bits = nullptr;
  source_ = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (source_ && bits) std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
}

void ucBusyWait::ShowFrame(int x) {
  if (!source_) throw std::runtime_error("no frame strip");
  HDC dest = picDestination.hDC();
  RECT rc;
  GetClientRect(picDestination.hwnd(), &rc);
  picDestination.Cls();
  HDC mem = CreateCompatibleDC(dest);
  HGDIOBJ old = SelectObject(mem, source_);
  StretchBlt(dest, 0, 0, rc.right, rc.bottom, mem, x, 0, kWaitFrameSize, kWaitFrameSize, SRCCOPY);
  // source_ must leave the DC, since Recolour could not delete a bitmap that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  picDestination.Refresh();
}

void ucBusyWait::Tick() {
  try {
    // From index 0, the first tick shows frame 1 at x 16; after frame 7 comes frame 0.
    index_ = NextWaitFrame(index_);
    ShowFrame(WaitFrameX(index_));
  } catch (...) {
    basCoreEngine::LogCaught(L"(Wait.Display)");
  }
}

void ucBusyWait::PlayWait() {
  if (playing_) return;
  playing_ = true;
  tmrPlay.SetInterval(speed_);
  tmrPlay.SetEnabled(true);
}

void ucBusyWait::StopWait() {
  if (!playing_) return;
  playing_ = false;
  tmrPlay.SetEnabled(false);
  index_ = 0;
  try {
    ShowFrame(kWaitIdleX);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Wait.Display)");
  }
}

void ucBusyWait::SetAnimationSpeed(int32_t milliseconds) {
  speed_ = milliseconds;
  PropertyChanged(L"AnimationSpeed");
  tmrPlay.SetInterval(milliseconds);
}

void ucBusyWait::SetBackColor(uint32_t colour) {
  back_ = colour;
  PropertyChanged(L"BackColor");
  Recolour();
  try {
    // The idle picture appears even while playing; index_ is kept, so the next tick continues the
    // sequence.
    ShowFrame(kWaitIdleX);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Wait.Display)");
  }
}

void ucBusyWait::SetIsPlaying(bool playing) {
  playing_ = playing;
  PropertyChanged(L"IsPlaying");
}

}  // namespace controls
