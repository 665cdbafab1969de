// ucAniGIF: loading, properties, playback timers, the palette interface and
// the control's own events. Drawing is in ani_gif_draw_win.cpp, the remote
// download in ani_gif_download_win.cpp.
#include "controls/anigif/ani_gif_control.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "controls/anigif/ani_gif_surfaces.h"
#include "controls/anigif/gif_encoder.h"
#include "controls/anigif/gif_lzw.h"
#include "controls/images/picture.h"
#include "foundation/error_log.h"
#include "foundation/win_handles.h"

namespace anigif {

namespace {

// The running instances by timer id (their address), on the user-interface
// thread: a tick whose id is no longer here reaches nothing.
std::map<UINT_PTR, ucAniGIF*>& Instances() {
  static std::map<UINT_PTR, ucAniGIF*> instances;
  return instances;
}

// SetTimer replaces a timer that has the same window and id, and several controls can share one
// parent window, so the id has to differ between live controls. The object's address does.
UINT_PTR IdOf(const ucAniGIF* control) { return reinterpret_cast<UINT_PTR>(control); }

}  // namespace

std::shared_ptr<controls::Picture> LoadPictureFromBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return nullptr;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  win::ComPtr<IStream> stream;
  // TRUE makes the stream free the block on its last release. The free in this branch is for a
  // stream that was not created; after success the block must not be freed here.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, stream.put()))) {
    GlobalFree(block);
    return nullptr;
  }
  win::ComPtr<IPicture> picture;
  if (FAILED(OleLoadPicture(stream.get(), 0, FALSE, IID_IPicture, picture.put_void())) ||
      !picture)
    return nullptr;
  return std::make_shared<controls::Picture>(picture.get());
}

std::function<void(const ucAniGIF&, UINT)>& ucAniGIF::TimerObserver() {
  static std::function<void(const ucAniGIF&, UINT)> observer;
  return observer;
}

ucAniGIF::ucAniGIF() = default;

ucAniGIF::~ucAniGIF() {
  // ClearGif kills the timer, then the entry leaves Instances so that a tick already posted finds
  // nothing to call. EndDownload detaches a worker that may still be running from this control's
  // window.
  ClearGif();
  Instances().erase(IdOf(this));
  EndDownload();
}

// --- properties ---------------------------------------------------------------

const GifFrameRecord* ucAniGIF::Frame(int32_t n) const {
  if (n < 1 || n > static_cast<int32_t>(scan_.Frames.size())) return nullptr;
  return &scan_.Frames[static_cast<size_t>(n - 1)];
}

int32_t ucAniGIF::FrameCount() const { return static_cast<int32_t>(scan_.Frames.size()); }

int32_t ucAniGIF::ActualWidth() const {
  return static_cast<int32_t>(PlaceFromPixelsX(scan_.CanvasWidth));
}

int32_t ucAniGIF::ActualHeight() const {
  return static_cast<int32_t>(PlaceFromPixelsY(scan_.CanvasHeight));
}

std::shared_ptr<controls::Picture> ucAniGIF::AnimatedGIF() const {
  const GifFrameRecord* f = Frame(current_frame_);
  if (!f || !surfaces_ || !surfaces_->strip_bits) return nullptr;
  GdiFlush();
  IndexStripView strip{surfaces_->strip_bits, surfaces_->strip_width, surfaces_->strip_height,
                       true};
  const auto& table = scan_.ColourTables[static_cast<size_t>(f->ColourTable)];
  return LoadPictureFromBytes(EncodeFrameAsGif(strip, f->Start, *f, table));
}

void ucAniGIF::SetEnabled(bool enabled) {
  Surface::SetEnabled(enabled);
  PropertyChanged(L"Enabled");
}

void ucAniGIF::PauseForChange(int32_t& remembered) {
  // The state is read before the pause because a pending delayed decode counts as playing. The
  // pause then finishes that decode with play suppressed and the control stands stopped, but the
  // remembered value is still kStatePlaying, so the caller can start the playback.
  remembered = state_;
  SetAction(kActionPause);
}

void ucAniGIF::SetStretch(int32_t stretch) {
  if (stretch < kStretchClip || stretch > kStretchAutoSize || stretch == stretch_) return;
  int32_t was = kStateStopped;
  PauseForChange(was);
  stretch_ = stretch;
  ResizeToPicture();
  // The remembered state is passed as an action, so the stop, play and pause values of both sets
  // have to agree. Size and scale are settled first because a stop repaints at once.
  SetAction(was);  // a stopped control rewinds to frame 1
  if (was != kStatePlaying) Repaint();
  PropertyChanged(L"Stretch");
}

void ucAniGIF::SetMinFrameDelay(int32_t milliseconds) {
  // The limits also keep the value inside int16_t: 5 becomes 10 and 40000 becomes 32700. A timer
  // already running keeps its period; the new minimum counts from the next frame timer started.
  const auto value = static_cast<int16_t>(std::clamp(milliseconds, 10, 32700));
  if (value == min_frame_delay_) return;
  min_frame_delay_ = value;
  PropertyChanged(L"Delay");
}

void ucAniGIF::SetLoops(int32_t loops) {
  if (loops == loops_) return;
  // std::abs(INT32_MIN) would overflow, so that value becomes INT32_MAX. Other negative values
  // lose their sign: -3 is stored as 3.
  loops_ = loops == INT32_MIN ? INT32_MAX : std::abs(loops);
  PropertyChanged(L"Loops");
}

int32_t ucAniGIF::LoopsRemaining() const {
  // -1 stands for no picture and 0 for endless play. With loops_ at 3 and one pass completed the
  // result is 2. When the last pass ends, FrameTimerTick resets the count and the result is 3
  // again.
  if (current_frame_ == 0) return -1;
  if (loops_ == 0) return 0;
  return loops_ - passes_completed_;
}

void ucAniGIF::SetMirrored(int32_t mirrored) {
  if (mirrored < 0 || mirrored > kMirrorBoth) return;
  if (current_frame_ == 0) {
    mirrored_ = mirrored;
    PropertyChanged(L"Mirror");
    return;
  }
  if (mirrored != (mirrored_ & kMirrorBoth)) {
    CompleteDecoding();
    int32_t was = kStateStopped;
    PauseForChange(was);
    // MirrorFrames works out the flip from the old mirrored_, so the new value must be stored
    // after the call. Going from horizontal to both, for example, turns the frames vertically and
    // leaves the horizontal flip as it is.
    MirrorFrames(mirrored, !AmbientUserMode(), true);
    mirrored_ = mirrored | (mirrored_ & kMirrorPending);
    if (was == kStatePlaying)
      SetAnimationTimer(kTimerFrame);
    else
      Repaint();
  }
  PropertyChanged(L"Mirror");
}

void ucAniGIF::SetAction(int32_t action) {
  if (current_frame_ == 0 || !AmbientUserMode()) return;
  CompleteDecoding();
  switch (action) {
    case kActionStop:
    case kActionRestart:
      SetAnimationTimer(kTimerStop);
      passes_completed_ = 0;
      current_frame_ = 1;
      Repaint();
      if (action == kActionRestart) SetAnimationTimer(kTimerFrame);
      break;
    case kActionPlay:
      SetAnimationTimer(kTimerFrame);
      break;
    case kActionPause:
      // Stopping the timer also sets state_ to stopped, so kStatePaused has to be set after it. A
      // stopped control stays stopped, so a pause and restore around a change does not turn a stop
      // into a pause.
      if (state_ != kStateStopped) {
        SetAnimationTimer(kTimerStop);
        state_ = kStatePaused;
      }
      break;
    case kActionNextFrame:
      SetAnimationTimer(kTimerStop);
      // In a five-frame picture, 5 is followed by 1. Stepping round does not add to
      // passes_completed_, so manual steps use up no loops.
      current_frame_ = current_frame_ >= FrameCount() ? 1 : current_frame_ + 1;
      state_ = kStatePaused;
      Repaint();
      break;
    default:
      break;
  }
}

void ucAniGIF::SetDelayAnimation(int32_t flags) {
  if (flags < kDelayNone || flags > (kDelayDecode | kDelayNoPlay) || flags == delay_animation_)
    return;
  delay_animation_ = flags;
  PropertyChanged(L"DelayAnimation");
}

void ucAniGIF::SetMouseIcon(const controls::PictureRef& icon) {
  Surface::SetMouseIcon(icon);
  if (icon.Empty()) Surface::SetMousePointer(controls::kPointerDefault);
  PropertyChanged(L"MouseIcon");
}

void ucAniGIF::SetMousePointer(int16_t pointer) { Surface::SetMousePointer(pointer); }

void ucAniGIF::SetOffsetX(int32_t pixels) {
  offset_x_ = pixels;
  if (state_ != kStatePlaying) Repaint();
  PropertyChanged(L"OffsetX");
}

void ucAniGIF::SetOffsetY(int32_t pixels) {
  offset_y_ = pixels;
  if (state_ != kStatePlaying) Repaint();
  PropertyChanged(L"OffsetY");
}

// --- loading ------------------------------------------------------------------

void ucAniGIF::ClearGif() {
  // The timer stops before the surfaces go, so that no new tick asks for a frame that has been
  // released. gif_data_ must be left alone here: LoadGifData calls this first and then scans those
  // bytes.
  try {
    SetAnimationTimer(kTimerStop);
    scan_ = GifScan{};
    cached_tables_.clear();
    tables_cached_ = false;
    surfaces_.reset();
  } catch (...) {  // releasing never fails the caller
  }
  state_ = kStateStopped;
  current_frame_ = 0;
  passes_completed_ = 0;
}

int32_t ucAniGIF::LoadGifData() {
  ClearGif();
  scale_x_ = scale_y_ = 1.0f;
  int32_t count = 0;
  if (!gif_data_.empty()) {
    count = ScanGifBlocks(gif_data_, scan_);
    // The file's own loop count replaces loops_, so a caller with a stored value has to set it
    // after the load, as ReadProperties does.
    loops_ = scan_.Loops;
    if (count > 0) {
      if (!DecodeFrames(true)) {
        count = 0;
      } else if (count == 1) {
        Repaint();
      }
    }
  }
  // A failed scan or decode can leave records and surfaces half filled, so the control is cleared
  // a second time and ends up as empty as with no data.
  if (count <= 0) {
    errors::ClearError();
    gif_data_.clear();
    ClearGif();
    scan_ = GifScan{};
    return 0;
  }
  return count;
}

bool ucAniGIF::DecodeFrames(bool firstPass) {
  // The first pass sizes and creates the surfaces, decodes frame 1 and sets the scale; the second
  // decodes the other frames into the same strip. kDelayNone runs the second pass at once through
  // a nested call, otherwise the delayed-decode timer brings it. A false result can leave partial
  // surfaces, which the caller clears.
  try {
    if (firstPass) {
      const int32_t n = FrameCount();
      // Design time draws frame 1 alone; so does a one-frame file.
      const bool first_only = n == 1 || !AmbientUserMode();
      // With disposal 2 on every frame nothing carries over from one to the next, so frames are
      // painted straight from the strip and no canvas is made. Otherwise they build on one another
      // in the canvas.
      bool any_transparent = false, all_restore = true, need_mask = false;
      for (const auto& f : scan_.Frames) {
        any_transparent |= f.Transparent != 0;
        if (f.Disposal != 2) all_restore = false;
        if (f.Disposal == 2 || f.Disposal == 3) need_mask = true;
      }
      const IndexStripSize size = PlanIndexStrip(scan_, first_only);
      if (size.Width < 1 || size.Height < 1 ||
          static_cast<uint64_t>(DibRowBytes(8, size.Width)) * size.Height > kMaxStripBytes)
        return false;
      surfaces_ = std::make_unique<Surfaces>();
      if (!first_only && !all_restore) {
        const GifFrameRecord& f1 = scan_.Frames[0];
        // A mask is needed when background can show through the canvas. An opaque frame 1 covering
        // a 100 by 50 canvas leaves no hole, so later transparent frames do not call for one. If
        // it is 80 by 50, 20 columns stay uncovered, and a transparent frame then makes the mask
        // necessary.
        if (f1.Transparent ||
            (any_transparent &&
             (f1.Width != scan_.CanvasWidth || f1.Height != scan_.CanvasHeight)))
          need_mask = true;
        if (static_cast<uint64_t>(scan_.CanvasWidth) * scan_.CanvasHeight > kMaxCanvasPixels ||
            !CreateCanvas(need_mask))
          return false;
      }
      if (!CreateStrip(size.Width, size.Height)) return false;
      surfaces_->applied_table = -1;
      IndexStripView view{surfaces_->strip_bits, size.Width, size.Height, true};
      GdiFlush();
      if (!anigif::DecodeFrames(gif_data_, scan_, view, true)) return false;
      current_frame_ = 1;
      RECT rc{};
      if (hwnd()) GetClientRect(hwnd(), &rc);
      const AniGifScale s =
          ComputeScale(stretch_, rc.right, rc.bottom, scan_.CanvasWidth, scan_.CanvasHeight);
      scale_x_ = s.ScaleX;
      scale_y_ = s.ScaleY;
      if (!AmbientUserMode() || n == 1) {
        FinishDecoding();
        return true;
      }
      if (delay_animation_ == kDelayNone) {
        if (!DecodeFrames(false)) return false;
        return true;
      }
      const int32_t target = mirrored_ & kMirrorBoth;
      mirrored_ = kMirrorNone;  // the fresh frame 1 is in file orientation
      MirrorFrames(target, true, false);
      // The mark says that frame 1 alone has been turned. With a horizontal target, FinishDecoding
      // later leaves frame 1 as it is and flips frames 2 onwards, which are decoded unflipped.
      mirrored_ = target | kMirrorPending;
      SetAnimationTimer(kTimerDelayedDecode);
      return true;
    }
    if (FrameCount() > 1) surfaces_->LoadRamp();
    IndexStripView view{surfaces_->strip_bits, surfaces_->strip_width, surfaces_->strip_height,
                        true};
    GdiFlush();
    if (!anigif::DecodeFrames(gif_data_, scan_, view, false)) return false;
    surfaces_->applied_table = -1;
    FinishDecoding();
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(AniGIF.DecodeFrames)");
    return false;
  }
}

void ucAniGIF::FinishDecoding() {
  scan_.Blocks.clear();
  const int32_t target = mirrored_ & kMirrorBoth;
  // Without the pending mark every frame is still in file orientation.
  if (!(mirrored_ & kMirrorPending)) mirrored_ = kMirrorNone;
  MirrorFrames(target, !AmbientUserMode(), false);
  mirrored_ = target;
  if (AmbientUserMode()) {
    // In run mode the pixels are now in the strip and the compressed bytes are not needed again;
    // shrink_to_fit asks for their memory back. Design mode keeps the bytes, having decoded frame
    // 1 alone.
    gif_data_.clear();
    gif_data_.shrink_to_fit();
    if (!(delay_animation_ & kDelayNoPlay) && !suppress_play_) SetAnimationTimer(kTimerFrame);
  }
}

void ucAniGIF::CompleteDecoding() {
  if (timer_mode_ != kTimerDelayedDecode) return;
  SetAnimationTimer(kTimerStop);
  suppress_play_ = true;
  const bool decoded = DecodeFrames(false);
  suppress_play_ = false;
  if (!decoded) {
    errors::ClearError();
    gif_data_.clear();
    ClearGif();
  }
}

bool ucAniGIF::AfterLoad(int32_t frames) {
  if (frames <= 0) return false;
  if (stretch_ == kStretchFit || stretch_ == kStretchShrink || stretch_ == kStretchAutoSize)
    ResizeToPicture();
  Repaint();
  return true;
}

bool ucAniGIF::LoadAnimatedGIF_File(const std::wstring& file_name) {
  // Wide file functions for every name: code page 936 cannot carry every
  // Latin-1 letter either. Data still held for a pending second pass is not
  // this file's.
  gif_data_.clear();
  if (GetFileAttributesW(file_name.c_str()) != INVALID_FILE_ATTRIBUTES) {
    win::FileHandle file(CreateFileW(file_name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0xA7, nullptr));
    if (file) {
      LARGE_INTEGER size{};
      if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        if (static_cast<uint64_t>(size.QuadPart) > kMaxGifDataBytes) {
          // Not read whole into memory: the reader would refuse it anyway.
          errors::SetError(errors::kOverflow, L"GIF file too large");
          basCoreEngine::WriteErrorLog(L"(AniGIF.LoadFile)File=" + file_name);
          gif_data_.clear();
        } else {
          gif_data_.assign(static_cast<size_t>(size.QuadPart), 0);
          DWORD read = 0;
          if (!ReadFile(file.get(), gif_data_.data(), static_cast<DWORD>(gif_data_.size()), &read,
                        nullptr) ||
              read != gif_data_.size())
            gif_data_.clear();
        }
      }
    }
  }
  // A file that cannot be opened, is empty or too large, or is not read in full leaves gif_data_
  // empty. LoadGifData then drops the old picture and the result is false.
  return AfterLoad(LoadGifData());
}

bool ucAniGIF::LoadAnimatedGIF_Array(const SAFEARRAY* array) {
  try {
    if (!array || !array->pvData || array->cDims < 1 || array->cDims > 2) return false;
    // The size in bytes is the element size times the count of each dimension: 2 by 500 one-byte
    // elements give 1000 bytes, taken in memory order. An array refused before the copy leaves the
    // current picture in place.
    uint64_t bytes = array->cbElements;
    for (USHORT d = 0; d < array->cDims; ++d) bytes *= array->rgsabound[d].cElements;
    if (bytes > kMaxGifDataBytes) return false;
    const auto* p = static_cast<const uint8_t*>(array->pvData);
    gif_data_.assign(p, p + bytes);
    return AfterLoad(LoadGifData());
  } catch (...) {
    basCoreEngine::LogCaught(L"(AniGIF.LoadArray)");
    return false;
  }
}

// --- palettes -----------------------------------------------------------------

bool ucAniGIF::GetPalette(int32_t frame, std::vector<int32_t>& entries) {
  // Frame 0 asks for the global table, which is ColourTables[0]; a frame number asks for that
  // frame's own table. A frame that uses table 0 has none of its own, so the call returns false
  // and leaves entries untouched.
  if (current_frame_ == 0 || frame < 0) return false;
  int32_t was = kStateStopped;
  PauseForChange(was);
  bool done = false;
  if (frame == 0) {
    if (scan_.GlobalTable && !scan_.ColourTables.empty()) {
      entries = scan_.ColourTables[0];
      done = true;
    }
  } else if (const GifFrameRecord* f = Frame(frame); f && f->ColourTable != 0) {
    entries = scan_.ColourTables[static_cast<size_t>(f->ColourTable)];
    done = true;
  }
  if (was == kStatePlaying) SetAnimationTimer(kTimerFrame);
  return done;
}

bool ucAniGIF::SetPalette(int32_t frame, const std::vector<int32_t>& entries) {
  if (current_frame_ == 0 || entries.empty() || frame < 0) return false;
  int32_t was = kStateStopped;
  PauseForChange(was);
  std::vector<int32_t>* table = nullptr;
  if (frame == 0) {
    if (scan_.GlobalTable && !scan_.ColourTables.empty()) table = &scan_.ColourTables[0];
  } else if (const GifFrameRecord* f = Frame(frame); f && f->ColourTable != 0) {
    table = &scan_.ColourTables[static_cast<size_t>(f->ColourTable)];
  }
  bool done = false;
  // The table keeps its size. For a table of 16 colours, 20 entries are accepted and the first 16
  // copied, while 12 entries change nothing and give false.
  if (table && entries.size() >= table->size()) {
    std::copy_n(entries.begin(), table->size(), table->begin());
    done = true;
  }
  if (surfaces_) surfaces_->applied_table = -1;
  if (surfaces_) surfaces_->shown_frame = 0;  // the canvas shows the old colours
  if (was == kStatePlaying)
    SetAnimationTimer(kTimerFrame);
  else
    Repaint();
  if (was == kStateStopped && state_ == kStatePaused) state_ = kStateStopped;
  return done;
}

bool ucAniGIF::CacheColorTables() {
  if (tables_cached_) return false;
  cached_tables_ = scan_.ColourTables;
  tables_cached_ = true;
  return true;
}

bool ucAniGIF::RestoreColorTables(bool release) {
  if (!tables_cached_) return false;
  // The copy stays cached unless release is set, so the same colours can be restored again later.
  // Nothing is repainted here; resetting the two marks makes the next paint load and compose with
  // the restored tables.
  scan_.ColourTables = cached_tables_;
  if (surfaces_) {
    surfaces_->applied_table = -1;
    surfaces_->shown_frame = 0;
  }
  if (release) {
    cached_tables_.clear();
    tables_cached_ = false;
  }
  return true;
}

// --- playback -----------------------------------------------------------------

bool ucAniGIF::SetAnimationTimer(int32_t mode) {
  if (mode == kTimerStop) {
    if (timer_window_) KillTimer(timer_window_, IdOf(this));
    timer_mode_ = kTimerStop;
    state_ = kStateStopped;
    return false;
  }
  // The delayed-decode mode also sets kStatePlaying, so changing from it to frame playback needs a
  // kTimerStop first, or this line refuses the start.
  if (state_ == kStatePlaying) return false;
  state_ = kStateStopped;
  if (current_frame_ == 0 || !AmbientUserMode() || (FrameCount() == 1 && mode != kTimerDelayedDecode))
    return false;
  HWND window = hwnd() ? GetParent(hwnd()) : nullptr;
  if (!window && Host()) window = Host()->hwnd();
  if (!window) return false;
  Instances()[IdOf(this)] = this;
  timer_window_ = window;
  // A trial timer first: a window that refuses timers leaves the control stopped.
  if (!SetTimer(window, IdOf(this), 60000, &ucAniGIF::TimerProc)) return false;
  KillTimer(window, IdOf(this));
  timer_mode_ = mode;
  const UINT period =
      mode == kTimerDelayedDecode
          ? kDelayedDecodeMs
          : static_cast<UINT>(FrameDisplayTime(Frame(current_frame_)->Delay, min_frame_delay_));
  StartTimer(window, period);
  state_ = kStatePlaying;
  return true;
}

void ucAniGIF::StartTimer(HWND window, UINT period) {
  SetTimer(window, IdOf(this), period, &ucAniGIF::TimerProc);
  if (auto& observer = TimerObserver()) observer(*this, period);
}

void CALLBACK ucAniGIF::TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time) {
  (void)message;
  (void)time;
  auto& instances = Instances();
  auto it = instances.find(id);
  if (it == instances.end()) {
    KillTimer(window, id);  // its control has ended
    return;
  }
  ucAniGIF* self = it->second;
  // KillTimer does not remove a tick that is already in the message queue, so one can still arrive
  // after the control has stopped. The mode decides what it does, and in stop mode it goes no
  // further.
  if (self->timer_mode_ == kTimerDelayedDecode)
    self->DelayedDecodeTick();
  else if (self->timer_mode_ == kTimerFrame)
    self->FrameTimerTick(window);
  else
    KillTimer(window, id);
}

void ucAniGIF::FrameTimerTick(HWND window) {
  // The timer is used for one frame at a time: it is killed here and started again below with the
  // delay of the new frame.
  KillTimer(window, IdOf(this));
  bool pass_complete = false;
  if (++current_frame_ > FrameCount()) {
    current_frame_ = 1;
    pass_complete = true;
  }
  bool ended = false;
  // With loops_ at 2, the first wrap to frame 1 makes the count 1 and play goes on; the second
  // makes it 2 and play ends, resting on frame 1. With loops_ at 0 the test stops early, nothing
  // is counted and play has no end.
  if (pass_complete && loops_ != 0 && ++passes_completed_ >= loops_) {
    state_ = kStateStopped;
    timer_mode_ = kTimerStop;
    passes_completed_ = 0;
    ended = true;
  }
  // Painting raises FrameChanged, and a handler may pause or stop the control. The state is
  // therefore settled before this call and tested again after it.
  Repaint();
  if (!ended) {
    if (state_ != kStatePlaying || timer_mode_ != kTimerFrame) return;  // stopped while painting
    StartTimer(window,
               static_cast<UINT>(FrameDisplayTime(Frame(current_frame_)->Delay, min_frame_delay_)));
  } else {
    // Raised last, with the state already stopped and the count at zero, so that a handler can
    // start the control again.
    LoopsEnded.Raise();
  }
}

void ucAniGIF::DelayedDecodeTick() {
  // The waiting timer has to be stopped first. While state_ is still kStatePlaying, the playback
  // that FinishDecoding starts would be refused by SetAnimationTimer.
  SetAnimationTimer(kTimerStop);
  if (!DecodeFrames(false)) {
    errors::ClearError();
    gif_data_.clear();
    ClearGif();
    Repaint();
  }
}

// --- the control's events -----------------------------------------------------

void ucAniGIF::InitProperties() {
  min_frame_delay_ = kDefaultMinFrameDelay;
  stretch_ = kStretchFit;
  delay_animation_ = kDelayDecode;
}

void ucAniGIF::ReadProperties(const controls::PropertyBag& bag) {
  // "GIF" names the picture by its source: a file, or "res:<name>" of type "GIF".
  const controls::PictureRef gif = bag.ReadPicture(L"GIF");
  std::wstring source = gif.source;
  if (source.empty()) source = bag.ReadText(L"GIF", L"");
  // These values go straight into the fields, without the setters' change notices, and before the
  // load, because DecodeFrames reads the stretch, delay and mirror settings.
  min_frame_delay_ = static_cast<int16_t>(std::clamp(bag.ReadLong(L"Delay", 50), 10, 32700));
  const int32_t stretch = bag.ReadLong(L"Stretch", kStretchFit);
  stretch_ = stretch >= kStretchClip && stretch <= kStretchAutoSize ? stretch : kStretchFit;
  int32_t delay = bag.ReadLong(L"DelayLoad", kDelayDecode);
  delay_animation_ = delay == -1 ? kDelayDecode : std::clamp(delay, 0, 3);
  mirrored_ = std::clamp(bag.ReadLong(L"Mirror", 0), 0, 3);
  Surface::SetEnabled(bag.ReadBool(L"Enabled", true));
  Surface::SetMouseIcon(bag.ReadPicture(L"MouseIcon"));
  Surface::SetMousePointer(static_cast<int16_t>(bag.ReadLong(L"MousePointer", 0)));
  offset_x_ = bag.ReadLong(L"OffsetX", 0);
  offset_y_ = bag.ReadLong(L"OffsetY", 0);
  if (source.rfind(L"res:", 0) == 0) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC res = FindResourceW(module, source.c_str() + 4, L"GIF");
    HGLOBAL loaded = res ? LoadResource(module, res) : nullptr;
    const void* p = loaded ? LockResource(loaded) : nullptr;
    if (p) gif_data_.assign(static_cast<const uint8_t*>(p),
                            static_cast<const uint8_t*>(p) + SizeofResource(module, res));
    // Read after the load, which has just set loops_ from the file. The file's count serves as the
    // default when the bag holds no value.
    if (LoadGifData() > 0) loops_ = std::abs(bag.ReadLong(L"Loops", scan_.Loops));
  } else if (!source.empty()) {
    if (LoadAnimatedGIF_File(source)) loops_ = std::abs(bag.ReadLong(L"Loops", scan_.Loops));
  }
}

void ucAniGIF::WriteProperties(controls::PropertyBag& bag) const {
  // The GIF data is gone after decoding in run mode: nothing to write for "GIF".
  bag.WriteLong(L"Delay", min_frame_delay_, 50);
  bag.WriteLong(L"Stretch", stretch_, kStretchFit);
  bag.WriteLong(L"Loops", loops_, 0);
  bag.WriteLong(L"DelayLoad", delay_animation_, kDelayDecode);
  bag.WriteLong(L"Mirror", mirrored_ & kMirrorBoth, 0);
  bag.WritePicture(L"MouseIcon", Surface::MouseIcon());
  bag.WriteLong(L"MousePointer", Surface::MousePointer(), 0);
  bag.WriteBool(L"Enabled", Surface::Enabled(), true);
  bag.WriteLong(L"OffsetX", offset_x_, 0);
  bag.WriteLong(L"OffsetY", offset_y_, 0);
}

void ucAniGIF::ResizeToPicture() {
  // The own_resize_ test keeps the Move below from coming back in through OnResize. With no
  // picture there is no canvas size to scale from.
  if (current_frame_ == 0 || own_resize_ || !hwnd()) return;
  RECT rc{};
  GetClientRect(hwnd(), &rc);
  const AniGifScale s =
      ComputeScale(stretch_, rc.right, rc.bottom, scan_.CanvasWidth, scan_.CanvasHeight);
  scale_x_ = s.ScaleX;
  scale_y_ = s.ScaleY;
  if (s.Width != rc.right || s.Height != rc.bottom) {
    own_resize_ = true;
    // The border (if any) stays outside the picture.
    RECT outer{};
    GetWindowRect(hwnd(), &outer);
    // The border is the difference between the window and its client area. An outer width of 104
    // with a client width of 100 gives 4, so a picture 60 wide needs a window 64 wide.
    const int extra_x = (outer.right - outer.left) - rc.right;
    const int extra_y = (outer.bottom - outer.top) - rc.bottom;
    Move(Left(), Top(), PlaceFromPixelsX(s.Width + extra_x), PlaceFromPixelsY(s.Height + extra_y));
    own_resize_ = false;
  }
}

void ucAniGIF::OnResize() {
  if (!own_resize_) ResizeToPicture();
  UserControl::OnResize();
}

void ucAniGIF::Repaint() {
  if (hwnd() && IsWindowVisible(hwnd()))
    Refresh();
  else if (hwnd())
    InvalidateRect(hwnd(), nullptr, FALSE);
}

void ucAniGIF::OnPaint(HDC dc) {
  PaintFrame(current_frame_, dc);
  UserControl::OnPaint(dc);
}

void ucAniGIF::OnDestroy() {
  // The same release as in the destructor, for a window that goes before the object does. The
  // steps can run a second time, as they test for or tolerate what is already gone.
  ClearGif();
  Instances().erase(IdOf(this));
  EndDownload();
  UserControl::OnDestroy();
}

LRESULT ucAniGIF::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (DownloadMessage(msg)) return 0;
  switch (msg) {
    case WM_PAINT: {
      // Drawn off screen first: the transparent blits never flicker.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      RECT rc;
      GetClientRect(hwnd(), &rc);
      HDC memory = CreateCompatibleDC(dc);
      // The bitmap is made from the window's DC because a new memory DC holds a monochrome one.
      // The lower limit of 1 covers a client area with no width or height.
      HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(rc.right, 1),
                                              std::max<LONG>(rc.bottom, 1));
      HGDIOBJ old = SelectObject(memory, bitmap);
      PaintSurfaceBackground(memory, rc);
      OnPaint(memory);
      BitBlt(dc, 0, 0, rc.right, rc.bottom, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteObject(bitmap);
      DeleteDC(memory);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_SHOWWINDOW:
      if (wParam) {
        // Hiding pauses a playing control and showing starts a paused one again, whatever paused
        // it. A stopped control stays stopped through both, since the pause action passes over it.
        if (state_ == kStatePaused) SetAnimationTimer(kTimerFrame);
      } else {
        SetAction(kActionPause);
      }
      break;
    default:
      break;
  }
  return UserControl::WindowProc(msg, wParam, lParam);
}

}  // namespace anigif
