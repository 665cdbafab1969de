/*
 * Routes the messages of any number of hooked windows to one owner, each message before and after
 * the window's previous procedure as its tables ask. Subclass_Start claims a record and hands the
 * core a Link holding the thunk and the record's index; the core passes that Link to Dispatch with
 * every message. AddMsg fills the record that Dispatch consults, and Stop empties it in place, so
 * indexes stay valid for the thunk's lifetime.
 */
#include "controls/subclass/subclass_thunk.h"

#include <algorithm>

#include "controls/subclass/subclass_core.h"

namespace controls {

int SubclassThunk::Find(HWND hWnd) const {
  for (int i = static_cast<int>(records_.size()); i-- > 0;)
    if (records_[i].hwnd == hWnd) return i;
  return -1;
}

int SubclassThunk::Subclass_Start(HWND hWnd) {
  if (!hWnd) return -1;
  int index = Find(nullptr);  // a freed record is reused
  if (index < 0) {
    records_.emplace_back();
    index = static_cast<int>(records_.size()) - 1;
    // The Link lives on the heap because the core keeps its address while links_ grows.
    links_.push_back(std::make_unique<Link>(Link{this, index}));
  }
  // The record is filled in only once this succeeds; after a failure it still has window 0 and the
  // next start reuses it.
  subclass_core::Hook* hook = subclass_core::Install(hWnd, Dispatch, links_[index].get());
  if (!hook) return -1;
  SubclassRecord& r = records_[index];
  r = SubclassRecord{};
  r.hwnd = hWnd;
  r.hook = hook;
  return index;
}

void SubclassThunk::AddTo(int& count, std::vector<UINT>& table, UINT uMsg) {
  if (uMsg == ALL_MESSAGES) {
    count = -1;
    return;
  }
  if (std::find(table.begin(), table.end(), uMsg) != table.end()) return;
  table.push_back(uMsg);
  // A count of -1 sticks: after ALL_MESSAGES, adding WM_SIZE lengthens the table but still lets
  // every message through.
  if (count >= 0) count = static_cast<int>(table.size());
}

void SubclassThunk::Subclass_AddMsg(HWND hWnd, UINT uMsg, SubclassWhenCode When) {
  int index = Find(hWnd);
  if (index < 0 || !hWnd) return;
  SubclassRecord& r = records_[index];
  if (When & MSG_BEFORE) AddTo(r.before_count, r.before_table, uMsg);
  if (When & MSG_AFTER) AddTo(r.after_count, r.after_table, uMsg);
}

void SubclassThunk::Subclass_Stop(HWND hWnd) {
  int index = Find(hWnd);
  if (index < 0 || !hWnd) return;
  subclass_core::Remove(records_[index].hook);
  records_[index] = SubclassRecord{};
}

void SubclassThunk::Subclass_StopAll() {
  for (int i = static_cast<int>(records_.size()); i-- > 0;)
    if (records_[i].hwnd) Subclass_Stop(records_[i].hwnd);
}

bool SubclassThunk::Wants(int count, const std::vector<UINT>& table, UINT uMsg) {
  if (count == 0) return false;
  if (count < 0) return true;
  return std::find(table.begin(), table.end(), uMsg) != table.end();
}

LRESULT SubclassThunk::Dispatch(void* link_ptr, HWND hWnd, UINT uMsg, WPARAM wParam,
                                LPARAM lParam) {
  const Link& link = *static_cast<Link*>(link_ptr);
  SubclassThunk& self = *link.thunk;
  const int index = link.index;
  // The core keeps a removed hook allocated while a call of it runs, so no new hook can take this
  // address and fool live().
  const subclass_core::Hook* hook = self.records_[index].hook;
  // The record may be stopped (or reused) by the callback: ask again each time.
  auto live = [&] { return self.records_[index].hook == hook; };

  bool bHandled = false;
  LRESULT lReturn = 0;
  // The callback may rewrite uMsg, and the WM_NCDESTROY cleanup below must go by the message that
  // really came.
  const UINT original_msg = uMsg;
  if (Wants(self.records_[index].before_count, self.records_[index].before_table, uMsg)) {
    self.owner_->zSubclass_Proc(true, bHandled, lReturn, hWnd, uMsg, wParam, lParam);
    if (bHandled) return lReturn;
  }
  lReturn = subclass_core::CallNext(hWnd, uMsg, wParam, lParam);
  if (live() && Wants(self.records_[index].after_count, self.records_[index].after_table, uMsg))
    self.owner_->zSubclass_Proc(false, bHandled, lReturn, hWnd, uMsg, wParam, lParam);
  // The window is gone; the core has let go of the hook.
  if (original_msg == WM_NCDESTROY && live()) self.records_[index] = SubclassRecord{};
  return lReturn;
}

}  // namespace controls
