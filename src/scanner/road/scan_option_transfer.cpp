/*
 * Applies a settings record to a scanner in one pass, turning integer fields into booleans and
 * size units into bytes; the command-line switches can only turn steps off.
 */
#include "scanner/road/scan_option_transfer.h"

#include <cstdint>

#include "foundation/error_log.h"
#include "scanner/road/threat_scanner.h"

namespace basCoreEngine {
namespace {

constexpr int64_t kSizeUnit = 2097152;

// The product is formed in 64 bits so the range check sees its true value: 1023 units give
// 2145386496 and pass, 1024 give 2147483648, one above INT32_MAX, and raise.
int32_t UnitsToBytes(int32_t units) {
  int64_t bytes = static_cast<int64_t>(units) * kSizeUnit;
  if (bytes > INT32_MAX || bytes < INT32_MIN) errors::Raise(errors::kOverflow, L"Overflow");
  return static_cast<int32_t>(bytes);
}

}  // namespace

void ApplyScanSettings(cThreatScanner& s, const ScanSettingsRecord& r) {
  const ScanSwitchFlags& sw = CommandLineScanSwitches();
  s.SetCancel(false);
  s.SetProvocativeHeuristic(r.ProvocativeHeuristic);
  s.SetMaxPackageDepth(r.MaxPackageDepth);
  s.SetMD5LargestFileSize(UnitsToBytes(r.MD5LargestFileSize));
  // A limit below 1 does not mean unlimited: the container row then refuses ZIP, GZip and TAR
  // files.
  s.SetPackageLargestFileSize(UnitsToBytes(r.PackageLargestFileSize));
  // The presets already turn the field off under "/NoPEStreams"; the switch
  // is applied here as well so that a record from elsewhere obeys it too.
  s.SetIncludePEStreams(r.ScanPEStreams != 0 && !sw.NoPEStreams);
  s.SetIncludePEResources(r.ScanPEResources != 0);
  s.SetIncludeNTFSStreams(r.ScanNTFSStreams != 0);
  s.SetIncludeHiddenObject(r.ScanHiddenObject != 0);
  s.SetUseDavazezDetect(r.UseDavazezDetect != 0 && !sw.NoDavazezDetect);
  s.SetIncludeSelfExtractExe(r.SelfExtractExe != 0);
  s.SetPackagePassword(r.PackagePassword != 0);
  s.SetIncludeMailbox(r.IncludeMailbox != 0);
  s.SetIncludeCHM(r.IncludeCHM != 0);
  s.SetIncludeMSI(r.IncludeMSI != 0);
  s.SetIncludeISO(r.IncludeISO != 0);
  s.SetIncludeShortcut(r.IncludeShortcut != 0);
  // The record says what to ignore, the scanner what to include, so 0 turns this step on.
  s.SetIncludeCorruptedFile(r.IgnoreCorruptedFile == 0);
  s.SetIncludePackedFile(r.IgnorePackedFile == 0);
  s.SetIdentifyUnknownPackedPE(r.IdentifyUnknownPackedPE != 0);
  // Turned on whatever the record holds.
  s.SetIncludeThreatUserDB(true);
  s.SetIncludeHTMLScript(r.IncludeHTMLScript != 0);
}

}  // namespace basCoreEngine
