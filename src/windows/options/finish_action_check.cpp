/*
 * Picks the refusal text for codes 5 and 6: absent power management is reported first, and only
 * then the one state asked for.
 */
#include "windows/options/finish_action_check.h"

namespace finish_actions {

std::wstring RefusalOf(int32_t code, IShutdownPlatform& platform) {
  if (code != 5 && code != 6) return {};
  cSystemShutdown power(platform);
  if (!power.PowerProfReady()) return L"您当前的系统没有电源管理功能，不能休眠或者暂停系统。";
  if (code == 5 && !power.IsHibernateAllowed()) return L"您当前的系统电源管理功能不支持休眠系统。";
  if (code == 6 && !power.IsSuspendAllowed())
    return L"您当前的系统电源管理功能不支持暂停/挂起系统。";
  return {};
}

}  // namespace finish_actions
