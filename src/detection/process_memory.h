// Least part of the process object that the database needs: giving memory back
// to the system after large record arrays are released.
#pragma once
#include <cstdint>

class cProcess {
 public:
  // Trims the working set of the process (the own process for id 0) to the
  // minimum. Errors are not reported; a no-op where the platform has no such call.
  void RecycleMemory(int32_t processId);
};

// The program-wide process object.
cProcess& ProgramProcess();
