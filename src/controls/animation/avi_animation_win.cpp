/*
 * Owns one animation control window and keeps the current clip open in it. Each source setter
 * closes the clip, changes the source and opens again; Open does nothing until SetOwner has made a
 * window, so sources may be set first. Changing a style switch rebuilds the window, which reopens
 * the clip. Open and Close share opened_ and module_, and the play and stop calls need a clip that
 * opened.
 */
#include "controls/animation/avi_animation.h"

#include <commctrl.h>

#include "controls/base/control_error.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace controls {

namespace {

void LogTag(const std::wstring& tag) {
  errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()));
  basCoreEngine::WriteErrorLog(tag);
}

}  // namespace

cAnimControl::~cAnimControl() { DestroyAnimation(); }

void cAnimControl::StartPlay(int32_t from, int32_t to, int32_t repeat) {
  // A repeat of -1 becomes an all-ones WPARAM; the range 0, -1 packs to 0xFFFF0000, whose high
  // word 0xFFFF means the last frame.
  if (opened_ && hwnd_)
    SendMessageW(hwnd_, ACM_PLAY, static_cast<WPARAM>(repeat), AviPlayRange(from, to));
}

void cAnimControl::StopPlay() {
  if (opened_ && hwnd_) SendMessageW(hwnd_, ACM_STOP, 0, 0);
}

void cAnimControl::SetFileName(const std::wstring& name) {
  Close();
  source_.SetFileName(name);
  Open();
}

void cAnimControl::SetResourceId(int32_t id) {
  Close();
  source_.SetResourceId(id);
  Open();
}

void cAnimControl::SetResourceFileName(const std::wstring& module) {
  Close();
  source_.SetResourceFileName(module);
  Open();
}

void cAnimControl::SetOwner(HWND owner) {
  // A null owner is ignored: the previous owner and window stay as they are.
  if (!owner) return;
  owner_ = owner;
  if (!CreateAnimation())
    throw ControlError(kCreateError, L"Could not create Animation Control.",
                       os::ProgramFileTitle() + L".cAnimControl");
  Open();
}

void cAnimControl::SetSwitch(bool& field, bool on) {
  if (field == on) return;
  field = on;
  // CreateAnimation turns the switches into creation styles, so a change needs a new window;
  // playback begun by StartPlay is not resumed in it.
  if (hwnd_) CreateAnimation();
}

void cAnimControl::SetTransparent(bool on) { SetSwitch(transparent_, on); }
void cAnimControl::SetCentre(bool on) { SetSwitch(centre_, on); }
void cAnimControl::SetAutoPlay(bool on) { SetSwitch(auto_play_, on); }

void cAnimControl::Open() {
  if (!hwnd_ || opened_) return;
  if (source_.UsesResource()) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!source_.resource_file_name.empty()) {
      // Only its resources are wanted: mapped as data, its entry never runs.
      module_ = LoadLibraryExW(source_.resource_file_name.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE);
      if (!module_) {
        LogTag(AviModuleFailedTag(source_.resource_file_name));
        return;
      }
      module = module_;
    }
    if (!SendMessageW(hwnd_, ACM_OPENW, reinterpret_cast<WPARAM>(module),
                      static_cast<LPARAM>(source_.resource_id))) {
      LogTag(AviResourceFailedTag(source_.resource_id));
      return;
    }
  } else if (source_.UsesFile()) {
    const std::string ansi = text::ToAnsi(source_.file_name);
    if (!SendMessageA(hwnd_, ACM_OPENA, 0, reinterpret_cast<LPARAM>(ansi.c_str()))) {
      LogTag(AviFileFailedTag(source_.file_name));
      return;
    }
  } else {
    return;
  }
  ShowWindow(hwnd_, SW_SHOW);
  // Must come before Fit, which resizes the window to the owner's client area.
  GetWindowRect(hwnd_, &opened_rect_);
  Fit();
  opened_ = true;
}

void cAnimControl::Close() {
  if (hwnd_) {
    SendMessageW(hwnd_, ACM_STOP, 0, 0);
    // Opening null closes the clip; this precedes FreeLibrary because the clip may come from
    // module_.
    SendMessageW(hwnd_, ACM_OPENW, 0, 0);
    ShowWindow(hwnd_, SW_HIDE);
  }
  if (module_) {
    FreeLibrary(module_);
    module_ = nullptr;
  }
  opened_ = false;
}

bool cAnimControl::CreateAnimation() {
  DestroyAnimation();
  if (!classes_ready_) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_ANIMATE_CLASS};
    if (!InitCommonControlsEx(&icc)) return false;
    classes_ready_ = true;
  }
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (auto_play_) style |= ACS_AUTOPLAY;
  if (transparent_) style |= ACS_TRANSPARENT;
  if (centre_) style |= ACS_CENTER;
  // Created 0 by 0; Fit sizes it once a clip has opened.
  hwnd_ = CreateWindowExW(0, ANIMATE_CLASSW, L"", style, 0, 0, 0, 0, owner_, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) return false;
  SetParent(hwnd_, owner_);
  Open();
  return true;
}

void cAnimControl::DestroyAnimation() {
  if (!hwnd_) {
    Close();
    return;
  }
  Close();
  // Destroying the owner takes this child window with it, so the handle may already be dead.
  if (IsWindow(hwnd_)) {
    ShowWindow(hwnd_, SW_HIDE);
    SetParent(hwnd_, nullptr);
    DestroyWindow(hwnd_);
  }
  hwnd_ = nullptr;
}

void cAnimControl::Fit() {
  RECT rc;
  if (!owner_ || !GetClientRect(owner_, &rc)) return;
  // Client rectangles start at 0, 0, so right and bottom are the width and height.
  MoveWindow(hwnd_, 0, 0, rc.right, rc.bottom, TRUE);
}

}  // namespace controls
