/*
 * Filters one window's messages for a caller's sink. Subclass puts a Relay between the binding and
 * the sink; the relay gets the messages from the binding and forwards those that the before or
 * after stage takes. The object and its relay share one Stages block, so changes to lists and
 * switches take effect on an attached window without a call to the binding, and may be made before
 * or after attaching.
 */
#include "netmon/msg_subclasser.h"

#include <algorithm>

#include "controls/subclass/subclass_thunk.h"

namespace {

bool Listed(const std::vector<UINT>& list, UINT uMsg) {
  return std::find(list.begin(), list.end(), uMsg) != list.end();
}

}  // namespace

// Stands between the binding, which passes it every message, and the caller's
// sink, which sees only the messages its stages take.
class cSuperClass::Relay : public ISubclassingSink {
 public:
  Relay(std::shared_ptr<Stages> stages, const std::shared_ptr<ISubclassingSink>& sink, bool weak)
      : stages_(std::move(stages)), weak_(sink) {
    // Calls go through weak_ in both modes; strong_ is there only to keep the sink alive when no
    // weak hold was asked for.
    if (!weak) strong_ = sink;
  }

  void Before(bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg, WPARAM& wParam,
              LPARAM& lParam) override {
    if (!stages_->all_before && !Listed(stages_->before, uMsg)) return;
    // The locked pointer keeps the sink alive until its call returns, even if its last other owner
    // lets go meanwhile. The arguments are references, so what the sink changes reaches the
    // binding.
    if (auto sink = weak_.lock()) sink->Before(bHandled, lReturn, hWnd, uMsg, wParam, lParam);
  }

  void After(LRESULT& lReturn, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (!stages_->all_after && !Listed(stages_->after, uMsg)) return;
    if (auto sink = weak_.lock()) sink->After(lReturn, hWnd, uMsg, wParam, lParam);
  }

 private:
  std::shared_ptr<Stages> stages_;
  std::shared_ptr<ISubclassingSink> strong_;
  std::weak_ptr<ISubclassingSink> weak_;
};

cSuperClass::cSuperClass() : stages_(std::make_shared<Stages>()) {}

cSuperClass::~cSuperClass() { Unsubclass(); }

bool cSuperClass::Subclass(HWND hWnd, const std::shared_ptr<ISubclassingSink>& Sink,
                           bool WeakReference, bool DontFree) {
  if (binding_.hwnd()) return false;
  auto relay = std::make_shared<Relay>(stages_, Sink, WeakReference);
  // WeakReference went to the relay and is not passed on here: this function holds the relay only
  // in a local pointer, so the binding has to own it.
  if (!binding_.Subclass(hWnd, relay, false, DontFree)) return false;
  // The binding is asked for everything once, which leaves the choice to the relay's own test of
  // the lists and switches.
  binding_.AddBeforeMsgs({controls::ALL_MESSAGES});
  binding_.AddAfterMsgs({controls::ALL_MESSAGES});
  return true;
}

bool cSuperClass::Unsubclass() { return binding_.Unsubclass(); }

bool cSuperClass::pvAddMsg(std::vector<UINT>& list, std::initializer_list<UINT> uMsgs) {
  bool all_new = true;
  for (UINT m : uMsgs) {
    // Duplicates are skipped, not fatal: adding {5, 7, 7} to a list holding 5 appends one 7 and
    // returns false.
    if (Listed(list, m)) {
      all_new = false;
      continue;
    }
    list.push_back(m);
  }
  return all_new;
}

bool cSuperClass::pvRemoveMsg(std::vector<UINT>& list, UINT uMsg) {
  auto at = std::find(list.begin(), list.end(), uMsg);
  if (at == list.end()) return false;
  // Erasing one element is enough, since pvAddMsg never stores a number twice.
  list.erase(at);
  return true;
}

bool cSuperClass::AddBeforeMsgs(std::initializer_list<UINT> uMsgs) {
  return pvAddMsg(stages_->before, uMsgs);
}
bool cSuperClass::AddAfterMsgs(std::initializer_list<UINT> uMsgs) {
  return pvAddMsg(stages_->after, uMsgs);
}
bool cSuperClass::RemoveBeforeMsg(UINT uMsg) { return pvRemoveMsg(stages_->before, uMsg); }
bool cSuperClass::RemoveAfterMsg(UINT uMsg) { return pvRemoveMsg(stages_->after, uMsg); }
bool cSuperClass::HasBeforeMsgs(UINT uMsg) const { return Listed(stages_->before, uMsg); }
bool cSuperClass::HasAfterMsgs(UINT uMsg) const { return Listed(stages_->after, uMsg); }
bool cSuperClass::AllBeforeMsgs() const { return stages_->all_before; }
void cSuperClass::SetAllBeforeMsgs(bool value) { stages_->all_before = value; }
bool cSuperClass::AllAfterMsgs() const { return stages_->all_after; }
void cSuperClass::SetAllAfterMsgs(bool value) { stages_->all_after = value; }

std::optional<LRESULT> cSuperClass::CallOrigWndProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return binding_.CallOrigWndProc(uMsg, wParam, lParam);
}

HWND cSuperClass::hwnd() const { return binding_.hwnd(); }

uintptr_t cSuperClass::ThunkAddress() const { return binding_.ThunkAddress(); }
