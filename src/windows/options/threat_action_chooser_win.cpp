/*
 * Builds five radio rows from one table and keeps the row index equal to the action code
 * throughout. The children are made once, as soon as the control has a window, and every resize
 * then places them again from the top down. The buttons' check marks are what counts: Action reads
 * them afresh and overwrites the stored code, while clicks and SetAction merely keep it up to date
 * in between.
 */
#include "windows/options/threat_action_chooser.h"

#include <algorithm>

#include "controls/images/picture.h"
#include "startup/command_line.h"

namespace {

struct Row {
  const wchar_t* option;
  const wchar_t* caption;
  const wchar_t* image;
  const wchar_t* icon;
  const wchar_t* label;
  const wchar_t* explanation;
};

// By action code 0 to 4.
constexpr Row kRowTable[ucKorvantaAction::kRows] = {
    {L"optActions(0)", L"询问用户(&A)", L"imgDoNothing", L"res:150", L"lblAction(4)",
     L"仅通知用户，不做其它操作"},
    {L"optActions(1)", L"清除(&R)", L"imgKill", L"res:133", L"lblAction(2)",
     L"某些木马/间谍/蠕虫/广告/恶意软件会在注册表等地方留下了让其自动启动的信息，强烈推荐使用["
     L"清除]彻底把这些威胁全部清理！"},
    {L"optActions(2)", L"直接删除(&D)", L"imgDelete", L"res:149", L"lblAction(0)",
     L"一般的威胁应该直接删除"},
    {L"optActions(3)", L"隔离(&Q)", L"imgQuarantine", L"res:107", L"lblAction(1)",
     L"把不能杀除的文件移动到隔离中心独立管理"},
    {L"optActions(4)", L"忽略(&I)", L"imgIgnore", L"res:140", L"lblAction(3)",
     L"忽略文件，不做任何操作"},
};

// Layout in twips: the rows start below the title; the option and its
// explanation stand right of the icon.
constexpr float kMargin = 120, kTitleTop = 60, kFirstRowTop = 420, kTextLeft = 720;
constexpr float kOptionHeight = 300, kRowGap = 120, kIconPixels = 32;

}  // namespace

ucKorvantaAction::ucKorvantaAction() = default;
ucKorvantaAction::~ucKorvantaAction() = default;

void ucKorvantaAction::MakeChildren() {
  // Reached from both InitProperties and OnResize: without a window it does nothing and leaves the
  // work to a later call, and once made it never creates a second set.
  if (made_ || !hwnd()) return;
  made_ = true;
  picAction.Create(nullptr, this, L"picAction", 0, 0, Width(), Height());
  picAction.SetBorderStyle(0);
  picAction.SetVisible(true);
  lblTitle = option_children::MakeLabel(picAction, L"lblAction(5)", L"扫描到威胁时的动作", kMargin,
                                       kTitleTop, bold_.Make(picAction, true));
  HFONT font = font_.Make(picAction);
  for (int i = 0; i < kRows; ++i) {
    const Row& r = kRowTable[i];
    // Only row 0 carries WS_GROUP, which puts the five buttons in one group, so a click on one
    // clears the others. The top of 0 is provisional; Layout sets the real position.
    optActions[i] = option_children::MakeChild(picAction, L"Button", r.option, r.caption,
                                               BS_AUTORADIOBUTTON | WS_TABSTOP | (i ? 0 : WS_GROUP),
                                               kTextLeft, 0, 2400, kOptionHeight, font);
    lblExplain[i] = option_children::MakeChild(picAction, L"Static", r.label, L"",
                                               SS_LEFT | SS_NOPREFIX, kTextLeft, 0, 2400, 300, font);
    imgRows[i] = std::make_unique<controls::Image>(picAction);
    imgRows[i]->SetPicture(controls::PictureRef{r.icon, nullptr});
  }
  picAction.Command = [this](WORD code, HWND child) {
    if (code != BN_CLICKED) return;
    for (int i = 0; i < kRows; ++i)
      if (child == optActions[i]) action_ = i;
  };
}

void ucKorvantaAction::InitProperties() {
  message_ = L"请选择动作！";
  MakeChildren();
}

void ucKorvantaAction::OnResize() {
  MakeChildren();
  Layout();
  UserControl::OnResize();
}

// Each row's height depends on its wrapped text, so the tops accumulate. With 15 twips to a pixel
// and a 180-twip line, a one-line explanation takes 180 + 30 = 210, the row max(480, 300 + 210) =
// 510, and the second row starts at 420 + 510 + 120 = 1050.
void ucKorvantaAction::Layout() {
  if (!made_) return;
  picAction.Move(0, 0, Width(), Height());
  // A control 7200 wide leaves 6360 for text; the clamp keeps a very narrow one from giving a
  // negative width.
  const float text_width = std::max(0.0f, Width() - kTextLeft - kMargin);
  const float line = picAction.TextHeight(L"动");
  float top = kFirstRowTop;
  for (int i = 0; i < kRows; ++i) {
    option_children::PlaceChild(picAction, optActions[i], kTextLeft, top, text_width,
                                kOptionHeight);
    // The explanation takes as many lines as its width needs.
    option_children::PlaceChild(picAction, lblExplain[i], kTextLeft, top + kOptionHeight,
                                text_width, line);
    option_children::SetWrappedText(lblExplain[i], kRowTable[i].explanation);
    const std::wstring wrapped = option_children::ChildText(lblExplain[i]);
    // Counts the breaks in the wrapped text: two breaks mean three lines.
    const int lines = 1 + static_cast<int>(std::count(wrapped.begin(), wrapped.end(), L'\n'));
    // Two pixels spare: the twips round to whole pixels.
    const float height = line * lines + picAction.FromPixelsY(2);
    option_children::PlaceChild(picAction, lblExplain[i], kTextLeft, top + kOptionHeight,
                                text_width, height);
    const float icon = picAction.FromPixelsY(static_cast<int>(kIconPixels));
    const float row_height = std::max(icon, kOptionHeight + height);
    // Centres the icon in the row; in a 510 row a 480 icon moves down by 15.
    imgRows[i]->Move(kMargin, top + (row_height - icon) / 2);
    top += row_height + kRowGap;
  }
}

void ucKorvantaAction::SetForceSelectAction(bool on) {
  force_select_ = on;
  if (optActions[0]) EnableWindow(optActions[0], on ? FALSE : TRUE);
}

int32_t ucKorvantaAction::Action() {
  int32_t ticked = 0;
  // Starts at 1, so a ticked row 0 and no tick at all both give 0.
  for (int i = 1; i < kRows; ++i)
    if (optActions[i] && SendMessageW(optActions[i], BM_GETCHECK, 0, 0) == BST_CHECKED) ticked = i;
  action_ = ticked;
  // The message does not hold the caller back: 0 is still returned and has to be handled there.
  if (force_select_ && ticked == 0)
    MessageBoxW(GetAncestor(hwnd(), GA_ROOT), message_.c_str(), basDefender::GetAppTitle().c_str(),
                MB_OK | MB_ICONINFORMATION);
  return ticked;
}

void ucKorvantaAction::SetAction(int32_t action) {
  action_ = action;
  const int row = action >= 1 && action <= 4 ? action : 0;
  // BM_SETCHECK does not clear the rest of the group as a click does, so every button is set
  // explicitly. An action of 3 ticks row 3; 7 or -1 ticks row 0.
  for (int i = 0; i < kRows; ++i)
    if (optActions[i])
      SendMessageW(optActions[i], BM_SETCHECK, i == row ? BST_CHECKED : BST_UNCHECKED, 0);
}
