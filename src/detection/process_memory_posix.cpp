#include "detection/process_memory.h"

// POSIX gives unused heap back by itself; there is no working set to trim.
void cProcess::RecycleMemory(int32_t) {}
