// frmHexView: a read-only text, in practice the hex dump of an item the
// analysis page shows, with commands to copy it and to close the window.
// One window at a time: a new dump replaces the text of an open window.
//
//   ShowHexView(bytes.data(), bytes.size(), main_window);
//
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ucHeader;
namespace controls {
class ucToolbar;
}

class frmHexView {
 public:
  // Toolbar buttons by position (the separator counts).
  enum Button : int32_t { kCopy = 1, kClose = 3 };

  frmHexView();
  ~frmHexView();
  frmHexView(const frmHexView&) = delete;
  frmHexView& operator=(const frmHexView&) = delete;

  // Makes the window (hidden) with the owner, centred on it.
  bool Load(HWND owner);
  bool Loaded() const;
  HWND hWnd() const;
  // The text box's text (loads the window when needed).
  void SetContent(const std::wstring& text, HWND owner = nullptr);
  std::wstring Content() const;
  // Shows the window modeless and brings it forward.
  void Show();
  void Copy();
  void ToolbarCommand(int32_t button);
  // Closes and releases the window; the next dump makes a new one.
  void Unload();

  // The parts (none before Load).
  HWND TextBox() const;
  controls::ucToolbar* Toolbar();
  ucHeader* Banner();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Arrange();
  std::unique_ptr<Parts> parts_;
};

// The program's one hex view.
frmHexView& HexViewWindow();

// The dump of the bytes (at most 20,001 of them) in the hex view, shown
// modeless with the owner.
void ShowHexView(const uint8_t* bytes, size_t size, HWND owner);
