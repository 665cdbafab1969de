/*
 * Opens targets through the seam when one is set, otherwise through basDefender::ShellOpen.
 */
#include "controls/headers/header_banner_services.h"
#include "startup/entry_services.h"

namespace header_shell {

void Open(const std::wstring& target) {
  if (auto& seam = Seam())
    seam(target);
  else
    basDefender::ShellOpen(target);
}

}  // namespace header_shell
