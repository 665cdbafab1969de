// cRichEdit: one RichEdit 2.0 child window ("RichEdit20A"). Text and formats
// change through the control's window messages, which lay the text out again;
// the text object model (ITextDocument) only reads.
//
//   controls::cRichEdit pane;                 // loads riched20 (a failure is only logged)
//   pane.Init(form);                          // ControlError 0x80040000 "CRichEdit" on failure
//   pane.SetMaxLength(0x100000); pane.SetViewMode(1); pane.SetBorderStyle(0);
//   pane.Move(8, 8, 400, 200);
//   pane.InsertText(L"扫描报告", L"宋体", 9, true, 0);
//
// InsertText puts its text at the caret and then moves the caret to 0, so the
// next insert goes in front. Inserting or highlighting in a read-only box only
// logs. Win32, user-interface thread only.
#pragma once
#include <windows.h>
#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <cstdint>
#include <string>

#include "controls/edit/rich_edit_rules.h"
#include "foundation/win_handles.h"

namespace controls {

class cRichEdit {
 public:
  static constexpr int32_t kCreateError = static_cast<int32_t>(0x80040000u);

  cRichEdit();
  ~cRichEdit();
  cRichEdit(const cRichEdit&) = delete;
  cRichEdit& operator=(const cRichEdit&) = delete;

  void Move(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetFocus();
  ITextDocument* Doc() const { return doc_.get(); }
  std::wstring Text() const;
  void SetText(const std::wstring& text);
  // Colour of the whole story (0x00BBGGRR); set translates system colours.
  uint32_t ForeColor() const;
  void SetForeColor(uint32_t colour);
  void SetFontBold(bool bold);
  HWND hwnd() const { return hwnd_; }
  void SetParentWind(HWND parent);
  void Init(HWND parent);
  void Destroy();
  // Inserts the file's bytes as code page 936 text plus "\r" in "宋体" 9.
  // A file that cannot be read raises its error to the caller.
  void LoadFile(const std::wstring& path);
  // Colours every match of text (case ignored) navy, except matches already green.
  void HiliteText(const std::wstring& text);
  // Adds the text after the last character; what stands there already keeps
  // its format. Raises when the box has no window.
  void AppendText(const std::wstring& text);
  // Characters of the text, as the control counts them.
  int32_t TextLength() const;
  // The fifth value changes nothing.
  void InsertText(const std::wstring& text, const std::wstring& font_name, int32_t size, bool bold,
                  int32_t unused = 0);
  // Get reads the window's read-only style (false without a window).
  bool ReadOnly() const;
  void SetReadOnly(bool read_only);
  uint32_t BackColor() const { return back_colour_; }
  void SetBackColor(uint32_t colour);
  int32_t MaxLength() const;
  void SetMaxLength(int32_t characters);
  // How many actions Ctrl+Z can take back; 0 keeps none (a pane only the
  // program fills: Wine's undo of one insertion grows with the square of its
  // lines).
  void SetUndoLimit(int32_t actions);
  int32_t BorderStyle() const { return border_style_; }
  void SetBorderStyle(int32_t style);
  // 0 no wrapping, 1 wrap at the window, 2 wrap as the printer would.
  int32_t ViewMode() const { return view_mode_; }
  void SetViewMode(int32_t mode);
  void GetSelection(int32_t& start, int32_t& end) const;
  void SetSelection(int32_t start, int32_t end);
  void SelectAll() { SetSelection(0, -1); }
  void SelectNone();
  // The link effect of the current selection.
  bool link() const;
  void Setlink(bool on);

 private:
  win::ComPtr<ITextRange> Story() const;

  HMODULE library_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND parent_ = nullptr;
  win::ComPtr<ITextDocument> doc_;
  int16_t read_only_ = 0;
  int32_t view_mode_ = 0;
  int32_t border_style_ = 0;
  uint32_t back_colour_ = 0;
};

}  // namespace controls
