// A part of the windows' questions and notices in the program's message box,
// which a test may answer in its place. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace message_ask {

using Hook = std::function<int32_t(const std::wstring& text, int32_t flags)>;

class Asker {
 public:
  // The answers come from the hook while one is set.
  void SetHook(Hook hook);
  // The program's message box over the owner's top-level window (the
  // desktop without one): its answer (IDYES ...).
  int32_t Ask(HWND owner, const std::wstring& text, int32_t flags) const;

 private:
  Hook hook_;
};

}  // namespace message_ask
