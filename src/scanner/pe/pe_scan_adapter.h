// The scanner object as the PE steps see it: cPEScanAdapter answers the
// steps' questions (options, progress, typing, nested scans) from a
// cThreatScanner, and InstallExecutableSteps fills the scanner's executable
// hooks with the PE resource walk, the self-extractor carve, the bound
// executable cutter and the behaviour heuristic.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scanner/heuristic/behavior_heuristic.h"
#include "scanner/pe/pe_scan_host.h"

class cThreatScanner;
class cPEResources;

class cPEScanAdapter : public IPEScanHost {
 public:
  explicit cPEScanAdapter(cThreatScanner& scanner) : scanner_(scanner) {}

  // The heuristic of this scanner (its analyser keeps the packer list loaded).
  cBehaviorHeuristic& Heuristic() { return heuristic_; }
  // The resource walk of the last executable (held until the next one; a walk
  // nested in another keeps its own reference while it runs).
  std::shared_ptr<cPEResources> m_ucmPEResources;

  bool Cancel() const override;
  bool IncludePEResources() const override;
  bool IncludeSelfExtractExe() const override;
  bool IncludePEStreams() const override;
  bool IncludeHiddenObject() const override;
  bool IncludeCorruptedFile() const override;
  bool IncludePackedFile() const override;
  bool IdentifyUnknownPackedPE() const override;
  int32_t ProvocativeHeuristic() const override;
  bool DebugMode() const override;
  std::wstring TempUnpackPath() const override;
  std::wstring UnpackFolder() override;
  bool ChargeBudget(const std::wstring& path, int32_t file_type, int64_t entries,
                    int64_t written) override;
  void RaiseSkipMessage(const std::wstring& path, int32_t file_type,
                        const std::wstring& message) override;

  void DoEvents() override;
  void Trace(const std::wstring& step) override;
  void RaiseProgress(const std::wstring& path, int32_t file_type, int32_t current, int32_t total,
                     const std::wstring& message, bool error, bool use_scanner_cancel) override;
  std::wstring DigestText(const std::wstring& text) override;
  int32_t FileTypeBySignature(const std::vector<uint8_t>& bytes) override;
  std::wstring FileTypeShortName(int32_t file_type) override;
  std::vector<FileTypeSignatureRecord> FileTypeTable() override;

  bool ScanThreatEx(std::wstring& strFile, std::wstring& strFullPathInfo, ThreatScanFields& fields,
                    bool blnResponse) override;
  bool ScanThreatBytes(std::wstring& strFile, const std::vector<uint8_t>& bytes,
                       std::wstring& strFullPathInfo, ThreatScanFields& fields,
                       bool blnResponse) override;

 private:
  // The road on the fields (bytes: an entry in memory, else the file).
  bool ScanFields(std::wstring& strFile, const std::vector<uint8_t>* bytes,
                  std::wstring& strFullPathInfo, ThreatScanFields& f, bool blnResponse);

  cThreatScanner& scanner_;
  cBehaviorHeuristic heuristic_;
};

namespace basPEScanAdapter {
// Creates the scanner's adapter (owned by the hooks) and fills
// scanner.Executable(): ScanResources, ExtractSelfPackage, ExtractStreams and
// ScanBehaviors. Loads the packer list once for the scanner.
void InstallExecutableSteps(cThreatScanner& scanner);
}  // namespace basPEScanAdapter
