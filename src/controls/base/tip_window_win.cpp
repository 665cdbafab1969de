/*
 * Keeps a list of tools and mirrors it into a tooltip window. Create either makes that window or
 * queues the object until DeferMaking(false) calls Make, which replays the stored tools. Later
 * changes go to the list first and then through Send, which does nothing without a window. The
 * queue holds plain pointers, so Destroy has to take a waiting object off it.
 */
#include "controls/base/tip_window.h"

#include <commctrl.h>

#include <algorithm>

namespace controls {

namespace {

bool g_defer = false;
std::vector<TipWindow*>& Waiting() {
  static std::vector<TipWindow*> waiting;
  return waiting;
}

}  // namespace

TipWindow::~TipWindow() { Destroy(); }

void TipWindow::Create(HWND owner) {
  // This also clears the tools, so they have to be set after Create, not before.
  Destroy();
  owner_ = owner;
  if (g_defer) {
    waiting_ = true;
    Waiting().push_back(this);
    return;
  }
  Make();
}

void TipWindow::Make() {
  waiting_ = false;
  // The owner may have been destroyed while this object waited; the tools then stay in the list
  // without a window.
  if (!owner_ || !IsWindow(owner_)) return;
  tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  for (const Tool& tool : tools_) Send(TTM_ADDTOOLW, tool);
}

void TipWindow::Destroy() {
  if (waiting_) {
    auto& waiting = Waiting();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    waiting_ = false;
  }
  // Windows destroys an owned window together with its owner, so the handle may already be dead
  // here.
  if (tips_ && IsWindow(tips_)) DestroyWindow(tips_);
  tips_ = nullptr;
  tools_.clear();
  owner_ = nullptr;
}

void TipWindow::Send(UINT message, const Tool& tool) const {
  if (!tips_) return;
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = owner_;
  info.uId = tool.id;
  info.rect = tool.area;
  info.lpszText = const_cast<wchar_t*>(tool.text.c_str());
  info.uFlags = tool.is_window ? TTF_IDISHWND : 0;
  // With this flag the tooltip subclasses the tool's window to see its mouse messages, which is
  // settled when the tool is added.
  if (message == TTM_ADDTOOLW) info.uFlags |= TTF_SUBCLASS;
  SendMessageW(tips_, message, 0, reinterpret_cast<LPARAM>(&info));
}

TipWindow::Tool* TipWindow::Find(UINT_PTR id) {
  for (Tool& tool : tools_)
    if (tool.id == id) return &tool;
  return nullptr;
}

const TipWindow::Tool* TipWindow::Find(UINT_PTR id) const {
  return const_cast<TipWindow*>(this)->Find(id);
}

bool TipWindow::SetTool(UINT_PTR id, const std::wstring& text, bool is_window) {
  if (Tool* tool = Find(id)) {
    // For a known id only the text changes; is_window is ignored and the area is kept.
    tool->text = text;
    Send(TTM_UPDATETIPTEXTW, *tool);
    return false;
  }
  tools_.push_back({id, is_window, text, {}});
  Send(TTM_ADDTOOLW, tools_.back());
  return true;
}

void TipWindow::SetArea(UINT_PTR id, const RECT& area) {
  Tool* tool = Find(id);
  if (!tool) return;
  tool->area = area;
  Send(TTM_NEWTOOLRECTW, *tool);
}

std::wstring TipWindow::Text(UINT_PTR id) const {
  const Tool* tool = Find(id);
  return tool ? tool->text : std::wstring();
}

void TipWindow::DeferMaking(bool on) {
  g_defer = on;
  if (on) return;
  std::vector<TipWindow*> waiting;
  // The swap empties the shared list before the first Make, so nothing that Make sets off can
  // change the vector being walked.
  waiting.swap(Waiting());
  for (TipWindow* tips : waiting) tips->Make();
}

}  // namespace controls
