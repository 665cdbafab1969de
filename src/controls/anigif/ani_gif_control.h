// ucAniGIF: the custom control that shows an animated GIF (the banner's logo).
//
// The GIF's frames are decoded once into an 8-bit index strip (a DIB section
// whose pixels are palette indices); drawing applies a frame's colour table
// to the strip and blits it, through a 24-bit composition canvas and a 1-bit
// transparency mask when frames depend on earlier ones (disposal methods).
// Playback runs on timers of the parent window whose id is the instance's
// address; a static timer procedure finds the instance by that id, so no tick
// reaches a control that has ended.
//
//   ucAniGIF logo;
//   logo.Create(host, L"agLogo", left, top, width, height);
//   logo.SetStretch(anigif::kStretchAutoSize);
//   logo.LoadAnimatedGIF_File(L"C:\\logo.gif");   // plays unless DelayAnimation bit 1
//   auto link = logo.FrameChanged.Subscribe([](int32_t frame) { ... });
//
// Win32, user-interface thread only.
#pragma once
#include <oaidl.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/anigif/ani_gif_layout.h"
#include "controls/anigif/gif_reader.h"
#include "controls/base/control_host.h"
#include "foundation/event.h"

namespace anigif {

enum AniGifPlayState : int32_t { kStateStopped = 0, kStatePlaying = 1, kStatePaused = 2 };

enum AniGifActionCode : int32_t {
  kActionStop = 0,
  kActionPlay = 1,
  kActionPause = 2,
  kActionNextFrame = 3,
  kActionRestart = 4,
};

// DelayAnimation: bit 0 decodes the frames after the first 20 ms after the
// load; bit 1 keeps a load from starting playback.
enum AniGifDelayFlags : int32_t { kDelayNone = 0, kDelayDecode = 1, kDelayNoPlay = 2 };

// Timer modes of SetAnimationTimer.
enum AniGifTimerMode : int32_t { kTimerStop = 0, kTimerFrame = 1, kTimerDelayedDecode = 2 };

class DownloadRequest;

// A picture (GIF, JPEG, BMP, ...) loaded by the platform's picture loader from
// bytes in memory; none when they are no picture.
std::shared_ptr<controls::Picture> LoadPictureFromBytes(const std::vector<uint8_t>& bytes);

class ucAniGIF : public controls::UserControl {
 public:
  static constexpr int16_t kDefaultMinFrameDelay = 50;
  static constexpr UINT kDelayedDecodeMs = 20;

  ucAniGIF();
  ~ucAniGIF() override;

  // Properties.
  // The frame on screen as a one-frame GIF picture; none when nothing is loaded.
  std::shared_ptr<controls::Picture> AnimatedGIF() const;
  void SetEnabled(bool enabled);
  int32_t FrameCount() const;
  int32_t ActualWidth() const;  // the canvas in the container's units
  int32_t ActualHeight() const;
  int32_t Stretch() const { return stretch_; }
  void SetStretch(int32_t stretch);
  int16_t MinFrameDelay() const { return min_frame_delay_; }
  void SetMinFrameDelay(int32_t milliseconds);
  int32_t Loops() const { return loops_; }
  void SetLoops(int32_t loops);
  int32_t LoopsRemaining() const;
  int32_t Mirrored() const { return mirrored_ & kMirrorBoth; }
  void SetMirrored(int32_t mirrored);
  // Reads the play state; sets an AniGifActionCode.
  int32_t Action() const { return state_; }
  void SetAction(int32_t action);
  int32_t DelayAnimation() const { return delay_animation_; }
  void SetDelayAnimation(int32_t flags);
  void SetMouseIcon(const controls::PictureRef& icon);
  void SetMousePointer(int16_t pointer);
  int32_t OffsetX() const { return offset_x_; }
  void SetOffsetX(int32_t pixels);
  int32_t OffsetY() const { return offset_y_; }
  void SetOffsetY(int32_t pixels);
  // The frame now shown (1-based; 0 when nothing is loaded).
  int32_t CurrentFrame() const { return current_frame_; }
  // Frame n's record (1-based), for callers that show what plays.
  const GifFrameRecord* Frame(int32_t n) const;

  // Methods. The loads answer whether frames were found.
  bool LoadAnimatedGIF_File(const std::wstring& file_name);
  // A download by the host's service; RemoteLoadComplete or RemoteLoadFailure follows.
  void LoadAnimatedGIF_Remote(const std::wstring& path);
  // A one- or two-dimensional array's bytes (elements x element size).
  bool LoadAnimatedGIF_Array(const SAFEARRAY* array);
  // Colour tables: frame 0 the global table, frame n that frame's local table;
  // entries are red * 65536 + green * 256 + blue.
  bool GetPalette(int32_t frame, std::vector<int32_t>& entries);
  bool SetPalette(int32_t frame, const std::vector<int32_t>& entries);
  bool CacheColorTables();
  bool RestoreColorTables(bool release);

  void WriteProperties(controls::PropertyBag& bag) const override;

  // Events (Click and the mouse events are the surface's).
  Event<int32_t> FrameChanged;                // after every paint of a frame
  Event<> LoopsEnded;                         // the last pass of Loops ended
  Event<float, float, bool&> RemoteLoadComplete;  // Width, Height, Cancel
  Event<> RemoteLoadFailure;

  // Test seam: every timer the control sets, with its period in milliseconds.
  static std::function<void(const ucAniGIF&, UINT)>& TimerObserver();

 protected:
  void InitProperties() override;
  void ReadProperties(const controls::PropertyBag& bag) override;
  void OnResize() override;
  void OnPaint(HDC dc) override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Surfaces;  // the strip, canvas and mask (ani_gif_draw_win.cpp)
  friend class DownloadRequest;

  // Loading and decoding.
  int32_t LoadGifData();
  void ClearGif();
  bool DecodeFrames(bool firstPass);
  void FinishDecoding();
  // Runs a pending delayed second pass now, without starting playback.
  void CompleteDecoding();
  bool AfterLoad(int32_t frames);
  void RemoteDataArrived(std::vector<uint8_t> data, bool failed);
  // The download's end reaching the window; false for other messages.
  bool DownloadMessage(UINT msg);
  void EndDownload();

  // Drawing (ani_gif_draw_win.cpp).
  bool CreateStrip(int32_t width, int32_t height);
  bool CreateCanvas(bool withMask);
  void ReleaseSurfaces();
  bool PaintFrame(int32_t frame, HDC target);
  void DrawFrame(int32_t frame, HDC target, bool stretch, int x, int y, int width, int height);
  void ComposeFrame(int32_t frame, bool afterShowing);
  // Brings the frames (and the canvas) from the Mirrored state to target;
  // the caller stores the new state.
  void MirrorFrames(int32_t target, bool firstOnly, bool alsoCanvas);
  void FlipFrames(int32_t flip, int32_t first, int32_t last);
  void ApplyTable(int32_t table, int32_t count, const uint32_t* entries);
  void ResizeToPicture();
  void Repaint();

  // Playback.
  bool SetAnimationTimer(int32_t mode);
  void StartTimer(HWND window, UINT period);
  static void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
  void FrameTimerTick(HWND window);
  void DelayedDecodeTick();
  void PauseForChange(int32_t& remembered);

  GifScan scan_;
  std::vector<uint8_t> gif_data_;
  GifColourTables cached_tables_;
  bool tables_cached_ = false;
  std::unique_ptr<Surfaces> surfaces_;

  int32_t stretch_ = kStretchFit;
  int16_t min_frame_delay_ = kDefaultMinFrameDelay;
  int32_t loops_ = 0;
  int32_t passes_completed_ = 0;
  int32_t mirrored_ = kMirrorNone;
  int32_t delay_animation_ = kDelayDecode;
  int32_t offset_x_ = 0, offset_y_ = 0;
  int32_t state_ = kStateStopped;
  int32_t current_frame_ = 0;
  int32_t timer_mode_ = kTimerStop;
  HWND timer_window_ = nullptr;
  float scale_x_ = 1.0f, scale_y_ = 1.0f;
  bool own_resize_ = false;
  bool suppress_play_ = false;
  std::shared_ptr<DownloadRequest> download_;
};

}  // namespace anigif

using anigif::ucAniGIF;
