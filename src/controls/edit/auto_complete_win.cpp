// Shell auto-completion for text boxes.
#include <windows.h>
#include <shlwapi.h>

#include "controls/edit/auto_complete.h"

namespace basAutoComplete {

void EnableAutoComplete(HWND text_box, int32_t mode) {
  (void)SHAutoComplete(text_box, AutoCompleteFlags(mode));
}

}  // namespace basAutoComplete
