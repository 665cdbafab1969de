#include <unistd.h>

#include "inspection/process.h"

int32_t cProcess::CurrentProcessID() const { return static_cast<int32_t>(getpid()); }

// POSIX gives unused heap back by itself; there is no working set to trim.
void cProcess::RecycleMemory(int32_t) {}
