// The program-wide run-state flags the windows share; they live with the
// program entry, so the lower floors (the real-time queue) read them too.
#pragma once

#include "startup/program_entry.h"
