// The rich edit box on a real RichEdit 2.0 window under Wine: inserting,
// reading per-character formats back with the control's own messages,
// highlighting, loading a code page 936 file, colours and the view mode.
#include "controls/edit/rich_edit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "controls/base/control_error.h"
#include "controls/logged_during.h"
#include "controls/subclass/subclass_core.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace {

using controls::cRichEdit;

// The form is declared before the edit, so it is built first and destroyed last; the edit has a
// living parent throughout.
struct Pane {
  testing_support::TestWindow form{{}, L"Korvanta rich edit", WS_POPUP | WS_BORDER, 420, 260};
  cRichEdit edit;
  Pane() {
    edit.Init(form.hwnd());
    edit.Move(10, 10, 400, 240);
    testing_support::PumpUntilIdle();
  }
  // The format of one character, as the control reports it.
  CHARFORMAT2A At(int32_t cp) {
    // The control reports formats for its selection only, so this selects one character, asks, and
    // puts the caller's selection back. Tests can therefore call it between steps without
    // disturbing the selection.
    int32_t s, e;
    edit.GetSelection(s, e);
    edit.SetSelection(cp, cp + 1);
    // The ANSI structure returns the face name in the system code page, which is why tests compare
    // Chinese font names through ToAnsi.
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_BOLD;
    SendMessageW(edit.hwnd(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    edit.SetSelection(s, e);
    return cf;
  }
  uint32_t ColourAt(int32_t cp) {
    CHARFORMAT2A cf = At(cp);
    // Automatic colour gets its own value, 0xFFFFFFFF. A real COLORREF has a zero top byte, so the
    // two cannot be confused.
    return (cf.dwEffects & CFE_AUTOCOLOR) ? 0xFFFFFFFFu : cf.crTextColor;
  }
  // Colours the half-open range from..to directly through the control, bypassing cRichEdit, and
  // leaves nothing selected.
  void Colour(int32_t from, int32_t to, COLORREF colour) {
    edit.SetSelection(from, to);
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = colour;
    SendMessageW(edit.hwnd(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    edit.SelectNone();
  }
};

TEST(RichEdit, InitOnAWindowThatCannotHostItRaisesTheControlsError) {
  HWND gone;
  {
    // The window dies at the end of this block, leaving a handle that no longer names a window for
    // Init to fail on.
    testing_support::TestWindow w({}, L"gone", WS_POPUP, 10, 10, false);
    gone = w.hwnd();
  }
  cRichEdit edit;
  try {
    edit.Init(gone);
    FAIL() << "no error";
  } catch (const controls::ControlError& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040000u);
    EXPECT_EQ(e.source(), L"CRichEdit");
    EXPECT_EQ(e.description(), L"Cannot create RichEdit window");
  }
  EXPECT_EQ(edit.hwnd(), nullptr);
}

TEST(RichEdit, TheWindowIsARichEdit20WithItsStylesAndDocument) {
  Pane p;
  wchar_t cls[64] = {};
  GetClassNameW(p.edit.hwnd(), cls, 64);
  EXPECT_STREQ(cls, L"RichEdit20A");
  // The control hides its scroll bars while the text fits.
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongPtrW(p.edit.hwnd(), GWL_STYLE)) & 0x500000C4u,
            0x500000C4u);
  EXPECT_TRUE(GetWindowLongPtrW(p.edit.hwnd(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_NE(p.edit.Doc(), nullptr);
}

TEST(RichEdit, TheSecondInsertGoesInFrontInItsOwnFont) {
  Pane p;
  p.edit.InsertText(L"第一段 first\r", L"宋体", 9, false, 0);
  p.edit.InsertText(L"第二段 second\r", L"Arial", 12, true, 0);
  const std::wstring text = p.edit.Text();
  // Checks only how the text begins, so a closing paragraph mark from the control does no harm.
  EXPECT_EQ(text.rfind(L"第二段 second\r第一段 first\r", 0), 0u) << text::ToUtf8(text);
  int32_t s = -1, e = -1;
  p.edit.GetSelection(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
  // The front paragraph takes 11 characters with its return, so position 13 is the third character
  // of the older paragraph.
  const CHARFORMAT2A front = p.At(0), back = p.At(13);
  EXPECT_STREQ(front.szFaceName, "Arial");
  // Heights are in twips, 20 to the point: 12 points give 240, 9 points give 180.
  EXPECT_EQ(front.yHeight, 240);
  EXPECT_TRUE(front.dwEffects & CFE_BOLD);
  EXPECT_EQ(std::string(back.szFaceName), text::ToAnsi(L"宋体"));
  EXPECT_EQ(back.yHeight, 180);
  EXPECT_FALSE(back.dwEffects & CFE_BOLD);
}

// A report of many CR LF lines: the one format reaches its last character,
// and a pane that keeps no undo has nothing to take back.
TEST(RichEdit, ALongReportTakesItsFontToTheLastLineAndUndoFollowsTheLimit) {
  std::wstring report;
  for (int i = 0; i < 3000; ++i) report += L"对象: C:\\样本\\" + std::to_wstring(i) + L".exe\r\n";
  for (const bool keep_undo : {true, false}) {
    Pane p;
    if (!keep_undo) p.edit.SetUndoLimit(0);
    p.edit.InsertText(report, L"宋体", 9, true, 0);
    const std::wstring text = p.edit.Text();
    ASSERT_NE(text.find(L"2999.exe\r"), std::wstring::npos) << keep_undo;
    // The name found is 8 characters long, so adding 7 lands on its final "e". The index serves as
    // a control position because the control keeps each line end as a single return.
    const int32_t last = static_cast<int32_t>(text.find(L"2999.exe")) + 7;
    for (const int32_t cp : {0, last}) {
      const CHARFORMAT2A cf = p.At(cp);
      EXPECT_EQ(std::string(cf.szFaceName), text::ToAnsi(L"宋体")) << cp;
      EXPECT_EQ(cf.yHeight, 180) << cp;
      EXPECT_TRUE(cf.dwEffects & CFE_BOLD) << cp;
    }
    EXPECT_EQ(SendMessageW(p.edit.hwnd(), EM_CANUNDO, 0, 0) != 0, keep_undo);
  }
}

TEST(RichEdit, ReadOnlyFollowsTheWindowStyleAndAReadOnlyBoxOnlyLogs) {
  Pane p;
  EXPECT_FALSE(p.edit.ReadOnly());
  p.edit.InsertText(L"报告 virus\r", L"宋体", 9, false, 0);
  p.edit.SetReadOnly(true);
  EXPECT_TRUE(p.edit.ReadOnly());
  const std::wstring before = p.edit.Text();
  const std::string log = LoggedDuring([&] {
    p.edit.InsertText(L"不应出现\r", L"宋体", 9, false, 0);
    p.edit.HiliteText(L"virus");
  });
  EXPECT_EQ(p.edit.Text(), before);
  EXPECT_NE(log.find("(RichEdit.Insert.ReadOnly)"), std::string::npos) << log;
  EXPECT_NE(log.find("(RichEdit.Hilite.ReadOnly)"), std::string::npos) << log;
  // Position 3 is the "v" of "virus", which a highlight would have turned navy.
  EXPECT_NE(p.ColourAt(3), 0x800000u);
  // The get reads the window, not the stored request.
  SendMessageW(p.edit.hwnd(), EM_SETREADONLY, 0, 0);
  EXPECT_FALSE(p.edit.ReadOnly());
  cRichEdit no_window;
  EXPECT_FALSE(no_window.ReadOnly());
}

TEST(RichEdit, HiliteColoursEveryMatchNavyExceptGreenOnes) {
  Pane p;
  // Matches start at 0, 13 and 20 in differing case; the closing "vir" is only part of the word
  // and must stay plain.
  const std::wstring text = L"Virus found: VIRUS, virus; vir.";
  p.edit.InsertText(text, L"Arial", 10, false, 0);
  p.Colour(20, 25, 0x8000);  // the third match is green already
  p.edit.HiliteText(L"virus");
  for (int32_t i = 0; i < static_cast<int32_t>(text.size()); ++i) {
    const bool in_match = i < 5 || (i >= 13 && i < 18) || (i >= 20 && i < 25);
    // Here 0xFFFFFFFF means "not highlighted": the loop then only demands that the colour is not
    // navy, whatever the plain colour is.
    const uint32_t expected = (i >= 20 && i < 25) ? 0x8000u : in_match ? 0x800000u : 0xFFFFFFFFu;
    const uint32_t got = p.ColourAt(i);
    if (expected == 0xFFFFFFFFu)
      EXPECT_NE(got, 0x800000u) << "character " << i;
    else
      EXPECT_EQ(got, expected) << "character " << i;
  }
  // Absent text changes nothing.
  std::vector<uint32_t> colours;
  // 31 is the length of the whole text, full stop included.
  for (int32_t i = 0; i < 31; ++i) colours.push_back(p.ColourAt(i));
  p.edit.HiliteText(L"trojan");
  for (int32_t i = 0; i < 31; ++i) EXPECT_EQ(p.ColourAt(i), colours[i]);
}

TEST(RichEdit, LoadFileShowsCodePage936TextInSongTi9WithAFinalReturn) {
  // Written by iconv from UTF-8 (fixtures/rich_edit.sh).
  const std::wstring file = testing_support::FixtureDir("controls") + L"rich_edit\\report_cp936.txt";
  Pane p;
  p.edit.LoadFile(file);
  const std::wstring text = p.edit.Text();
  const std::wstring expected = L"扫描报告：发现木马程序\r位置 C:\\Temp\\样本.exe\r\r";
  EXPECT_EQ(text.substr(0, expected.size()), expected) << text::ToUtf8(text);
  const CHARFORMAT2A cf = p.At(0);
  EXPECT_EQ(std::string(cf.szFaceName), text::ToAnsi(L"宋体"));
  EXPECT_EQ(cf.yHeight, 180);
  EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
  EXPECT_THROW(p.edit.LoadFile(file + L".missing"), errors::KorvantaError);
}

TEST(RichEdit, SelectAllAndSelectNone) {
  Pane p;
  p.edit.InsertText(L"一二三四五", L"宋体", 9, false, 0);
  p.edit.SelectAll();
  int32_t s = -1, e = -1;
  p.edit.GetSelection(s, e);
  EXPECT_EQ(s, 0);
  // At least 5 rather than exactly 5, since the control may count its final paragraph mark as
  // selected.
  EXPECT_GE(e, 5);
  p.edit.SetSelection(1, 3);
  p.edit.GetSelection(s, e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 3);
  p.edit.SelectNone();
  p.edit.GetSelection(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
}

TEST(RichEdit, BackColorKeepsTheSystemWindowColourAndTranslatesOthers) {
  Pane p;
  p.edit.SetBackColor(0x80000005);
  EXPECT_EQ(p.edit.BackColor(), 0x80000005u);
  p.edit.SetBackColor(0x8000000F);
  // Reading back gives the translated RGB value, not the system index that was set; only
  // 0x80000005 is returned as it was given.
  EXPECT_EQ(p.edit.BackColor(), GetSysColor(COLOR_BTNFACE));
  const auto dib = testing_support::CaptureClient(p.edit.hwnd());
  ASSERT_GT(dib.width, 20);
  // Samples the middle of the client area near the bottom, away from the edges, to see that the
  // colour was painted and not merely stored.
  EXPECT_EQ(dib.At(dib.width / 2, dib.height - 10),
            testing_support::DibColour(GetSysColor(COLOR_BTNFACE)));
  p.edit.SetBackColor(0x80000005);
  const auto white = testing_support::CaptureClient(p.edit.hwnd());
  EXPECT_EQ(white.At(white.width / 2, white.height - 10),
            testing_support::DibColour(GetSysColor(COLOR_WINDOW)));
}

// The view-mode messages a box receives.
struct TargetSpy {
  // Collects the line width of every EM_SETTARGETDEVICE and passes all messages on. The hook holds
  // a pointer to this object, so the spy must stay in place until its destructor removes the hook;
  // declared after the Pane, it goes before the window does.
  std::vector<LPARAM> widths;
  subclass_core::Hook* hook = nullptr;
  explicit TargetSpy(HWND h) {
    hook = subclass_core::Install(
        h,
        [](void* owner, HWND hw, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (m == EM_SETTARGETDEVICE) static_cast<TargetSpy*>(owner)->widths.push_back(l);
          return subclass_core::CallNext(hw, m, w, l);
        },
        this);
  }
  ~TargetSpy() { subclass_core::Remove(hook); }
};

TEST(RichEdit, ViewModeSendsOnlyChanges) {
  Pane p;
  TargetSpy spy(p.edit.hwnd());
  p.edit.SetViewMode(0);  // a new box is in mode 0
  EXPECT_TRUE(spy.widths.empty());
  p.edit.SetViewMode(1);
  p.edit.SetViewMode(1);
  p.edit.SetViewMode(0);
  // Four calls, two messages: mode 1 sends width 0, its repeat sends nothing, and the return to
  // mode 0 sends width 1.
  EXPECT_EQ(spy.widths, (std::vector<LPARAM>{0, 1}));
  EXPECT_EQ(p.edit.ViewMode(), 0);
}

TEST(RichEdit, TextColourBoldLengthBorderAndLink) {
  Pane p;
  p.edit.SetText(L"全部文字 whole");
  EXPECT_EQ(p.edit.Text().rfind(L"全部文字 whole", 0), 0u);
  p.edit.SetForeColor(0x0000FF);
  EXPECT_EQ(p.edit.ForeColor(), 0x0000FFu);
  // Position 6 is the "h" of "whole", so the colour is checked on text that was there before the
  // call.
  EXPECT_EQ(p.ColourAt(6), 0x0000FFu);
  p.edit.SetFontBold(true);
  EXPECT_TRUE(p.At(2).dwEffects & CFE_BOLD);
  // 0x100000 is 1,048,576 characters, too large for 16 bits, so a shortened limit would show.
  p.edit.SetMaxLength(0x100000);
  EXPECT_EQ(p.edit.MaxLength(), 0x100000);

  p.edit.SetBorderStyle(1);
  // Style 1 has to swap edges: the plain border appears and the client edge the box was created
  // with goes.
  EXPECT_TRUE(GetWindowLongPtrW(p.edit.hwnd(), GWL_STYLE) & WS_BORDER);
  EXPECT_FALSE(GetWindowLongPtrW(p.edit.hwnd(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  p.edit.SetBorderStyle(0);
  EXPECT_FALSE(GetWindowLongPtrW(p.edit.hwnd(), GWL_STYLE) & WS_BORDER);
  EXPECT_EQ(p.edit.BorderStyle(), 0);

  // Selects "whole", characters 5 to 9, which is not a link until Setlink makes it one.
  p.edit.SetSelection(5, 10);
  EXPECT_FALSE(p.edit.link());
  p.edit.Setlink(true);
  EXPECT_TRUE(p.edit.link());
}

}  // namespace
