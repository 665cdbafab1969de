// basUpdate::RunUpdate: starts the update window, or reveals a run that was
// started silently. The window belongs to the window layer, which hands its
// maker over at start-up (SetUpdateWindows). Win32.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

namespace basUpdate {

// The update window as a run uses it.
class IUpdateWindow {
 public:
  virtual ~IUpdateWindow() = default;
  // Loads the window owned by owner; false when it could not be made.
  virtual bool Load(HWND owner) = 0;
  virtual bool Loaded() const = 0;
  virtual void Unload() = 0;
  virtual void Show() = 0;
  virtual void CheckUpdates() = 0;
  // A check runs in this window (it may still be on the stack).
  virtual bool CheckRunning() = 0;
};

// Any window with those members (the window layer's frmUpdate) as an IUpdateWindow.
template <class Form>
class UpdateWindowOf final : public IUpdateWindow {
 public:
  Form& form() { return form_; }
  bool Load(HWND owner) override { return form_.Load(owner); }
  bool Loaded() const override { return form_.Loaded(); }
  void Unload() override { form_.Unload(); }
  void Show() override { form_.Show(); }
  void CheckUpdates() override { form_.CheckUpdates(); }
  bool CheckRunning() override { return form_.Check().Running(); }

 private:
  Form form_;
};

// What the window layer sets at start-up: the maker of a fresh window and the
// window that owns it (the main window). Without a maker no run starts.
struct UpdateWindowHooks {
  std::function<std::unique_ptr<IUpdateWindow>()> make;
  std::function<HWND()> owner;
};
void SetUpdateWindows(UpdateWindowHooks hooks);

// True when a run is in progress afterwards. A silent start loads the window
// hidden and checks at once; a normal start shows it and it checks by itself.
bool RunUpdate(bool silent);
// The current run's window (nullptr before the first run).
IUpdateWindow* UpdateWindow();
// The program exits: the current run's window is unloaded (a check on the
// stack returns through it later) and dropped.
void UnloadUpdateWindow();

}  // namespace basUpdate
