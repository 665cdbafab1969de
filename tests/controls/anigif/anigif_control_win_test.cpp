// The animated picture control on real windows: playback through its timers
// (frames raised, loops, periods through the timer seam), composition of
// disposals and transparency against ImageMagick's coalesced frames, stretch
// sizes, mirroring, palettes, the current frame as a picture, the sources
// (file, Chinese file name, array) and the remote load from a local server.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/anigif/ani_gif_control.h"
#include "controls/base/screen_units.h"
#include "controls/images/picture.h"
#include "foundation/win_handles.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace {

using anigif::ucAniGIF;
using testing_support::CaptureClient;
using testing_support::PumpUntil;

constexpr uint32_t kMagenta = 0x00FF00FF;  // 0x00BBGGRR and 0x00RRGGBB alike

std::wstring Gif(const std::wstring& name) {
  return testing_support::FixtureDir("controls") + L"anigif_control\\" + name;
}

double Tpp() { return controls::TwipsPerPixelX(); }

// A shown form with a control host, and controls placed on it in pixels.
struct Form {
  testing_support::TestWindow window{{}, L"Korvanta test", WS_POPUP | WS_BORDER, 320, 240};
  controls::ControlHost host{window.hwnd()};

  void Place(ucAniGIF& control, const std::wstring& name, int x, int y, int w, int h,
             const controls::PropertyBag* bag = nullptr) {
    ASSERT_TRUE(control.Create(host, name, float(x * Tpp()), float(y * Tpp()), float(w * Tpp()),
                               float(h * Tpp()), bag));
    control.SetBackColor(kMagenta);
  }
};

// A control placed on the form in pixels that loads file without playing.
bool LoadStill(Form& form, ucAniGIF& gif, const std::wstring& file, int32_t stretch, int x = 0,
               int y = 0, int w = 8, int h = 8) {
  form.Place(gif, L"agLogo", x, y, w, h);
  gif.SetDelayAnimation(anigif::kDelayNoPlay);
  gif.SetStretch(stretch);
  return gif.LoadAnimatedGIF_File(Gif(file));
}

SIZE ClientSize(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return {rc.right, rc.bottom};
}

// The periods of the timers a control sets, while the recorder lives.
struct TimerRecorder {
  std::vector<UINT> periods;
  const ucAniGIF* only;
  explicit TimerRecorder(const ucAniGIF* control = nullptr) : only(control) {
    ucAniGIF::TimerObserver() = [this](const ucAniGIF& c, UINT period) {
      if (!only || only == &c) periods.push_back(period);
    };
  }
  ~TimerRecorder() { ucAniGIF::TimerObserver() = nullptr; }
};

// Frames as FrameChanged raises them, repaints of the same frame counted once.
struct FrameLog {
  std::vector<int32_t> frames;
  std::vector<int32_t> remaining;
  Event<int32_t>::Connection link;
  explicit FrameLog(ucAniGIF& c) {
    link = c.FrameChanged.Subscribe([this, &c](int32_t f) {
      if (frames.empty() || frames.back() != f) {
        frames.push_back(f);
        remaining.push_back(c.LoopsRemaining());
      }
    });
  }
};

TEST(AniGifControl, ThreeFramesPlayTwoLoopsWithTheirDisplayTimes) {
  Form form;
  ucAniGIF gif;
  form.Place(gif, L"agLogo", 0, 0, 8, 8);
  gif.SetDelayAnimation(anigif::kDelayNoPlay);
  ASSERT_TRUE(gif.LoadAnimatedGIF_File(Gif(L"three.gif")));
  EXPECT_EQ(gif.FrameCount(), 3);
  EXPECT_EQ(gif.Loops(), 1);  // the file's own count
  // The rest is decoded on a 20 ms tick ("playing" until then); DelayAnimation
  // 2 then leaves it stopped.
  EXPECT_EQ(gif.Action(), anigif::kStatePlaying);
  ASSERT_TRUE(PumpUntil([&] { return gif.Action() == anigif::kStateStopped; }));
  EXPECT_EQ(gif.CurrentFrame(), 1);
  gif.SetLoops(2);
  EXPECT_EQ(gif.LoopsRemaining(), 2);
  testing_support::PumpUntilIdle();

  TimerRecorder timers(&gif);
  FrameLog log(gif);
  int ended = 0;
  auto end_link = gif.LoopsEnded.Subscribe([&] { ++ended; });
  gif.SetAction(anigif::kActionPlay);
  EXPECT_EQ(gif.Action(), anigif::kStatePlaying);
  ASSERT_TRUE(PumpUntil([&] { return ended > 0; }));
  testing_support::PumpUntilIdle();
  EXPECT_EQ(log.frames, (std::vector<int32_t>{2, 3, 1, 2, 3, 1}));
  // The first pass reads 2, the second 1, the end 2 again.
  EXPECT_EQ(log.remaining, (std::vector<int32_t>{2, 2, 1, 1, 1, 2}));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(gif.Action(), anigif::kStateStopped);
  EXPECT_EQ(gif.CurrentFrame(), 1);
  // Delay 30 shows the smallest delay, 50; delay 100 shows 100.
  EXPECT_EQ(timers.periods, (std::vector<UINT>{50, 100, 50, 50, 100, 50}));
}

TEST(AniGifControl, ActionsStepPauseAndStop) {
  Form form;
  ucAniGIF gif;
  form.Place(gif, L"agLogo", 0, 0, 8, 8);
  gif.SetDelayAnimation(anigif::kDelayNoPlay);
  ASSERT_TRUE(gif.LoadAnimatedGIF_File(Gif(L"three.gif")));
  gif.SetAction(anigif::kActionPause);  // stopped stays stopped
  EXPECT_EQ(gif.Action(), anigif::kStateStopped);
  gif.SetAction(anigif::kActionNextFrame);
  gif.SetAction(anigif::kActionNextFrame);
  EXPECT_EQ(gif.CurrentFrame(), 3);
  gif.SetAction(anigif::kActionNextFrame);  // past the last: frame 1, paused
  EXPECT_EQ(gif.CurrentFrame(), 1);
  EXPECT_EQ(gif.Action(), anigif::kStatePaused);
  gif.SetAction(anigif::kActionNextFrame);
  gif.SetAction(anigif::kActionStop);
  EXPECT_EQ(gif.CurrentFrame(), 1);
  EXPECT_EQ(gif.Action(), anigif::kStateStopped);
  gif.SetAction(9);  // not an action
  EXPECT_EQ(gif.Action(), anigif::kStateStopped);

  ucAniGIF still;
  form.Place(still, L"agStill", 40, 0, 20, 20);
  TimerRecorder timers(&still);
  ASSERT_TRUE(still.LoadAnimatedGIF_File(Gif(L"single.gif")));
  still.SetAction(anigif::kActionPlay);
  testing_support::PumpUntilIdle();
  EXPECT_EQ(still.Action(), anigif::kStateStopped);
  EXPECT_TRUE(timers.periods.empty());  // one frame never starts a timer
}

// ImageMagick's frame n of dispose.gif, coalesced over magenta, as Dib pixels.
std::vector<uint32_t> CoalescedFrame(int n) {
  auto rgb = testing_support::ReadAll(Gif(L"dispose.co." + std::to_wstring(n) + L".rgb"));
  std::vector<uint32_t> px(rgb.size() / 3);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  return px;
}

std::vector<uint32_t> Flipped(const std::vector<uint32_t>& px, int w, int h, int mirror) {
  std::vector<uint32_t> out(px.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[y * w + x] = px[(mirror & 2 ? h - 1 - y : y) * w + (mirror & 1 ? w - 1 - x : x)];
  return out;
}

// Pixels that differ (compare -metric AE).
int Differences(const testing_support::Dib& shown, const std::vector<uint32_t>& expected) {
  if (shown.pixels.size() != expected.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < expected.size(); ++i) n += shown.pixels[i] != expected[i];
  return n;
}

TEST(AniGifControl, DisposalsAndTransparencyEqualImageMagicksCoalescedFrames) {
  Form form;
  ucAniGIF gif;
  ASSERT_TRUE(LoadStill(form, gif, L"dispose.gif", anigif::kStretchAutoSize, 10, 10, 100, 100));
  ASSERT_EQ(gif.FrameCount(), 4);
  const SIZE size = ClientSize(gif.hwnd());
  ASSERT_EQ(size.cx, 24);
  ASSERT_EQ(size.cy, 16);
  // Two passes: the second starts from frame 4's canvas and clears it.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(testing::Message() << "pass " << pass << " frame " << n);
      ASSERT_EQ(gif.CurrentFrame(), n);
      auto dib = CaptureClient(gif.hwnd());
      EXPECT_EQ(Differences(dib, CoalescedFrame(n - 1)), 0);
      EXPECT_EQ(Differences(CaptureClient(gif.hwnd()), CoalescedFrame(n - 1)), 0)
          << "a repaint shows the same picture";
      gif.SetAction(anigif::kActionNextFrame);
    }
  }

  // Mirrored 1, then 2: every frame flips, frames move to the mirrored place.
  const int left2 = gif.Frame(2)->Left, top2 = gif.Frame(2)->Top;
  gif.SetMirrored(anigif::kMirrorHorizontal);
  EXPECT_EQ(gif.Frame(2)->Left, 24 - 10 - left2);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(testing::Message() << "mirrored 1, frame " << n);
    ASSERT_EQ(gif.CurrentFrame(), n);
    EXPECT_EQ(Differences(CaptureClient(gif.hwnd()), Flipped(CoalescedFrame(n - 1), 24, 16, 1)),
              0);
    gif.SetAction(anigif::kActionNextFrame);
  }
  gif.SetMirrored(anigif::kMirrorVertical);
  EXPECT_EQ(gif.Frame(2)->Left, left2);
  EXPECT_EQ(gif.Frame(2)->Top, 16 - 8 - top2);
  EXPECT_EQ(gif.Action(), anigif::kStatePaused);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(testing::Message() << "mirrored 2, frame " << n);
    EXPECT_EQ(Differences(CaptureClient(gif.hwnd()), Flipped(CoalescedFrame(n - 1), 24, 16, 2)),
              0);
    gif.SetAction(anigif::kActionNextFrame);
  }
  gif.SetMirrored(4);  // not a mirror code
  EXPECT_EQ(gif.Mirrored(), anigif::kMirrorVertical);
}

TEST(AniGifControl, StretchModesSizeTheControl) {
  Form form;
  ucAniGIF gif;
  // The canvas is 24 x 16.
  ASSERT_TRUE(LoadStill(form, gif, L"dispose.gif", anigif::kStretchShrink, 0, 0, 60, 40));
  EXPECT_EQ(ClientSize(gif.hwnd()).cx, 24);  // never enlarged
  EXPECT_EQ(ClientSize(gif.hwnd()).cy, 16);
  EXPECT_EQ(gif.ActualWidth(), static_cast<int32_t>(24 * Tpp()));

  gif.SetStretch(anigif::kStretchClip);
  gif.Move(gif.Left(), gif.Top(), float(60 * Tpp()), float(10 * Tpp()));
  EXPECT_EQ(ClientSize(gif.hwnd()).cx, 24);  // wider shrinks to the canvas
  EXPECT_EQ(ClientSize(gif.hwnd()).cy, 10);  // narrower keeps its size and clips

  gif.SetStretch(anigif::kStretchFit);
  gif.Move(gif.Left(), gif.Top(), float(48 * Tpp()), float(100 * Tpp()));
  EXPECT_EQ(ClientSize(gif.hwnd()).cx, 48);
  EXPECT_EQ(ClientSize(gif.hwnd()).cy, 32);
  gif.SetStretch(7);  // ignored
  EXPECT_EQ(gif.Stretch(), anigif::kStretchFit);

  gif.SetMinFrameDelay(5);
  EXPECT_EQ(gif.MinFrameDelay(), 10);
  gif.SetMinFrameDelay(40000);
  EXPECT_EQ(gif.MinFrameDelay(), 32700);
  gif.SetLoops(-3);
  EXPECT_EQ(gif.Loops(), 3);
  EXPECT_EQ(gif.SaveProperties().ToText(),
            L"Delay = 32700\r\nLoops = 3\r\nDelayLoad = 2\r\n");
}

TEST(AniGifControl, TwoControlsAnimateApartAndHidingResumesAtTheSameFrame) {
  Form form;
  ucAniGIF a, b;
  form.Place(a, L"agA", 0, 0, 8, 8);
  form.Place(b, L"agB", 20, 0, 8, 8);
  a.SetMinFrameDelay(10);
  b.SetMinFrameDelay(10);
  ASSERT_TRUE(a.LoadAnimatedGIF_File(Gif(L"three.gif")));
  ASSERT_TRUE(b.LoadAnimatedGIF_File(Gif(L"three.gif")));
  a.SetLoops(0);
  b.SetLoops(0);
  FrameLog la(a), lb(b);
  // DelayAnimation 1: the rest is decoded on a 20 ms tick, then both play.
  ASSERT_TRUE(PumpUntil([&] { return la.frames.size() > 4 && lb.frames.size() > 4; }));
  a.SetAction(anigif::kActionPause);
  const int32_t paused_at = a.CurrentFrame();
  const size_t b_seen = lb.frames.size();
  ASSERT_TRUE(PumpUntil([&] { return lb.frames.size() > b_seen + 3; }));
  EXPECT_EQ(a.CurrentFrame(), paused_at);
  EXPECT_EQ(a.Action(), anigif::kStatePaused);

  b.SetVisible(false);
  EXPECT_EQ(b.Action(), anigif::kStatePaused);
  const int32_t hidden_at = b.CurrentFrame();
  testing_support::PumpUntilIdle();
  b.SetVisible(true);
  EXPECT_EQ(b.Action(), anigif::kStatePlaying);
  EXPECT_EQ(b.CurrentFrame(), hidden_at);
  ASSERT_TRUE(PumpUntil([&] { return b.CurrentFrame() != hidden_at; }));
}

TEST(AniGifControl, SourcesFileChineseNameArrayAndMissing) {
  Form form;
  ucAniGIF gif;
  form.Place(gif, L"agLogo", 0, 0, 8, 8);
  gif.SetDelayAnimation(anigif::kDelayNoPlay);
  EXPECT_TRUE(gif.LoadAnimatedGIF_File(Gif(L"标志动画.gif")));
  EXPECT_EQ(gif.FrameCount(), 3);
  EXPECT_FALSE(gif.LoadAnimatedGIF_File(Gif(L"no such.gif")));
  EXPECT_EQ(gif.FrameCount(), 0);
  EXPECT_EQ(gif.CurrentFrame(), 0);
  EXPECT_EQ(gif.LoopsRemaining(), -1);
  EXPECT_FALSE(gif.AnimatedGIF());

  // A two-dimensional array of 16-bit elements: elements x 2 bytes.
  auto bytes = testing_support::ReadAll(Gif(L"dispose.gif"));
  bytes.resize((bytes.size() + 3) / 4 * 4);
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(bytes.size() / 4), 0}, {2, 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_I2, 2, bounds);
  ASSERT_TRUE(array);
  std::memcpy(array->pvData, bytes.data(), bytes.size());
  EXPECT_TRUE(gif.LoadAnimatedGIF_Array(array));
  EXPECT_EQ(gif.FrameCount(), 4);
  SafeArrayDestroy(array);
  std::vector<uint8_t> html = testing_support::ReadAll(Gif(L"page.html"));
  SAFEARRAYBOUND one{static_cast<ULONG>(html.size()), 0};
  array = SafeArrayCreate(VT_UI1, 1, &one);
  std::memcpy(array->pvData, html.data(), html.size());
  EXPECT_FALSE(gif.LoadAnimatedGIF_Array(array));
  SafeArrayDestroy(array);
}

TEST(AniGifControl, PalettesAreReadReplacedAndRestored) {
  Form form;
  ucAniGIF gif;
  ASSERT_TRUE(LoadStill(form, gif, L"three.gif", anigif::kStretchAutoSize));
  std::vector<int32_t> entries;
  ASSERT_TRUE(gif.GetPalette(0, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(std::find(entries.begin(), entries.end(), 0xFF0000), entries.end());  // red
  EXPECT_FALSE(gif.GetPalette(1, entries));  // frame 1 uses the global table
  ASSERT_TRUE(gif.GetPalette(2, entries));
  EXPECT_NE(std::find(entries.begin(), entries.end(), 0x00FF00), entries.end());  // green
  EXPECT_FALSE(gif.GetPalette(-1, entries));
  EXPECT_FALSE(gif.GetPalette(9, entries));

  EXPECT_TRUE(gif.CacheColorTables());
  EXPECT_FALSE(gif.CacheColorTables());
  EXPECT_FALSE(gif.SetPalette(2, {0x123456}));  // fewer entries than the table
  ASSERT_TRUE(gif.SetPalette(2, {0xFFFF00, 0xFFFF00}));  // all yellow
  gif.SetAction(anigif::kActionNextFrame);
  EXPECT_EQ(CaptureClient(gif.hwnd()).At(3, 3), 0xFFFF00u);
  EXPECT_TRUE(gif.RestoreColorTables(false));
  EXPECT_EQ(CaptureClient(gif.hwnd()).At(3, 3), 0x00FF00u);
  EXPECT_TRUE(gif.RestoreColorTables(true));
  EXPECT_FALSE(gif.RestoreColorTables(false));
}

// The current frame as a picture, drawn by the platform's own GIF loader
// over magenta into a 64 x 64 DIB.
testing_support::Dib Rendered(const controls::Picture& picture) {
  testing_support::Dib dib;
  dib.width = dib.height = 64;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 64;
  bi.bmiHeader.biHeight = -64;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP section = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  RECT rc{0, 0, 64, 64};
  FillRect(memory, &rc, magenta);
  DeleteObject(magenta);
  picture.Render(memory, 0, 0);
  GdiFlush();
  dib.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 64 * 64);
  for (auto& p : dib.pixels) p &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  return dib;
}

TEST(AniGifControl, AnimatedGifIsTheFrameOnScreenMirroredWhenMirrored) {
  Form form;
  ucAniGIF gif;
  ASSERT_TRUE(LoadStill(form, gif, L"dispose.gif", anigif::kStretchAutoSize));
  gif.SetAction(anigif::kActionNextFrame);  // frame 2: 10 x 8, local table, transparent
  for (int mirror : {0, 1}) {
    SCOPED_TRACE(mirror);
    gif.SetMirrored(mirror);
    auto picture = gif.AnimatedGIF();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->SizePixels().cx, 10);
    EXPECT_EQ(picture->SizePixels().cy, 8);
    const auto drawn = Rendered(*picture);
    // The frame alone over magenta: its opaque pixels are those of the
    // coalesced frame at its place, its transparent ones magenta.
    const auto co = Flipped(CoalescedFrame(1), 24, 16, mirror);
    const auto* f = gif.Frame(2);
    int opaque = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        const uint32_t p = drawn.At(x, y);
        if (p == kMagenta) continue;
        ++opaque;
        EXPECT_EQ(p, co[(f->Top + y) * 24 + f->Left + x]) << x << "," << y;
      }
    }
    EXPECT_EQ(opaque, 10 * 4 + 5 * 4);  // the red band and the green block
    // For the host script: the picture's own file, which PIL decodes there.
    if (const char* dir = std::getenv("KORVANTA_ANIGIF_EXPORT"); dir && *dir) {
      win::ComPtr<IStream> stream;
      ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
      LONG size = 0;
      ASSERT_EQ(picture->Interface()->SaveAsFile(stream.get(), TRUE, &size), S_OK);
      HGLOBAL block = nullptr;
      GetHGlobalFromStream(stream.get(), &block);
      const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
      std::vector<uint8_t> bytes(p, p + size);
      GlobalUnlock(block);
      const std::string name = std::string(dir) + "/frame2-mirror" + std::to_string(mirror) + ".gif";
      testing_support::WriteAll(testing_support::FromHostPath(name), bytes);
    }
  }
}

// The remote load from a local HTTP server the host script started
// (anigif_remote_win_test.sh); skipped without one.
TEST(AniGifRemote, GifLoadsErrorPageFailsCancelKeepsThePicture) {
  const char* server = std::getenv("KORVANTA_ANIGIF_SERVER");
  if (!server || !*server) GTEST_SKIP() << "no local server";
  const std::wstring base(server, server + std::strlen(server));
  Form form;
  ucAniGIF gif;
  form.Place(gif, L"agLogo", 0, 0, 8, 8);
  gif.SetDelayAnimation(anigif::kDelayNoPlay);
  gif.SetStretch(anigif::kStretchAutoSize);
  int complete = 0, failed = 0;
  float width = 0, height = 0;
  bool cancel_next = false;
  auto l1 = gif.RemoteLoadComplete.Subscribe([&](float w, float h, bool& cancel) {
    ++complete;
    width = w;
    height = h;
    cancel = cancel_next;
  });
  auto l2 = gif.RemoteLoadFailure.Subscribe([&] { ++failed; });

  gif.LoadAnimatedGIF_Remote(base + L"dispose.gif");
  ASSERT_TRUE(PumpUntil([&] { return complete + failed > 0; }, 20000));
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(width, static_cast<int32_t>(24 * Tpp()));
  EXPECT_EQ(height, static_cast<int32_t>(16 * controls::TwipsPerPixelY()));
  EXPECT_EQ(gif.FrameCount(), 4);

  gif.LoadAnimatedGIF_Remote(base + L"page.html");  // an HTML page, not a picture
  ASSERT_TRUE(PumpUntil([&] { return failed > 0; }, 20000));
  gif.LoadAnimatedGIF_Remote(base + L"missing.gif");  // the server's error page
  ASSERT_TRUE(PumpUntil([&] { return failed > 1; }, 20000));
  EXPECT_EQ(gif.FrameCount(), 4);

  cancel_next = true;
  gif.LoadAnimatedGIF_Remote(base + L"three.gif");
  ASSERT_TRUE(PumpUntil([&] { return complete > 1; }, 20000));
  testing_support::PumpUntilIdle();
  EXPECT_EQ(gif.FrameCount(), 4);  // the old picture stays
  EXPECT_EQ(complete, 2);
}

}  // namespace
