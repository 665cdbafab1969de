// cEasySubclass_v1 subclasses one window and calls a sink before and after the
// window's previous procedure for chosen messages. Its hook lives apart from
// the object: the window keeps working while the object goes, and the hook
// frees itself when the window is destroyed (the object then reads hwnd 0).
#pragma once
#include <windows.h>

#include <any>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace subclass_core {
struct Hook;
}

namespace controls {

class ISubclassingSink {
 public:
  virtual ~ISubclassingSink() = default;
  // lReturn is the result so far, which the sink may change.
  virtual void After(LRESULT& lReturn, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
  // bHandled non-zero skips the previous procedure and the After call;
  // lReturn is then the message's result.
  virtual void Before(bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg, WPARAM& wParam,
                      LPARAM& lParam) = 0;
};

class cEasySubclass_v1 {
 public:
  cEasySubclass_v1() = default;
  ~cEasySubclass_v1();
  cEasySubclass_v1(const cEasySubclass_v1&) = delete;
  cEasySubclass_v1& operator=(const cEasySubclass_v1&) = delete;

  // False when a window is already subclassed or the window cannot be. With
  // WeakReference the object holds the sink weakly (a sink that has gone is
  // not called). DontFree is kept for callers; the hook is freed only when it
  // has left the window's chain either way.
  bool Subclass(HWND hwnd, const std::shared_ptr<ISubclassingSink>& Sink,
                bool WeakReference = false, bool DontFree = false);
  bool Unsubclass();
  // Appends each number not yet listed; true only when every one was new.
  // ALL_MESSAGES (-1) stands for every message.
  bool AddBeforeMsgs(std::initializer_list<UINT> uMsgs);
  bool AddAfterMsgs(std::initializer_list<UINT> uMsgs);
  // The previous procedure's answer; empty when no window is subclassed.
  std::optional<LRESULT> CallOrigWndProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND hwnd() const;
  // The address of the hook in the window's chain; 0 when none.
  uintptr_t ThunkAddress() const;
  const std::any& Tag() const { return tag_; }
  void SetTag(std::any value) { tag_ = std::move(value); }

 private:
  // Lives as long as the hook: the object may go first.
  struct Block {
    HWND hwnd = nullptr;
    subclass_core::Hook* hook = nullptr;
    std::shared_ptr<ISubclassingSink> strong;
    std::weak_ptr<ISubclassingSink> weak;
    std::vector<UINT> before, after;
    cEasySubclass_v1* object = nullptr;
    int depth = 0;        // calls in progress
    bool orphan = false;  // the object or the window has let go; freed after the last call
  };
  static LRESULT ThunkProc(void* block, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static bool Add(std::vector<UINT>& list, std::initializer_list<UINT> uMsgs);

  Block* block_ = nullptr;
  bool dont_free_ = false;
  std::any tag_;
};

}  // namespace controls
