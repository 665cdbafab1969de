#include "controls/subclass/easy_subclass.h"

#include <algorithm>

#include "controls/subclass/subclass_core.h"
#include "controls/subclass/subclass_thunk.h"

namespace controls {

namespace {

bool Listed(const std::vector<UINT>& list, UINT uMsg) {
  if (list.empty()) return false;
  if (std::find(list.begin(), list.end(), ALL_MESSAGES) != list.end()) return true;
  return std::find(list.begin(), list.end(), uMsg) != list.end();
}

}  // namespace

cEasySubclass_v1::~cEasySubclass_v1() { Unsubclass(); }

bool cEasySubclass_v1::Subclass(HWND hwnd, const std::shared_ptr<ISubclassingSink>& Sink,
                                bool WeakReference, bool DontFree) {
  if (block_) return false;
  auto* block = new Block;
  block->hwnd = hwnd;
  block->weak = Sink;
  if (!WeakReference) block->strong = Sink;
  block->object = this;
  block->hook = subclass_core::Install(hwnd, ThunkProc, block);
  if (!block->hook) {
    delete block;
    return false;
  }
  block_ = block;
  dont_free_ = DontFree;
  return true;
}

bool cEasySubclass_v1::Unsubclass() {
  if (!block_) return false;
  // The hook becomes a pass-through and leaves the chain as soon as that keeps
  // later subclassers in it; the block goes once no call of it is in progress.
  subclass_core::Remove(block_->hook);
  block_->strong.reset();
  block_->object = nullptr;
  if (block_->depth == 0) delete block_;  // else the call in progress frees it
  else block_->orphan = true;
  block_ = nullptr;
  return true;
}

bool cEasySubclass_v1::Add(std::vector<UINT>& list, std::initializer_list<UINT> uMsgs) {
  bool all_new = true;
  for (UINT m : uMsgs) {
    if (std::find(list.begin(), list.end(), m) != list.end()) {
      all_new = false;
      continue;
    }
    list.push_back(m);
  }
  return all_new;
}

bool cEasySubclass_v1::AddBeforeMsgs(std::initializer_list<UINT> uMsgs) {
  return block_ && Add(block_->before, uMsgs);
}

bool cEasySubclass_v1::AddAfterMsgs(std::initializer_list<UINT> uMsgs) {
  return block_ && Add(block_->after, uMsgs);
}

std::optional<LRESULT> cEasySubclass_v1::CallOrigWndProc(UINT uMsg, WPARAM wParam,
                                                         LPARAM lParam) {
  if (!block_) return std::nullopt;
  return subclass_core::CallBelow(block_->hook, uMsg, wParam, lParam);
}

HWND cEasySubclass_v1::hwnd() const { return block_ ? block_->hwnd : nullptr; }

uintptr_t cEasySubclass_v1::ThunkAddress() const {
  return block_ ? reinterpret_cast<uintptr_t>(block_->hook) : 0;
}

LRESULT cEasySubclass_v1::ThunkProc(void* block_ptr, HWND hWnd, UINT uMsg, WPARAM wParam,
                                    LPARAM lParam) {
  Block* block = static_cast<Block*>(block_ptr);
  ++block->depth;
  // Held for the call: the sink may unsubclass (dropping the block's
  // reference) while it runs.
  std::shared_ptr<ISubclassingSink> sink = block->weak.lock();
  bool bHandled = false;
  LRESULT lReturn = 0;
  const UINT original_msg = uMsg;
  if (sink && Listed(block->before, uMsg))
    sink->Before(bHandled, lReturn, hWnd, uMsg, wParam, lParam);
  if (!bHandled) {
    lReturn = subclass_core::CallNext(hWnd, uMsg, wParam, lParam);
    if (sink && !block->orphan && Listed(block->after, uMsg))
      sink->After(lReturn, hWnd, uMsg, wParam, lParam);
  }
  --block->depth;
  if (original_msg == WM_NCDESTROY && !block->orphan) {
    // The window is going and its hook with it: the object is left with none.
    if (block->object) block->object->block_ = nullptr;
    block->orphan = true;
  }
  if (block->orphan && block->depth == 0) delete block;
  return lReturn;
}

}  // namespace controls
