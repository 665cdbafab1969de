/*
 * Holds the one process object shared by the whole program.
 */
#include "detection/process_memory.h"

cProcess& ProgramProcess() {
  static cProcess p;
  return p;
}
