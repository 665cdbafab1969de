// Copies a scan settings record into a scanner object.
#pragma once
#include "detection/database_load_deps.h"

class cThreatScanner;

namespace basCoreEngine {
// Sets the scanner's options from the record (sizes in units of 2 MiB), with
// the "/NoDavazezDetect" and "/NoPEStreams" switches on top. A size that does
// not fit 32 bits raises an overflow error to the caller.
void ApplyScanSettings(cThreatScanner& scanner, const ScanSettingsRecord& settings);
}  // namespace basCoreEngine
