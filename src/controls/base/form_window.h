// What every top-level form shares, the controls' own dialogs and the
// windows alike: its window class, the dialog font and its place centred on
// its owner. Win32, user-interface thread only.
#pragma once
#include <windows.h>

namespace controls {

// Registers a form's window class once (a class already there counts):
// arrow pointer, button-face background, the icon given (none by default).
bool RegisterFormClass(const wchar_t* name, WNDPROC proc, HICON icon = nullptr);

// The 9-point dialog font at the screen's density, in the Chinese character
// set with no face name (the platform picks one that holds the Chinese
// texts), bold when asked. The caller deletes it.
HFONT MakeDialogFont(HWND window, bool bold = false);

// The top-left corner of a window `width` x `height` pixels centred on its
// owner's frame, or on the screen when the owner is missing, hidden or
// minimised; never left of or above the screen.
POINT CentredOn(HWND owner, int width, int height);

// A numbered icon of the program at a size, shared (not to be destroyed).
HICON ResourceIcon(int id, int size);

// A window's inner size in twips.
struct TwipsSize {
  float width, height;
};
TwipsSize InnerTwips(HWND window);

// A GDI font a form made, deleted with its holder.
class OwnedFont {
 public:
  OwnedFont() = default;
  ~OwnedFont() { Reset(nullptr); }
  OwnedFont(const OwnedFont&) = delete;
  OwnedFont& operator=(const OwnedFont&) = delete;
  OwnedFont& operator=(HFONT font) {
    Reset(font);
    return *this;
  }
  operator HFONT() const { return font_; }
  HFONT get() const { return font_; }

 private:
  void Reset(HFONT font);
  HFONT font_ = nullptr;
};

}  // namespace controls
