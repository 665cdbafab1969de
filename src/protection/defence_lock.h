// The lock that keeps behaviour defence's held files from running: the
// program's file lock (ProgramFileLock), which keeps each file open with no
// sharing. The protection page binds it as the defence's lock. Win32 only.
#pragma once
#include "protection/defence_rules.h"

namespace basProvocativeDefence {
IDefenceFileLock& ProgramDefenceLock();
}
