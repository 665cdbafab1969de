/*
 * Wraps a RichEdit window whose library is loaded by the constructor, whose window is made by Init
 * and which Destroy takes down. Edits and formatting go through window messages, mostly by
 * selecting a range and then acting on the selection, so the selection is working state shared by
 * the inserting, appending, highlighting and link methods. Whole-text reads of content and colour
 * go through the text object model obtained in Init. Most setters do nothing without a window, and
 * several methods log failures instead of raising them.
 */
#include "controls/edit/rich_edit.h"

#include <commdlg.h>
#include <oleauto.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "controls/base/control_error.h"
#include "controls/base/window_place.h"
#include "controls/images/picture.h"
#include "foundation/error_log.h"

namespace controls {

namespace {

// ITextDocument, as the control's OLE interface answers it.
const GUID kTextDocumentIid = {0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};

// Only failing codes raise; success codes other than S_OK, such as S_FALSE, pass.
void Check(HRESULT hr, const wchar_t* what) {
  if (FAILED(hr)) throw errors::KorvantaError(static_cast<int32_t>(hr), what);
}

// Owns one BSTR and frees it on scope exit, also when an exception passes. put() hands out the raw
// address without freeing what is held, so use it on an empty object only. A null BSTR reads as an
// empty string.
class Bstr {
 public:
  explicit Bstr(const std::wstring& s)
      : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  Bstr() = default;
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }
  BSTR* put() { return &b_; }
  std::wstring str() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

// The control's text and formats change through its own messages, which
// lay the text out again: a change through the text object model leaves
// Wine's control with paragraphs still to be wrapped, and the first click
// into it then ends the program. UTF-16 is the code page of the "A" window's
// Unicode messages.
constexpr UINT kUnicodePage = 1200;

// Clears the pending error before writing, so the entry records the refused action and not an
// earlier, unrelated failure.
void LogWithoutError(const wchar_t* tag) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(tag);
}

}  // namespace

// The library registers the RichEdit20A window class, so it has to be loaded before Init. A failed
// load surfaces there as a failed window creation.
cRichEdit::cRichEdit() {
  library_ = LoadLibraryW(L"riched20");
  if (!library_) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()));
    basCoreEngine::WriteErrorLog(L"(RichEdit.Init)Cannot load Riched20.dll");
  }
}

cRichEdit::~cRichEdit() { Destroy(); }

// The window starts at zero size and shows nothing until Move places it. If the OLE interface or
// the text document cannot be had, doc_ stays empty and Init still succeeds: editing by messages
// works, while Text() logs and answers an empty string.
void cRichEdit::Init(HWND parent) {
  hwnd_ = CreateWindowExW(kExClientEdge, L"RichEdit20A", L"", kRichEditStyle, 0, 0, 0, 0, parent,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) throw ControlError(kCreateError, L"Cannot create RichEdit window", L"CRichEdit");
  win::ComPtr<IRichEditOle> ole;
  if (SendMessageW(hwnd_, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(ole.put())) && ole)
    ole->QueryInterface(kTextDocumentIid, doc_.put_void());
}

// The order matters: the document object's code lives in the library, so it must be released
// before FreeLibrary. Each handle is cleared after use, so a second call, such as the destructor's
// after an explicit Destroy, does nothing.
void cRichEdit::Destroy() {
  doc_.reset();
  if (hwnd_) {
    // The window may already be gone, since destroying a parent destroys its children.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  if (library_) {
    FreeLibrary(library_);
    library_ = nullptr;
  }
}

void cRichEdit::Move(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (hwnd_) controls::PlaceWindow(hwnd_, x, y, width, height, TRUE);
}

void cRichEdit::SetFocus() {
  if (hwnd_) ::SetFocus(hwnd_);
}

void cRichEdit::SetParentWind(HWND parent) {
  if (hwnd_) SetParent(hwnd_, parent);
  parent_ = parent;
}

// Gives a range over the whole text: tomForward is a very large position that the control cuts
// back to the end. Raises when there is no document; Text() and ForeColor() catch that and answer
// their defaults.
win::ComPtr<ITextRange> cRichEdit::Story() const {
  win::ComPtr<ITextRange> range;
  if (!doc_) throw errors::KorvantaError(errors::kObjectMissing, L"No text document");
  Check(doc_->Range(0, tomForward, range.put()), L"ITextDocument::Range");
  return range;
}

std::wstring cRichEdit::Text() const {
  try {
    Bstr text;
    Check(Story()->GetText(text.put()), L"ITextRange::GetText");
    return text.str();
  } catch (...) {
    basCoreEngine::LogCaught(L"(RichEdit.Text)");
    return {};
  }
}

void cRichEdit::SetText(const std::wstring& text) {
  if (!hwnd_) return;
  // ST_DEFAULT without ST_SELECTION replaces the whole text and drops the undo history, unlike the
  // flags used by AppendText and InsertText.
  SETTEXTEX replace{ST_DEFAULT, kUnicodePage};
  SendMessageW(hwnd_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&replace),
               reinterpret_cast<LPARAM>(text.c_str()));
}

// Returns 0 on failure, which is also black, so only the log tells them apart. Special object
// model values, such as tomUndefined for mixed colours, come back unchanged as unsigned numbers.
uint32_t cRichEdit::ForeColor() const {
  try {
    win::ComPtr<ITextFont> font;
    Check(Story()->GetFont(font.put()), L"ITextRange::GetFont");
    long colour = 0;
    Check(font->GetForeColor(&colour), L"ITextFont::GetForeColor");
    return static_cast<uint32_t>(colour);
  } catch (...) {
    basCoreEngine::LogCaught(L"(RichEdit.ForeColor)");
    return 0;
  }
}

void cRichEdit::SetForeColor(uint32_t colour) {
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  // With CFM_COLOR in the mask and no effects set, the automatic colour is switched off too;
  // otherwise the control would ignore crTextColor.
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = static_cast<COLORREF>(mDeclares::TranslateColor(colour));
  if (hwnd_) SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
}

void cRichEdit::SetFontBold(bool bold) {
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = bold ? CFE_BOLD : 0;
  if (hwnd_) SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
}

int32_t cRichEdit::TextLength() const {
  if (!hwnd_) return 0;
  // Without GTL_USECRLF a paragraph break counts as one character, which keeps the result in the
  // same units as selection positions. AppendText and InsertText depend on that.
  GETTEXTLENGTHEX count{GTL_NUMCHARS | GTL_PRECISE, kUnicodePage};
  return static_cast<int32_t>(
      SendMessageW(hwnd_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&count), 0));
}

void cRichEdit::AppendText(const std::wstring& text) {
  if (!hwnd_) throw errors::KorvantaError(errors::kObjectMissing, L"No rich edit window");
  const int32_t end = TextLength();
  // An empty selection at the end makes ST_SELECTION insert there; with text selected it would be
  // replaced. The caret is not moved back afterwards.
  SetSelection(end, end);
  SETTEXTEX add{ST_SELECTION | ST_KEEPUNDO, kUnicodePage};
  SendMessageW(hwnd_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&add),
               reinterpret_cast<LPARAM>(text.c_str()));
}

// Inserts at the end of the current selection, formats exactly the new characters, then puts the
// caret at 0. Failures, a missing window included, are logged and not raised, so callers cannot
// tell whether the text went in.
void cRichEdit::InsertText(const std::wstring& text, const std::wstring& font_name, int32_t size,
                           bool bold, int32_t /*unused*/) {
  if (ReadOnly()) {
    LogWithoutError(L"(RichEdit.Insert.ReadOnly)");
    return;
  }
  try {
    if (!hwnd_) throw errors::KorvantaError(errors::kObjectMissing, L"No rich edit window");
    int32_t start = 0, end = 0;
    GetSelection(start, end);
    // Collapsing the selection to its end keeps the selected text from being replaced.
    SetSelection(end, end);
    // The inserted length is measured and not taken from text.size(), because the control may
    // store "\r\n" as one character. With the caret at 0, a length going from 10 to 15 selects 0
    // to 5 for formatting.
    const int32_t before = TextLength();
    SETTEXTEX add{ST_SELECTION | ST_KEEPUNDO, kUnicodePage};
    SendMessageW(hwnd_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&add),
                 reinterpret_cast<LPARAM>(text.c_str()));
    const int32_t after = TextLength();
    // The new text, however the control counts its line ends, takes its face,
    // weight and size in one character format.
    SetSelection(end, end + (after - before));
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_FACE | CFM_BOLD | CFM_SIZE;
    cf.dwEffects = bold ? CFE_BOLD : 0;
    // Heights are in twips, 20 to a point: size 9 gives 180.
    cf.yHeight = size * 20;
    // Copies at most 31 characters; the zeroed structure supplies the terminator, which copy()
    // does not write.
    font_name.copy(cf.szFaceName, LF_FACESIZE - 1);
    SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    SelectNone();
  } catch (...) {
    basCoreEngine::LogCaught(L"(RichEdit.Insert)");
  }
}

// Reads the whole file before inserting, so a read error leaves the box unchanged. Only file
// errors reach the caller, since InsertText logs its own, and a read-only box is noticed only
// after the file has been read. An empty file still inserts "\r".
void cRichEdit::LoadFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw errors::KorvantaError(errors::kFileNotFound, L"File not found: " + path);
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  // The loop ends on a zero-byte read, the end of the file, with ok true, or on a failed read with
  // ok false. The handle is closed before ok is tested so that the raise does not leak it.
  bool ok = true;
  while ((ok = ReadFile(file, buf, sizeof(buf), &got, nullptr)) && got > 0) bytes.append(buf, got);
  CloseHandle(file);
  if (!ok) throw errors::KorvantaError(errors::kDeviceIO, L"Cannot read " + path);
  InsertText(LoadedFileText(bytes), L"宋体", 9, false, 0);
}

// Walks the matches from the start, selecting each one to read and set its colour, then restores
// the caller's selection. Omitting FR_MATCHCASE makes the search ignore case.
void cRichEdit::HiliteText(const std::wstring& text) {
  if (ReadOnly()) {
    LogWithoutError(L"(RichEdit.Hilite.ReadOnly)");
    return;
  }
  if (!hwnd_ || text.empty()) return;
  try {
    int32_t start = 0, end = 0;
    GetSelection(start, end);
    // The control's own find (the range's FindText is not everywhere).
    FINDTEXTEXW find{};
    find.lpstrText = text.c_str();
    find.chrg.cpMin = 0;
    find.chrg.cpMax = -1;
    for (;;) {
      if (SendMessageW(hwnd_, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find)) < 0) break;
      const CHARRANGE match = find.chrgText;
      // An empty match would not advance the search and would loop for ever.
      if (match.cpMax <= match.cpMin) break;
      SetSelection(match.cpMin, match.cpMax);
      CHARFORMAT2W cf{};
      cf.cbSize = sizeof(cf);
      cf.dwMask = CFM_COLOR;
      SendMessageW(hwnd_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
      // A match of one colour throughout keeps a kept colour.
      const bool one_colour = (cf.dwMask & CFM_COLOR) && !(cf.dwEffects & CFE_AUTOCOLOR);
      if (!one_colour || HiliteRecolours(cf.crTextColor)) {
        cf.dwMask = CFM_COLOR;
        // Clearing the effects removes the automatic colour flag, which would override the navy.
        cf.dwEffects = 0;
        cf.crTextColor = kHiliteColour;
        SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
      }
      // Continues behind the match, so matches do not overlap: "aa" in "aaaa" is found at 0 and 2.
      find.chrg.cpMin = match.cpMax;
    }
    SetSelection(start, end);
  } catch (...) {
    basCoreEngine::LogCaught(L"(RichEdit.Hilite)");
  }
}

bool cRichEdit::ReadOnly() const {
  return hwnd_ && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & ES_READONLY) != 0;
}

void cRichEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only ? -1 : 0;
  if (hwnd_) SendMessageW(hwnd_, EM_SETREADONLY, read_only ? 1 : 0, 0);
}

void cRichEdit::SetBackColor(uint32_t colour) {
  // The system colour is stored untranslated, and wParam 1 tells the control to use it whatever
  // lParam holds. Other colours are stored as translated, so BackColor() may differ from the value
  // passed in.
  if (BackColourUsesSystem(colour)) {
    back_colour_ = colour;
    if (hwnd_) SendMessageW(hwnd_, EM_SETBKGNDCOLOR, 1, 0);
    return;
  }
  back_colour_ = static_cast<uint32_t>(mDeclares::TranslateColor(colour));
  if (hwnd_) SendMessageW(hwnd_, EM_SETBKGNDCOLOR, 0, back_colour_);
}

int32_t cRichEdit::MaxLength() const {
  return hwnd_ ? static_cast<int32_t>(SendMessageW(hwnd_, EM_GETLIMITTEXT, 0, 0)) : 0;
}

void cRichEdit::SetMaxLength(int32_t characters) {
  if (hwnd_) SendMessageW(hwnd_, EM_EXLIMITTEXT, 0, characters);
}

void cRichEdit::SetUndoLimit(int32_t actions) {
  // A negative count would turn into a huge unsigned limit, so it is raised to 0.
  if (hwnd_) SendMessageW(hwnd_, EM_SETUNDOLIMIT, static_cast<WPARAM>(std::max(0, actions)), 0);
}

// The style is remembered even without a window, but Init does not apply it; set it after Init.
void cRichEdit::SetBorderStyle(int32_t style) {
  if (hwnd_) {
    const WindowStyles now{static_cast<uint32_t>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                           static_cast<uint32_t>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE))};
    const WindowStyles next = BorderStyleBits(style, now);
    SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG>(next.style));
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG>(next.ex_style));
  }
  border_style_ = style;
  if (hwnd_)
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// Any new mode is remembered, also an unknown one or one set without a window, though nothing is
// sent then. Setting the same mode again later returns early and does not send it either.
void cRichEdit::SetViewMode(int32_t mode) {
  const ViewTarget target = ViewModeTarget(view_mode_, mode);
  if (mode == view_mode_) return;
  view_mode_ = mode;
  if (!target.send || !hwnd_) return;
  if (!target.printer) {
    SendMessageW(hwnd_, EM_SETTARGETDEVICE, 0, target.line_width);
    return;
  }
  // Wrap as the default printer would; no printer means nothing changes.
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  // PD_RETURNDEFAULT fetches the default printer without showing a dialog.
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  if (PrintDlgW(&pd) && pd.hDC) {
    const int width = GetDeviceCaps(pd.hDC, PHYSICALWIDTH);
    const int dpi = GetDeviceCaps(pd.hDC, LOGPIXELSX);
    // The paper width is converted from device pixels to twips, 1440 to an inch: 4960 pixels at
    // 600 dpi give 11904. A dpi of 0 would make the division meaningless.
    if (dpi > 0)
      SendMessageW(hwnd_, EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(pd.hDC),
                   MulDiv(width, 1440, dpi));
    DeleteDC(pd.hDC);
  }
  // PrintDlgW hands these memory blocks to the caller, who has to free them.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

// Without a window both values come back as 0.
void cRichEdit::GetSelection(int32_t& start, int32_t& end) const {
  CHARRANGE r{0, 0};
  if (hwnd_) SendMessageW(hwnd_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  start = r.cpMin;
  end = r.cpMax;
}

void cRichEdit::SetSelection(int32_t start, int32_t end) {
  CHARRANGE r{start, end};
  if (hwnd_) SendMessageW(hwnd_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

void cRichEdit::SelectNone() { SetSelection(0, 0); }

bool cRichEdit::link() const {
  CHARFORMAT2A cf{};
  // The control tells the format structures apart by cbSize, so the layout has to be exactly the
  // ANSI CHARFORMAT2 size.
  static_assert(sizeof(cf) == 84);
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_LINK;
  if (hwnd_) SendMessageW(hwnd_, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return (cf.dwEffects & CFE_LINK) != 0;
}

void cRichEdit::Setlink(bool on) {
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_LINK;
  cf.dwEffects = on ? CFE_LINK : 0;
  if (hwnd_) SendMessageW(hwnd_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

}  // namespace controls
