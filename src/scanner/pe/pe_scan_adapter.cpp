/*
 * Connects the executable scanning steps to the threat scanner. InstallExecutableSteps builds one
 * adapter and fills the scanner's hooks; three of them share that adapter, while the cutting of
 * pieces uses a fresh analyser per call. Through the adapter the steps ask for settings, report
 * progress and charge the budget, and they can send a file or a block of bytes back into the
 * scanner. Result fields are copied in before such a scan and out after it, so a nested scan
 * continues from its caller's values.
 */
#include "scanner/pe/pe_scan_adapter.h"

#include <algorithm>
#include <memory>

#include "detection/file_type.h"
#include "foundation/error_log.h"
#include "foundation/md5.h"
#include "foundation/text_codec.h"
#include "scanner/containers/container_scan.h"
#include "scanner/pe/file_bind.h"
#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_resources.h"
#include "scanner/pe/pe_scan_steps.h"
#include "scanner/pe/self_extract.h"
#include "scanner/road/threat_scanner.h"

// These questions go to the scanner each time and nothing is kept here, so a step that asks again
// during a long scan sees a cancel made in the meantime.
bool cPEScanAdapter::Cancel() const { return scanner_.Cancel(); }
bool cPEScanAdapter::IncludePEResources() const { return scanner_.IncludePEResources(); }
bool cPEScanAdapter::IncludeSelfExtractExe() const { return scanner_.IncludeSelfExtractExe(); }
bool cPEScanAdapter::IncludePEStreams() const { return scanner_.IncludePEStreams(); }
bool cPEScanAdapter::IncludeHiddenObject() const { return scanner_.IncludeHiddenObject(); }
bool cPEScanAdapter::IncludeCorruptedFile() const { return scanner_.IncludeCorruptedFile(); }
bool cPEScanAdapter::IncludePackedFile() const { return scanner_.IncludePackedFile(); }
bool cPEScanAdapter::IdentifyUnknownPackedPE() const { return scanner_.IdentifyUnknownPackedPE(); }
int32_t cPEScanAdapter::ProvocativeHeuristic() const { return scanner_.ProvocativeHeuristic(); }
bool cPEScanAdapter::DebugMode() const { return scanner_.DebugMode(); }
std::wstring cPEScanAdapter::TempUnpackPath() const { return scanner_.TempUnpackPath(); }
std::wstring cPEScanAdapter::UnpackFolder() { return scanner_.UnpackFolder(); }
bool cPEScanAdapter::ChargeBudget(const std::wstring& path, int32_t file_type, int64_t entries,
                                  int64_t written) {
  return scanner_.ChargeBudget(path, file_type, entries, written);
}
void cPEScanAdapter::RaiseSkipMessage(const std::wstring& path, int32_t file_type,
                                      const std::wstring& message) {
  scanner_.RaiseSkipMessage(path, file_type, message);
}

void cPEScanAdapter::DoEvents() { scanner_.DoEvents(); }

void cPEScanAdapter::Trace(const std::wstring& step) {
  if (!scanner_.DetailLog()) return;
  // Clears the error state first, so that an error left by earlier work is not taken for part of
  // this step. Without the detail log the state is left alone.
  errors::ClearError();
  basCoreEngine::WriteErrorLog(step, false);
}

void cPEScanAdapter::RaiseProgress(const std::wstring& path, int32_t file_type, int32_t current,
                                   int32_t total, const std::wstring& message, bool error,
                                   bool use_scanner_cancel) {
  // Listeners start from the scanner's flag only when use_scanner_cancel is set; otherwise they
  // see false and their answer is dropped. With the flag at false, a listener that sets true makes
  // the scanner cancel; one that resets a true flag withdraws the cancel.
  bool cancel = use_scanner_cancel && scanner_.Cancel();
  scanner_.Progress.Raise(scanner_text::DisplayPath(path), file_type, current, total, message,
                          error, cancel);
  // A listener's stop request counts only where it refers to the scanner's flag.
  if (use_scanner_cancel && cancel != scanner_.Cancel()) scanner_.SetCancel(cancel);
}

std::wstring cPEScanAdapter::DigestText(const std::wstring& text) {
  // The digest of the text's ANSI bytes (one zero byte for an empty text),
  // computed here: the platform's hash loads its provider for every call,
  // once per resource of an executable.
  const std::string bytes = text.empty() ? std::string(1, '\0') : text::ToAnsi(text);
  // The length is passed explicitly, so the single zero byte that stands for an empty text is
  // hashed and does not end the input.
  return hashing::Md5Hex(bytes.data(), bytes.size());
}

int32_t cPEScanAdapter::FileTypeBySignature(const std::vector<uint8_t>& bytes) {
  return basCoreEngine::GetFileTypeBySignature(bytes, static_cast<int32_t>(bytes.size()));
}

std::wstring cPEScanAdapter::FileTypeShortName(int32_t file_type) {
  return basCoreEngine::GetFileTypeShortName(static_cast<FileTypeCode>(file_type));
}

std::vector<FileTypeSignatureRecord> cPEScanAdapter::FileTypeTable() {
  const FileTypeSignatureTable& table = basCoreEngine::FileTypeSignatures();
  std::vector<FileTypeSignatureRecord> out;
  // Negative counts are raised to 0 before the conversion to size_t, which would turn -1 into a
  // huge number. The array size is the upper limit: a Count of 12 over 10 entries reads 10.
  const size_t entries = std::min<size_t>(std::max(table.Count, 0), table.Entries.size());
  for (size_t i = 0; i < entries; ++i) {
    const FileTypeEntry& e = table.Entries[i];
    FileTypeSignatureRecord record;
    record.type = e.Code;
    const size_t sigs = std::min<size_t>(std::max(e.Count, 0), e.Signatures.size());
    for (size_t k = 0; k < sigs; ++k) {
      const FileTypeSignature& s = e.Signatures[k];
      // Only the first Length elements of the pattern belong to the signature. A length of 0 or
      // less still adds an empty signature, so the record keeps the number and order of the
      // entry's signatures.
      const size_t n = std::min<size_t>(std::max(s.Length, 0), s.Pattern.size());
      record.signatures.emplace_back(s.Pattern.begin(), s.Pattern.begin() + n);
    }
    out.push_back(std::move(record));
  }
  // A scanner without a loaded table still knows the three archive kinds.
  if (out.empty()) return BuiltInArchiveSignatures();
  return out;
}

bool cPEScanAdapter::ScanThreatEx(std::wstring& strFile, std::wstring& strFullPathInfo,
                                  ThreatScanFields& f, bool blnResponse) {
  return ScanFields(strFile, nullptr, strFullPathInfo, f, blnResponse);
}

bool cPEScanAdapter::ScanThreatBytes(std::wstring& strFile, const std::vector<uint8_t>& bytes,
                                     std::wstring& strFullPathInfo, ThreatScanFields& f,
                                     bool blnResponse) {
  // The address is never null, so even an empty block is scanned as bytes and does not fall back
  // to reading strFile.
  return ScanFields(strFile, &bytes, strFullPathInfo, f, blnResponse);
}

bool cPEScanAdapter::ScanFields(std::wstring& strFile, const std::vector<uint8_t>* bytes,
                                std::wstring& strFullPathInfo, ThreatScanFields& f,
                                bool blnResponse) {
  // References to the caller's variables, bound by position. Several neighbours are plain
  // integers, so two swapped names would compile and mix up the results.
  const ThreatScanResultRefs fields{strFullPathInfo,  f.strThreat,     f.udeFileType, f.lngIndex,
                                    f.lngStreamIndex, f.lngStreamType, f.lngRisks,    f.blnSkipped,
                                    f.strSig,         f.lngFileSize};
  ThreatScanResult r;
  CopyResultFields(fields, r);
  const bool hit =
      bytes ? scanner_.ScanEntryBytes(strFile, *bytes, r, blnResponse, f.lngCurrentPackageDepth)
            : scanner_.ScanThreatEx(strFile, r, blnResponse, f.lngCurrentPackageDepth);
  // Copied back on a miss as well as on a hit, unlike cPEResources::EnumResources, which copies
  // only when a listener stopped it. The package depth is no part of this copy; it is handed to
  // the scanner as its own argument.
  CopyResultFields(r, fields);
  return hit;
}

namespace basPEScanAdapter {
namespace {

// The from index skips items that the caller already knows.
void AppendPieces(const std::vector<std::shared_ptr<cFileBindItem>>& items, size_t from,
                  std::vector<ExecutablePiece>& list) {
  for (size_t i = from; i < items.size(); ++i)
    list.push_back(ExecutablePiece{items[i]->strFile, items[i]->strBaseName, items[i]->lngEndPos});
}

// Mode 0 cuts the first piece; mode 1 the pieces after start. Each call works
// on an analyser of its own: between the two calls the road scans the first
// piece, which may cut executables of its own.
bool ExtractPieces(const std::wstring& file, const std::wstring& folder, int32_t mode,
                   int32_t start, std::vector<ExecutablePiece>& list) {
  cPE pe;
  std::vector<std::shared_ptr<cFileBindItem>> items;
  if (mode == 0) {
    // Only mode 0 starts a new list; mode 1 appends to what the caller passes in.
    list.clear();
    if (!pe.ExtractStreams(file, folder, false, kExtractFirstOnly, 1, items)) return false;
    AppendPieces(items, 0, list);
    return true;
  }
  // Reads the file (no piece written), then goes on after the first piece.
  pe.ExtractStreams(file, L"", false, kExtractFirstOnly, 1, items);
  // The first call is judged by the items it left, not by its return value: without a first piece
  // there is nothing to continue from.
  if (items.empty()) return false;
  // Marks where the new pieces begin. If the first call leaves 1 item and the second brings the
  // total to 3, items 1 and 2 are appended and the answer is true; with the total still at 1 it is
  // false.
  const size_t known = items.size();
  // Set before the continuing call, which is the one that may find many pieces.
  pe.SetMaxPieces(static_cast<int32_t>(kMaxExecutablePieces));
  if (!pe.ExtractStreams(file, folder, false, kExtractContinue, start, items)) return false;
  AppendPieces(items, known, list);
  return items.size() > known;
}

}  // namespace

void InstallExecutableSteps(cThreatScanner& scanner) {
  auto adapter = std::make_shared<cPEScanAdapter>(scanner);
  // Done once at installation, on the analyser that belongs to the shared adapter, rather than for
  // each scanned file.
  adapter->Heuristic().Analyser().LoadPESigs();
  ExecutableHooks& hooks = scanner.Executable();

  hooks.ScanResources = [adapter](ScanStep& s) -> bool {
    // A payload is a container level of its own: an executable that holds
    // itself in its resources ends at the nesting cap.
    cContainerScans::Nested nested(s.scanner.Containers(), s);
    // A refused level counts as no hit, and the resources are not enumerated.
    if (!nested.Entered()) return false;
    auto held = std::make_shared<cPEResources>();
    // A payload with resources of its own can run this hook again on the same adapter and replace
    // this member. The local held keeps the outer enumerator alive until its own enumeration ends.
    adapter->m_ucmPEResources = held;
    cPEResources& resources = *held;
    // Must be in place before EnumResources, which raises the payloads while it runs. Declared
    // after held, it is destroyed before held lets go of the enumerator.
    auto listening = basPEScanSteps::ListenToResources(*adapter, resources);
    PEResourceList listed;
    ThreatScanResult& r = s.result;
    // A hit means that a listener stopped the enumeration; only then are its values copied into r
    // and the depth. The file type is not among the arguments, so r.udeFileType is still the one
    // the step came with.
    const bool hit = resources.EnumResources(
        s.strFile, true, true, listed, r.strFullPathInfo, r.strThreat, r.lngIndex,
        r.lngStreamIndex, r.lngStreamType, r.lngRisks, s.lngCurrentPackageDepth, r.blnSkipped,
        r.strSig, r.lngFileSize);
    // Reported only without a hit. Whole() turns false for a tree read in part, for data that
    // could not be read or for a fault, but a file the module reports as no PE image leaves it
    // true and gives no message.
    if (!hit && !resources.Whole())
      adapter->RaiseSkipMessage(r.strFullPathInfo.empty() ? s.strFile : r.strFullPathInfo,
                                r.udeFileType, L"无法读取PE资源，未完整扫描。");
    return hit;
  };

  hooks.ExtractSelfPackage = [adapter](const std::wstring& file, int32_t size, int32_t& offset,
                                       const std::wstring& carvePath) {
    return basSelfExtract::ExtractSelfPackage(*adapter, file, size, offset, carvePath);
  };

  // Needs no adapter, as each call creates its own cPE and hands everything back through the list.
  hooks.ExtractStreams = &ExtractPieces;

  hooks.ScanBehaviors = [adapter](const std::wstring& file, int32_t size, int32_t streamType,
                                  const std::wstring& displayPath, int32_t depth,
                                  BehaviorVerdict& v) {
    // A local copy, so a change the heuristic makes to the path does not reach the caller. The
    // bits are dropped too; the verdict travels back in v alone.
    std::wstring path = displayPath;
    uint32_t bits = 0;
    adapter->Heuristic().ScanBehaviors(*adapter, file, size, streamType, path, v.blnFound, bits,
                                       v.lngRisks, v.strThreatName, v.strResults, v.blnMalicious,
                                       v.blnCorrupted, v.blnPackedPE, v.blnUnknownPackedPE, depth);
  };
}

}  // namespace basPEScanAdapter
