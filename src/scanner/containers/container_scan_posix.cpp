// Installer packages are read through platform interfaces that
// only the Windows builds have; here their rows stay empty.
#include "scanner/containers/container_scan.h"

void cContainerScans::InstallPlatformRows() {}

bool cContainerScans::ScanMSI(ScanStep&) { return false; }
