// ucAniGIF's drawing: the index strip, the composition canvas and its
// transparency mask, colour tables applied to the strip, transparent blits
// (AND then OR), GIF disposal on the canvas, mirroring and painting.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "controls/anigif/ani_gif_control.h"
#include "controls/anigif/ani_gif_surfaces.h"

namespace anigif {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// An 8-bit, 24-bit or 1-bit bottom-up DIB section; colours may be null.
HBITMAP MakeSection(HDC dc, int32_t width, int32_t height, int bits, const uint32_t* colours,
                    int colour_count, void** pixels) {
  // BITMAPINFO declares room for one colour. This layout puts 256 entries directly behind the
  // header, as the call expects, and starts them at zero, so entries not supplied are black.
  struct {
    BITMAPINFOHEADER header;
    uint32_t colours[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;  // positive: bottom-up
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = static_cast<DWORD>(colour_count);
  info.header.biClrImportant = bits == 1 ? 2 : 0;
  for (int i = 0; i < colour_count && colours; ++i) info.colours[i] = colours[i];
  *pixels = nullptr;
  HBITMAP section = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                     pixels, nullptr, 0);
  if (section && !*pixels) {
    DeleteObject(section);
    return nullptr;
  }
  return section;
}

}  // namespace

ucAniGIF::Surfaces::~Surfaces() {
  // A bitmap cannot be deleted while it is selected into a DC, so the old one is put back and the
  // DC goes first. The handles are tested singly because a failed CreateCanvas or CreateStrip
  // leaves a partly built set.
  if (canvas_dc) {
    SelectObject(canvas_dc, canvas_old);
    DeleteDC(canvas_dc);
  }
  if (canvas) DeleteObject(canvas);
  if (mask) DeleteObject(mask);
  if (strip_dc) {
    SelectObject(strip_dc, strip_old);
    DeleteDC(strip_dc);
  }
  if (strip) DeleteObject(strip);
}

void ucAniGIF::Surfaces::SetStripColours(int32_t count, const uint32_t* colours) {
  // Entries are read as RGBQUAD, so the low byte is blue and 0xFF0000 is red. A count of 0 changes
  // nothing. applied_table is not updated here: a caller that loads other colours has to set it.
  count = std::clamp(count, 0, 256);
  if (count) SetDIBColorTable(strip_dc, 0, static_cast<UINT>(count),
                              reinterpret_cast<const RGBQUAD*>(colours));
}

void ucAniGIF::Surfaces::LoadRamp() {
  std::array<uint32_t, 256> ramp{};
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = i;  // blue i: pixel value = palette index
  SetStripColours(256, ramp.data());
  applied_table = -1;
}

bool ucAniGIF::CreateStrip(int32_t width, int32_t height) {
  // Handles are stored in surfaces_ as they are made, so that after a failure part way its
  // destructor frees what exists.
  auto& s = *surfaces_;
  std::array<uint32_t, 256> ramp{};
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = i;
  HDC screen = GetDC(nullptr);
  s.strip_dc = CreateCompatibleDC(screen);
  void* bits = nullptr;
  s.strip = s.strip_dc ? MakeSection(screen, width, height, 8, ramp.data(), 256, &bits) : nullptr;
  ReleaseDC(nullptr, screen);
  if (!s.strip_dc || !s.strip) return false;
  s.strip_old = SelectObject(s.strip_dc, s.strip);
  s.strip_bits = static_cast<uint8_t*>(bits);
  s.strip_width = width;
  s.strip_height = height;
  return true;
}

bool ucAniGIF::CreateCanvas(bool withMask) {
  auto& s = *surfaces_;
  const int32_t w = scan_.CanvasWidth, h = scan_.CanvasHeight;
  HDC screen = GetDC(nullptr);
  s.canvas_dc = CreateCompatibleDC(screen);
  void* bits = nullptr;
  s.canvas = s.canvas_dc ? MakeSection(screen, w, h, 24, nullptr, 0, &bits) : nullptr;
  s.canvas_bits = static_cast<uint8_t*>(bits);
  if (s.canvas && withMask) {
    const uint32_t black_white[2] = {0, kWhite};
    void* mask_bits = nullptr;
    s.mask = MakeSection(screen, w, h, 1, black_white, 2, &mask_bits);
    s.mask_bits = static_cast<uint8_t*>(mask_bits);
  }
  ReleaseDC(nullptr, screen);
  if (!s.canvas_dc || !s.canvas || (withMask && !s.mask)) return false;
  // One DC serves both bitmaps, and the canvas is the one normally selected. Code that selects the
  // mask has to put the canvas back before it returns, or the next drawing lands in the mask.
  s.canvas_old = SelectObject(s.canvas_dc, s.canvas);
  return true;
}

void ucAniGIF::ApplyTable(int32_t table, int32_t count, const uint32_t* entries) {
  surfaces_->SetStripColours(count, entries);
  surfaces_->applied_table = table;
}

void ucAniGIF::DrawFrame(int32_t frame, HDC target, bool stretch, int x, int y, int width,
                         int height) {
  // A negative frame draws the composed canvas onto the target; a valid frame number draws that
  // frame from the strip, either onto the canvas or straight to the screen.
  if (width < 1 || height < 1 || !surfaces_) return;
  auto& s = *surfaces_;
  int old_mode = 0;
  POINT old_origin{};
  if (stretch) {
    // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the pattern
    // can be misaligned. Both settings are put back at the end.
    old_mode = SetStretchBltMode(target, HALFTONE);
    SetBrushOrgEx(target, 0, 0, &old_origin);
  }
  auto blit = [&](HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
    if (stretch)
      StretchBlt(target, x, y, width, height, source, sx, sy, sw, sh, rop);
    else
      BitBlt(target, x, y, width, height, source, sx, sy, rop);
  };
  if (frame < 0) {
    if (s.canvas_dc) {
      const int cw = scan_.CanvasWidth, ch = scan_.CanvasHeight;
      if (s.mask) {
        // A one-bit source draws its 0 bits in the text colour and its 1 bits
        // in the background colour of the target: black opaque, white transparent.
        const COLORREF text = SetTextColor(target, RGB(0, 0, 0));
        const COLORREF back = SetBkColor(target, RGB(255, 255, 255));
        SelectObject(s.canvas_dc, s.mask);
        blit(s.canvas_dc, 0, 0, cw, ch, SRCAND);
        SelectObject(s.canvas_dc, s.canvas);
        SetTextColor(target, text);
        SetBkColor(target, back);
        // The AND has blackened the opaque pixels, and the OR now adds their colours. Transparent
        // pixels survive because the canvas is black there, which ComposeFrame keeps up by
        // clearing and disposing with zeros.
        blit(s.canvas_dc, 0, 0, cw, ch, SRCPAINT);
      } else {
        blit(s.canvas_dc, 0, 0, cw, ch, SRCCOPY);
      }
    }
  } else if (const GifFrameRecord* f = Frame(frame)) {
    const auto& table = scan_.ColourTables[static_cast<size_t>(f->ColourTable)];
    const int32_t n = static_cast<int32_t>(std::min<size_t>(table.size(), 256));
    const auto* colours = reinterpret_cast<const uint32_t*>(table.data());
    if (f->Transparent) {
      // With transparent index 5, the AND pass has white at 5 and black elsewhere: pixels of index
      // 5 keep the target and the rest go black. The OR pass has black at 5 and the real colours
      // elsewhere. mask_palette must be black again afterwards, since ComposeFrame uses it as an
      // all-black table.
      s.mask_palette[f->TransparentIndex] = kWhite;
      s.SetStripColours(n, s.mask_palette.data());
      s.mask_palette[f->TransparentIndex] = 0;
      blit(s.strip_dc, f->Start, 0, f->Width, f->Height, SRCAND);
      std::array<uint32_t, 256> dark{};
      std::copy_n(colours, n, dark.begin());
      dark[f->TransparentIndex] = 0;
      s.SetStripColours(n, dark.data());
      blit(s.strip_dc, f->Start, 0, f->Width, f->Height, SRCPAINT);
      // The strip's table now has a black entry: an opaque frame that follows
      // with the same table loads it again.
      s.applied_table = -1;
    } else {
      if (s.applied_table != f->ColourTable) ApplyTable(f->ColourTable, n, colours);
      blit(s.strip_dc, f->Start, 0, f->Width, f->Height, SRCCOPY);
    }
  }
  if (stretch) {
    SetStretchBltMode(target, old_mode);
    SetBrushOrgEx(target, old_origin.x, old_origin.y, nullptr);
  }
}

void ucAniGIF::ComposeFrame(int32_t frame, bool afterShowing) {
  // Called on both sides of a frame's showing. Before it, the canvas is cleared for frame 1, the
  // area below is saved for disposal 3 and the mask is updated; the colours are drawn later by
  // DrawFrame. Afterwards, the frame's disposal is carried out on canvas and mask.
  auto& s = *surfaces_;
  const GifFrameRecord* f = Frame(frame);
  if (!f || !s.canvas_bits) return;
  GdiFlush();
  const int32_t cw = scan_.CanvasWidth, ch = scan_.CanvasHeight;
  const int64_t canvas_stride = DibRowBytes(24, cw);
  const int64_t mask_stride = DibRowBytes(1, cw);
  // The frame rectangle cut to the canvas (frames lie inside it unless mirrored oddly).
  const int32_t left = std::clamp(f->Left, 0, cw), top = std::clamp(f->Top, 0, ch);
  const int32_t right = std::clamp(f->Left + f->Width, 0, cw);
  const int32_t bottom = std::clamp(f->Top + f->Height, 0, ch);
  auto canvas_row = [&](int32_t r) { return s.canvas_bits + (ch - 1 - r) * canvas_stride; };
  auto mask_row = [&](int32_t r) { return s.mask_bits + (ch - 1 - r) * mask_stride; };
  // Mask pixels lie eight to a byte, so whole bytes are saved. Columns 10 to 19 (left 10, right
  // 20) take bytes 1 and 2, which include neighbouring pixels. An empty rectangle puts last one
  // below first, and nothing is copied.
  const int64_t mask_first = left / 8, mask_last = right > left ? (right - 1) / 8 : left / 8 - 1;

  if (!afterShowing) {
    // Frame 1 starts a pass afresh: the canvas goes black and the mask goes to 1 bits, which mean
    // transparent, so nothing from the last pass shows through.
    if (frame == 1) {
      std::memset(s.canvas_bits, 0, static_cast<size_t>(canvas_stride * ch));
      if (s.mask_bits) std::memset(s.mask_bits, 0xFF, static_cast<size_t>(mask_stride * ch));
    }
    if (f->Disposal == 3) {
      s.saved_canvas.clear();
      s.saved_mask.clear();
      for (int32_t r = top; r < bottom; ++r) {
        const uint8_t* p = canvas_row(r) + 3 * int64_t{left};
        s.saved_canvas.insert(s.saved_canvas.end(), p, p + 3 * int64_t{right - left});
        if (s.mask_bits && mask_last >= mask_first) {
          const uint8_t* m = mask_row(r) + mask_first;
          s.saved_mask.insert(s.saved_mask.end(), m, m + (mask_last - mask_first + 1));
        }
      }
    }
    if (s.mask) {
      const auto& table = scan_.ColourTables[static_cast<size_t>(f->ColourTable)];
      const int32_t n = static_cast<int32_t>(std::min<size_t>(table.size(), 256));
      SelectObject(s.canvas_dc, s.mask);
      // Colour to one bit: white (the background colour) gives 1, black 0.
      const COLORREF back = SetBkColor(s.canvas_dc, RGB(255, 255, 255));
      if (f->Transparent) {
        // White at the transparent index leaves the mask bit as it was under the AND; black
        // elsewhere clears it to 0, opaque. An opaque frame clears its whole rectangle in the
        // branch below.
        s.mask_palette[f->TransparentIndex] = kWhite;
        s.SetStripColours(n, s.mask_palette.data());
        s.mask_palette[f->TransparentIndex] = 0;
        BitBlt(s.canvas_dc, f->Left, f->Top, f->Width, f->Height, s.strip_dc, f->Start, 0,
               SRCAND);
      } else {
        s.SetStripColours(256, s.mask_palette.data());
        BitBlt(s.canvas_dc, f->Left, f->Top, f->Width, f->Height, s.strip_dc, f->Start, 0,
               SRCCOPY);
      }
      SetBkColor(s.canvas_dc, back);
      SelectObject(s.canvas_dc, s.canvas);
      s.applied_table = -1;
    }
    return;
  }

  if (f->Disposal == 2) {
    RECT rc{f->Left, f->Top, f->Left + f->Width, f->Top + f->Height};
    FillRect(s.canvas_dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (s.mask) {
      SelectObject(s.canvas_dc, s.mask);
      FillRect(s.canvas_dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      SelectObject(s.canvas_dc, s.canvas);
    }
  } else if (f->Disposal == 3) {
    size_t at = 0, mask_at = 0;
    const size_t row_bytes = 3 * static_cast<size_t>(right - left);
    const size_t mask_bytes = mask_last >= mask_first ? size_t(mask_last - mask_first + 1) : 0;
    for (int32_t r = top; r < bottom; ++r) {
      // The saved area is copied back while its bytes last. If the saved copy has been dropped in
      // the meantime, the canvas stays as it is.
      if (at + row_bytes <= s.saved_canvas.size())
        std::memcpy(canvas_row(r) + 3 * int64_t{left}, s.saved_canvas.data() + at, row_bytes);
      at += row_bytes;
      if (s.mask_bits && mask_bytes && mask_at + mask_bytes <= s.saved_mask.size())
        std::memcpy(mask_row(r) + mask_first, s.saved_mask.data() + mask_at, mask_bytes);
      mask_at += mask_bytes;
    }
    s.saved_canvas.clear();
    s.saved_mask.clear();
  }
}

bool ucAniGIF::PaintFrame(int32_t frame, HDC target) {
  if (frame < 1 || !surfaces_ || !Frame(frame)) return false;
  auto& s = *surfaces_;
  const bool stretched = scale_x_ != 1.0f || scale_y_ != 1.0f;
  RECT rc{};
  GetClientRect(hwnd(), &rc);
  if (s.canvas_dc) {
    // A repaint of the frame on the canvas shows it again as it is; the
    // disposal of a shown frame runs when the next frame is composed.
    if (s.shown_frame != frame) {
      if (const GifFrameRecord* shown = Frame(s.shown_frame); shown && shown->Disposal > 1)
        ComposeFrame(s.shown_frame, true);
      ComposeFrame(frame, false);
      const GifFrameRecord& f = *Frame(frame);
      // The colours go on after ComposeFrame, which has to save the untouched canvas first when
      // the frame has disposal 3.
      DrawFrame(frame, s.canvas_dc, false, f.Left, f.Top, f.Width, f.Height);
      s.shown_frame = frame;
    }
    DrawFrame(-1, target, stretched, offset_x_, offset_y_, rc.right, rc.bottom);
  } else {
    const GifFrameRecord& f = *Frame(frame);
    // Without a canvas the frame's place and size are scaled here. At scale 0.5 with offset 4, a
    // frame at left 20 and 40 wide is drawn at 12 and 20 wide.
    DrawFrame(frame, target, stretched, RoundHalfEven(scale_x_ * double(offset_x_ + f.Left)),
              RoundHalfEven(scale_y_ * double(offset_y_ + f.Top)),
              RoundHalfEven(scale_x_ * double(f.Width)),
              RoundHalfEven(scale_y_ * double(f.Height)));
  }
  // Raised for a plain repaint of the same frame too, so handlers can see one number several times
  // in a row.
  FrameChanged.Raise(frame);
  return true;
}

void ucAniGIF::FlipFrames(int32_t flip, int32_t first, int32_t last) {
  auto& s = *surfaces_;
  const bool horizontal = flip & kMirrorHorizontal, vertical = flip & kMirrorVertical;
  if (!horizontal && !vertical) return;
  for (int32_t n = first; n <= last && n <= FrameCount(); ++n) {
    GifFrameRecord& f = scan_.Frames[static_cast<size_t>(n - 1)];
    if (f.Start + f.Width <= s.strip_width)
      FlipRect(s.strip_bits, 8, s.strip_width, s.strip_height, true, f.Start, 0, f.Width,
               f.Height, horizontal, vertical);
    // The frame's place is mirrored along with its pixels. On a canvas 100 wide, a frame 30 wide
    // at left 10 moves to 60, and a second flip brings it back to 10.
    if (horizontal) f.Left = scan_.CanvasWidth - f.Width - f.Left;
    if (vertical) f.Top = scan_.CanvasHeight - f.Height - f.Top;
  }
}

void ucAniGIF::MirrorFrames(int32_t target, bool firstOnly, bool alsoCanvas) {
  if (!surfaces_) return;
  auto& s = *surfaces_;
  GdiFlush();
  // While the pending mark is set, frame 1 has the current orientation and
  // frames 2..n (decoded later) still the file's.
  const int32_t current = mirrored_ & kMirrorBoth;
  target &= kMirrorBoth;
  const int32_t last = firstOnly ? 1 : FrameCount();
  // The exclusive or leaves just the directions that change: from horizontal to both it is
  // vertical alone. Frames 2 onwards are still in file orientation while the mark is set, so they
  // take the whole target instead. The orientation bits in mirrored_ are left for the caller to
  // store.
  if (mirrored_ & kMirrorPending) {
    FlipFrames(current ^ target, 1, 1);
    if (!firstOnly) {
      FlipFrames(target, 2, last);
      mirrored_ &= ~kMirrorPending;
    }
  } else {
    FlipFrames(current ^ target, 1, last);
  }
  const int32_t flip = current ^ target;
  if (alsoCanvas && s.canvas_bits && flip) {
    const int32_t cw = scan_.CanvasWidth, ch = scan_.CanvasHeight;
    // The canvas holds what earlier frames left behind, and later frames are drawn over it, so
    // canvas and mask have to turn together with the frames.
    FlipRect(s.canvas_bits, 24, cw, ch, true, 0, 0, cw, ch, flip & 1, flip & 2);
    if (s.mask_bits) FlipRect(s.mask_bits, 1, cw, ch, true, 0, 0, cw, ch, flip & 1, flip & 2);
    // A saved region belongs to the old orientation: the next frame composes anew.
    s.saved_canvas.clear();
    s.saved_mask.clear();
    s.shown_frame = 0;
  }
}

}  // namespace anigif
