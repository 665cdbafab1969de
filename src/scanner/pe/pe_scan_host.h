// What the executable steps of the scan road (resources, self-extractors,
// bound executables, the behaviour heuristic) need of the scanner object.
//
// The scanner implements this interface and hands itself to the steps; the
// steps keep no state of the scanner's. Result fields travel as one bundle of
// references into the caller's variables (ThreatScanFields), so nested scans
// write into the same variables as the road that called them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The scanner's result set, by reference (display path apart).
struct ThreatScanFields {
  std::wstring& strThreat;
  int32_t& udeFileType;
  int32_t& lngIndex;
  int32_t& lngStreamIndex;
  int32_t& lngStreamType;
  int32_t& lngRisks;
  int32_t& lngCurrentPackageDepth;
  bool& blnSkipped;
  std::wstring& strSig;
  int32_t& lngFileSize;
};

// One record of the file-type table as the self-extract search reads it.
struct FileTypeSignatureRecord {
  int32_t type = 0;
  std::vector<std::vector<uint8_t>> signatures;
};

// The built-in signatures of the archive types 9 (ZIP), 11 (RAR) and 14
// (cabinet), in table order.
std::vector<FileTypeSignatureRecord> BuiltInArchiveSignatures();

class IPEScanHost {
 public:
  virtual ~IPEScanHost() = default;

  // --- Settings of the scanner ---
  virtual bool Cancel() const = 0;
  virtual bool IncludePEResources() const = 0;
  virtual bool IncludeSelfExtractExe() const = 0;
  virtual bool IncludePEStreams() const = 0;
  virtual bool IncludeHiddenObject() const = 0;
  virtual bool IncludeCorruptedFile() const = 0;
  virtual bool IncludePackedFile() const = 0;
  virtual bool IdentifyUnknownPackedPE() const = 0;
  virtual int32_t ProvocativeHeuristic() const = 0;
  virtual bool DebugMode() const = 0;
  // The scanner's temporary folder, with its trailing backslash.
  virtual std::wstring TempUnpackPath() const = 0;
  // The scanner's own unpack folder below it (random, made on first use,
  // removed with the scanner), with its trailing backslash; empty when it
  // cannot be made.
  virtual std::wstring UnpackFolder() = 0;

  // --- Services ---
  // Yields to the message loop.
  virtual void DoEvents() = 0;
  // A step text of the road ("st:per", ...), written when the detail log is on.
  virtual void Trace(const std::wstring& step) = 0;
  // The scanner's Progress event; with use_scanner_cancel the listener gets
  // the scanner's cancel flag, otherwise a throw-away flag.
  virtual void RaiseProgress(const std::wstring& path, int32_t file_type, int32_t current,
                             int32_t total, const std::wstring& message, bool error,
                             bool use_scanner_cancel) = 0;
  // The MD5 text digest (32 upper-case hexadecimal digits) of a text; empty on failure.
  virtual std::wstring DigestText(const std::wstring& text) = 0;
  // The detection core's file typing and short type names.
  virtual int32_t FileTypeBySignature(const std::vector<uint8_t>& bytes) = 0;
  virtual std::wstring FileTypeShortName(int32_t file_type) = 0;
  // The file-type table's records in table order (the archive search reads
  // types 9, 11 and 14).
  virtual std::vector<FileTypeSignatureRecord> FileTypeTable() = 0;

  // Charges the budget of the top-level file; false (with the skip message)
  // when it is spent.
  virtual bool ChargeBudget(const std::wstring& path, int32_t file_type, int64_t entries,
                            int64_t written) = 0;
  // A part of the file was not scanned: the skip message, and the file is
  // never reported clean.
  virtual void RaiseSkipMessage(const std::wstring& path, int32_t file_type,
                                const std::wstring& message) = 0;

  // --- The road ---
  virtual bool ScanThreatEx(std::wstring& strFile, std::wstring& strFullPathInfo,
                            ThreatScanFields& fields, bool blnResponse) = 0;
  // The same for bytes in memory named by a path where no file is (a
  // resource's payload): a file is written there only for a step that reads
  // files itself, and removed again.
  virtual bool ScanThreatBytes(std::wstring& strFile, const std::vector<uint8_t>& bytes,
                               std::wstring& strFullPathInfo, ThreatScanFields& fields,
                               bool blnResponse) = 0;
};
