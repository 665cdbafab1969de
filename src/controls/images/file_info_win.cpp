/*
 * Builds a panel of four read-only edit lines beside a file's icon and fills it from a path or
 * command line. Build creates the lines once and hooks each; the hook adds the select-all
 * behaviour and tracks the lines' destruction, so the destructor removes just the hooks still
 * alive. SetPath then redraws the icon and rewrites the texts, and OnResize stretches the lines to
 * the panel.
 */
#include "controls/images/file_info.h"

#include "controls/edit/key_filter.h"
#include "controls/edit/select_all.h"
#include "controls/subclass/subclass_core.h"
#include "foundation/file_funcs.h"
#include "foundation/text_helpers.h"
#include "foundation/version_info.h"

namespace controls {

namespace {

// The four lines in twips: left, top, width, height.
constexpr float kBoxLeft = 960, kBoxWidth = 4455, kBoxHeight = 270;
constexpr const wchar_t* kBoxNames[] = {L"txtFile", L"txtVersion", L"txtDescription",
                                        L"txtCompany"};

}  // namespace

ucFileInfo::~ucFileInfo() {
  for (auto*& hook : hooks_) {
    if (hook) subclass_core::Remove(hook);
    hook = nullptr;
  }
}

void ucFileInfo::InitProperties() { Build(); }
void ucFileInfo::ReadProperties(const PropertyBag&) { Build(); }

void ucFileInfo::Build() {
  // Both InitProperties and ReadProperties lead here; an existing first line means the panel is
  // already built.
  if (boxes_[kFile]) return;
  SetAutoRedraw(true);
  icons_.SetIconSizeX(32);
  icons_.SetIconSizeY(32);
  icons_.Create();
  for (int i = 0; i < kBoxCount; ++i) {
    // Lines are stacked without gaps, at 0, 270, 540 and 810 twips.
    const float top = kBoxHeight * static_cast<float>(i);
    HWND box = CreateWindowExW(0, L"EDIT", L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY,
                               ToPixelsX(kBoxLeft), ToPixelsY(top), ToPixelsX(kBoxWidth),
                               ToPixelsY(kBoxHeight), hwnd(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)),
                               GetModuleHandleW(nullptr), nullptr);
    boxes_[i] = box;
    if (!box) continue;
    SetControlName(box, kBoxNames[i]);
    hooks_[i] = subclass_core::Install(box, &ucFileInfo::BoxHook, this);
  }
  ApplyFont();
}

// An edit control does not own the font it is given, so a changed font must be sent to the lines
// again.
void ucFileInfo::ApplyFont() {
  HFONT font = FontHandle();
  for (HWND box : boxes_)
    if (box) SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void ucFileInfo::AmbientChanged(const std::wstring& name) {
  if (name == L"Font") ApplyFont();
}

LRESULT ucFileInfo::BoxHook(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<ucFileInfo*>(owner);
  if (msg == WM_NCDESTROY) {
    // The window is going away, so its hook is forgotten here; otherwise the destructor would
    // remove it a second time.
    for (auto*& hook : self->hooks_)
      if (hook && subclass_core::Window(hook) == hwnd) hook = nullptr;
    return subclass_core::CallNext(hwnd, msg, wParam, lParam);
  }
  // The edit control handles the message first, so the selection made below is not undone by its
  // own focus or key handling.
  LRESULT result = subclass_core::CallNext(hwnd, msg, wParam, lParam);
  if (msg == WM_SETFOCUS) basHelper::SelectAllText(hwnd);
  if (msg == WM_KEYDOWN)
    basHelper::SelectAllOnCtrlA(hwnd, static_cast<int32_t>(wParam), GetShiftState());
  return result;
}

void ucFileInfo::OnResize() {
  // Every line without a tag reaches 20 twips short of the panel's right edge.
  for (int i = 0; i < kBoxCount; ++i) {
    // Also skips lines not yet created, as a resize can come before Build.
    if (!boxes_[i] || !tags_[i].empty()) continue;
    RECT rc;
    GetWindowRect(boxes_[i], &rc);
    // Two points turn the whole screen rectangle into panel coordinates.
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&rc), 2);
    // With a panel 5000 wide and a line at 960, the width is 4020; a panel too narrow gives 0, not
    // a negative width.
    const float width = ScaleWidth() - FromPixelsX(rc.left) - 20;
    SetWindowPos(boxes_[i], nullptr, 0, 0, width > 0 ? ToPixelsX(width) : 0,
                 rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  UserControl::OnResize();
}

void ucFileInfo::SetPath(const std::wstring& path) {
  // Clears the previous file's icon, which would otherwise stay when the new text names no file.
  Cls();
  SetWindowTextW(boxes_[kFile], (L"文件：" + path).c_str());
  const std::wstring file = basHelper2::CommandLineToFilePath(path, true);
  cFileFuncs files;
  if (!file.empty() && files.DoesFileExist(file)) {
    icons_.DrawImage(file, hDC(), kIconLeft, kIconTop);
    Refresh();
    FileVersionInfoRecord info;
    // A file without version information keeps its icon but falls through to the "unknown" texts
    // below, just like a missing file.
    if (basFileVerInfo::GetFileInfo(file, info)) {
      SetWindowTextW(boxes_[kCompany], (L"公司：" + info.CompanyName).c_str());
      SetWindowTextW(boxes_[kDescription], (L"描述：" + info.FileDescription).c_str());
      SetWindowTextW(boxes_[kVersion], (L"版本：" + info.FileVersion).c_str());
      return;
    }
  } else {
    Refresh();
  }
  SetWindowTextW(boxes_[kCompany], L"公司：(未知)");
  SetWindowTextW(boxes_[kDescription], L"描述：(未知)");
  SetWindowTextW(boxes_[kVersion], L"版本：(未知)");
}

}  // namespace controls
