// Which after-scan actions the computer can carry out: hibernate and suspend
// need the power library and the power manager's consent. Portable.
#pragma once
#include <cstdint>
#include <string>

#include "windows/options/system_shutdown.h"

namespace finish_actions {

// The message that refuses the finish action, or empty text when it is
// accepted. Codes 5 and 6 ask a cSystemShutdown made on the platform (and
// released after the check); every other code is accepted unasked.
std::wstring RefusalOf(int32_t code, IShutdownPlatform& platform);

}  // namespace finish_actions
