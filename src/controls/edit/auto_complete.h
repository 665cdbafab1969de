// basAutoComplete: the shell's auto-completion for a text box.
#pragma once
#include <windows.h>

#include <cstdint>

namespace basAutoComplete {
// Mode 1 asks the shell with the flag word 0x2FADE95, every other mode with 0
// (the shell's default). The shell's answer is dropped.
void EnableAutoComplete(HWND text_box, int32_t mode);
constexpr uint32_t AutoCompleteFlags(int32_t mode) { return mode == 1 ? 0x2FADE95u : 0u; }
}  // namespace basAutoComplete
