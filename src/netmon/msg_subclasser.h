// cSuperClass lets one sink see chosen messages of one window, before the
// window's procedure runs (changing the message or answering it alone) and
// after it (changing the result). It is a face of the program's one
// subclassing core, through cEasySubclass_v1, with message lists that can
// shrink and switches that take every message.
//
// When the window is destroyed while attached, the binding goes with it: the
// object then reads hwnd 0, Unsubclass answers false and list changes only
// change the object's own lists. Win32 only, the window's thread only.
#pragma once
#include <windows.h>

#include <any>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "controls/subclass/easy_subclass.h"

using controls::ISubclassingSink;

class cSuperClass {
 public:
  cSuperClass();
  ~cSuperClass();
  cSuperClass(const cSuperClass&) = delete;
  cSuperClass& operator=(const cSuperClass&) = delete;

  // False (nothing done) when already attached or the window cannot be
  // subclassed. With WeakReference the sink is held weakly: a sink that has
  // gone is not called. DontFree is kept for callers; the binding is freed
  // only once it has left the window's chain either way.
  bool Subclass(HWND hWnd, const std::shared_ptr<ISubclassingSink>& Sink,
                bool WeakReference = false, bool DontFree = false);
  // False when not attached.
  bool Unsubclass();

  // Appends each number not yet listed; true only when every one was new.
  bool AddBeforeMsgs(std::initializer_list<UINT> uMsgs);
  bool AddAfterMsgs(std::initializer_list<UINT> uMsgs);
  // False when the number was not listed.
  bool RemoveBeforeMsg(UINT uMsg);
  bool RemoveAfterMsg(UINT uMsg);
  // Whether the number is listed, whatever the all-messages switch says.
  bool HasBeforeMsgs(UINT uMsg) const;
  bool HasAfterMsgs(UINT uMsg) const;
  // When set, the stage takes every message.
  bool AllBeforeMsgs() const;
  void SetAllBeforeMsgs(bool value);
  bool AllAfterMsgs() const;
  void SetAllAfterMsgs(bool value);

  // The procedures below this binding for one message; empty when not attached.
  std::optional<LRESULT> CallOrigWndProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND hwnd() const;
  // The binding's identity in the window's chain; 0 when not attached.
  uintptr_t ThunkAddress() const;
  const std::any& Tag() const { return tag_; }
  void SetTag(std::any value) { tag_ = std::move(value); }

 private:
  // The lists live apart from the object: a message in progress keeps them.
  struct Stages {
    std::vector<UINT> before, after;
    bool all_before = false;
    bool all_after = false;
  };
  class Relay;
  static bool pvAddMsg(std::vector<UINT>& list, std::initializer_list<UINT> uMsgs);
  static bool pvRemoveMsg(std::vector<UINT>& list, UINT uMsg);

  std::shared_ptr<Stages> stages_;
  controls::cEasySubclass_v1 binding_;
  std::any tag_;
};
