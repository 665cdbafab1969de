// cAnimControl: one system animation control ("SysAnimate32") playing a
// silent AVI clip from a file or from an AVI resource of a module, over the
// whole client area of its owner window.
//
//   controls::cAnimControl anim;
//   anim.SetCentre(true); anim.SetTransparent(true);
//   anim.SetResourceId(101);          // the program's own clip
//   anim.SetOwner(picture_box_hwnd);  // ControlError 45001 when no window can be made
//   anim.StartPlay(0, -1, -1);        // the whole clip, without end
//
// Sources and switches set before the owner are used when it comes. A clip
// that cannot be opened is only logged; StartPlay and StopPlay then do
// nothing. A module named in ResourceFileName is loaded as a data file for
// its resources, never run. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "controls/animation/avi_animation_source.h"

namespace controls {

class cAnimControl {
 public:
  static constexpr int32_t kCreateError = 45001;

  cAnimControl() = default;
  ~cAnimControl();
  cAnimControl(const cAnimControl&) = delete;
  cAnimControl& operator=(const cAnimControl&) = delete;

  // from and to are frame numbers (0, -1: the whole clip); repeat -1 is endless.
  void StartPlay(int32_t from, int32_t to, int32_t repeat);
  void StopPlay();
  const std::wstring& FileName() const { return source_.file_name; }
  void SetFileName(const std::wstring& name);
  int32_t ResourceId() const { return source_.resource_id; }
  void SetResourceId(int32_t id);
  const std::wstring& ResourceFileName() const { return source_.resource_file_name; }
  void SetResourceFileName(const std::wstring& module);
  HWND Owner() const { return owner_; }
  void SetOwner(HWND owner);
  // The transparent switch (the platform's headers take its upper-case name).
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool Centre() const { return centre_; }
  void SetCentre(bool on);
  bool AutoPlay() const { return auto_play_; }
  void SetAutoPlay(bool on);
  // The window's size right after the clip opened (before it was fitted).
  int32_t Width() const { return opened_rect_.right - opened_rect_.left; }
  int32_t Height() const { return opened_rect_.bottom - opened_rect_.top; }
  HWND hwnd() const { return hwnd_; }
  bool Opened() const { return opened_; }

 private:
  void Open();
  void Close();
  bool CreateAnimation();
  void DestroyAnimation();
  void Fit();
  void SetSwitch(bool& field, bool on);

  HWND owner_ = nullptr;
  HWND hwnd_ = nullptr;
  AviClipSource source_;
  HMODULE module_ = nullptr;
  bool opened_ = false;
  bool classes_ready_ = false;
  bool transparent_ = false;
  bool centre_ = false;
  bool auto_play_ = false;
  RECT opened_rect_{};
};

}  // namespace controls
