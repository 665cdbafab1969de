// Which after-scan actions the computer can carry out: hibernate and suspend
// need the power library and the power manager's consent. Portable: the
// caller makes the power object (cSystemShutdown, foundation/shutdown.h).
#pragma once
#include <cstdint>
#include <string>

namespace finish_actions {

inline const wchar_t kNoPowerManagement[] =
    L"您当前的系统没有电源管理功能，不能休眠或者暂停系统。";
inline const wchar_t kNoHibernate[] = L"您当前的系统电源管理功能不支持休眠系统。";
inline const wchar_t kNoSuspend[] = L"您当前的系统电源管理功能不支持暂停/挂起系统。";

// The message that refuses the finish action, or empty text when it is
// accepted. Only codes 5 (hibernate) and 6 (suspend) are asked about: for
// them make() gives an object with PowerProfReady, IsHibernateAllowed and
// IsSuspendAllowed, which lives for the check only.
template <typename MakePower>
std::wstring RefusalOf(int32_t code, MakePower make) {
  if (code != 5 && code != 6) return {};
  auto power = make();
  if (!power->PowerProfReady()) return kNoPowerManagement;
  if (code == 5 && !power->IsHibernateAllowed()) return kNoHibernate;
  if (code == 6 && !power->IsSuspendAllowed()) return kNoSuspend;
  return {};
}

}  // namespace finish_actions
