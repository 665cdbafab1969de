/*
 * Runs the nested scans of one executable. ScanExecutableExtras takes resources, a
 * self-extractor's archive and bound executables in that order and stops at the first hit. The
 * resource walk calls back into OnPEResourceFound, which writes a fitting payload to disk and
 * passes it to the host's scan. ScanBehaviorStep is a separate step over the same kind of fields.
 * Results travel through the references in ThreatScanFields, so a step sees what earlier ones left
 * there, and a hit also rewrites the display path.
 */
#include "scanner/pe_scan_steps.h"

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "scanner/file_bind.h"
#include "scanner/pe_analyser.h"
#include "scanner/self_extract.h"

namespace basPEScanSteps {
namespace {

constexpr size_t kMinPayloadBytes = 52;           // 51 bytes or fewer are not typed
constexpr int32_t kMaxStreamScanSize = 52428800;  // bound executables are not cut above this

// Payloads of other types are dropped before anything is written to disk.
bool IsPayloadType(int32_t t) {
  return t == 2 || t == 4 || (t >= 6 && t <= 15) || t == 21 || t == 23 || t == 24 || t == 25;
}

const std::wstring kNoTempFolder = L"获取临时文件夹路径失败，扫描忽略。";

// The outcome of the removal is not checked, so a file that cannot be deleted stays behind without
// an error.
void RemoveQuietly(const std::wstring& path) {
  if (!path.empty() && os::FileExists(path)) os::RemoveFile(path);
}

}  // namespace

// Replaces one character by one, so "..\x" becomes ".._x". Different names can become equal ("a:b"
// and "a?b" both give "a_b"); OnPEResourceFound therefore digests the raw names for the folder.
std::wstring SafeNamePart(const std::wstring& part) {
  std::wstring out = part;
  for (wchar_t& c : out)
    if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' ||
        c == L'<' || c == L'>' || c == L'|')
      c = L'_';
  return out;
}

void OnPEResourceFound(IPEScanHost& host, const std::wstring& strFile,
                       const std::wstring& strResType, const std::wstring& strResName,
                       std::vector<uint8_t>& bytData, bool blnExtract, bool& blnCancelSearch,
                       std::wstring& strFullPathInfo, std::wstring& strThreat, int32_t& lngIndex,
                       int32_t& lngStreamIndex, int32_t& lngStreamType, int32_t& lngRisks,
                       int32_t& lngCurrentPackageDepth, bool& blnSkipped, std::wstring& strSig,
                       int32_t& lngFileSize) {
  try {
    if (bytData.size() < kMinPayloadBytes) return;
    int32_t type = host.FileTypeBySignature(bytData);
    if (!IsPayloadType(type) || !blnExtract) return;
    host.DoEvents();
    const std::wstring short_name = host.FileTypeShortName(type);
    const std::wstring name_text =
        strFile + L"_" + strResType + L"_" + strResName + L"." + short_name;
    const std::wstring folder =
        host.TempUnpackPath() + host.DigestText(text::Lower(name_text)) + L"\\";
    os::MakeFolders(folder);
    // The type and name come from the file: they name a file inside the folder, nothing else.
    std::wstring payload =
        folder + SafeNamePart(strResType) + L"_" + SafeNamePart(strResName) + L"." + short_name;
    host.DoEvents();
    RemoveQuietly(payload);
    if (!os::WriteFile(payload, bytData.data(), bytData.size())) return;
    // The chain starts with the file itself when the caller has no display path yet; this stays
    // set in the caller's variable even without a hit.
    if (strFullPathInfo.empty()) strFullPathInfo = strFile;
    const std::wstring display = strFullPathInfo + L"->资源:" + strResType + L"_" + strResName;
    host.RaiseProgress(display, type, lngIndex, 0, L"", false, true);
    // The type field refers to the local variable, so a nested scan that changes it leaves the
    // caller's file type alone. The other fields refer to the caller's own variables.
    ThreatScanFields fields{strThreat,
                            type,
                            lngIndex,
                            lngStreamIndex,
                            lngStreamType,
                            lngRisks,
                            lngCurrentPackageDepth,
                            blnSkipped,
                            strSig,
                            lngFileSize};
    // The scan takes the path by non-const reference and gets a copy, so the removal below still
    // has the name that was written.
    std::wstring scanned = payload;
    const bool hit = host.ScanThreatEx(scanned, strFullPathInfo, fields, true);
    if (hit) strFullPathInfo = display;
    RemoveQuietly(payload);
    // Tells the enumerator to stop, as one threat settles the result for the whole file.
    if (hit) blnCancelSearch = true;
    host.DoEvents();
  } catch (...) {
    // A failure on one resource is logged here and does not travel into the enumerator; the cancel
    // flag keeps the value it had.
    basCoreEngine::LogCaught(L"(Scan.PEResource)File=" + strFile);
  }
}

decltype(cPEResources::FoundResource)::Connection ListenToResources(IPEScanHost& host,
                                                                    cPEResources& enumerator) {
  // The handler holds the host by reference, so the host must outlive the returned connection.
  return enumerator.FoundResource.Subscribe(
      [&host](const std::wstring& file, const std::wstring& type, const std::wstring& name,
              std::vector<uint8_t>& data, bool extract, bool& cancel, std::wstring& path,
              std::wstring& threat, int32_t& index, int32_t& stream_index, int32_t& stream_type,
              int32_t& risks, int32_t& depth, bool& skipped, std::wstring& sig, int32_t& size) {
        OnPEResourceFound(host, file, type, name, data, extract, cancel, path, threat, index,
                          stream_index, stream_type, risks, depth, skipped, sig, size);
      });
}

// Returns kHit with the display path extended to the part that was found. A cancel seen between
// the steps gives kNoHit; kCancelled comes from a cancel at the first bound executable.
ExtrasOutcome ScanExecutableExtras(IPEScanHost& host, const std::wstring& strFile,
                                   std::wstring& strFullPathInfo, ThreatScanFields& f,
                                   bool blnResponse) {
  // 1. Resources.
  if (host.IncludePEResources()) {
    host.Trace(L"st:per");
    cPEResources resources;
    // The connection must live through EnumResources, or no handler would receive the payloads.
    // Declared after the enumerator, it is also destroyed before it.
    auto listening = ListenToResources(host, resources);
    PEResourceList listed;
    if (resources.EnumResources(strFile, true, true, listed, strFullPathInfo, f.strThreat,
                                f.lngIndex, f.lngStreamIndex, f.lngStreamType, f.lngRisks,
                                f.lngCurrentPackageDepth, f.blnSkipped, f.strSig, f.lngFileSize))
      return ExtrasOutcome::kHit;
  }

  // 2. The archive behind a self-extracting program.
  if (!host.Cancel() && host.IncludeSelfExtractExe()) {
    host.Trace(L"st:se");
    const std::wstring key = host.DigestText(text::Lower(strFile));
    // Without a digest there is no name to carve to, so this step is reported as failed and the
    // next one still gets its turn.
    if (key.empty()) {
      host.RaiseProgress(strFullPathInfo, f.udeFileType, 0, 0, kNoTempFolder, true, true);
    } else {
      std::wstring local = strFullPathInfo + L"->自解压";
      host.RaiseProgress(local, f.udeFileType, 1, 1, L"", false, true);
      int32_t offset = 0;
      const std::wstring carved = host.TempUnpackPath() + key;
      // The result goes into the shared type field, which the container scan receives with f. With
      // 2 nothing was carved and none of the branches below runs.
      f.udeFileType =
          basSelfExtract::ExtractSelfPackage(host, strFile, f.lngFileSize, offset, carved);
      bool hit = false;
      if (f.udeFileType == 9)
        hit = host.ScanZip(offset, carved, f.lngFileSize, 9, local, f, blnResponse);
      else if (f.udeFileType == 11)
        hit = host.ScanRar(carved, f.lngFileSize, 11, local, f, blnResponse);
      else if (f.udeFileType == 14)
        hit = host.ScanCab(carved, f.lngFileSize, 14, local, f, blnResponse);
      if (hit) {
        strFullPathInfo = local;
        return ExtrasOutcome::kHit;
      }
    }
  }

  // 3. Executables bound into this one.
  if (host.Cancel()) return ExtrasOutcome::kNoHit;
  // The limit itself is refused too: a file of exactly 52,428,800 bytes is not cut.
  if (f.lngFileSize >= kMaxStreamScanSize) {
    host.RaiseProgress(strFullPathInfo, f.udeFileType, 0, 0,
                       L"文件大小超过最大限制，不扫描PE数据流", true, true);
    return ExtrasOutcome::kNoHit;
  }
  host.Trace(L"st:peb");
  const std::wstring key = host.DigestText(text::Lower(strFile));
  if (key.empty()) {
    host.RaiseProgress(strFullPathInfo, f.udeFileType, 0, 0, kNoTempFolder, true, true);
    return ExtrasOutcome::kNoHit;
  }
  const std::wstring folder = host.TempUnpackPath() + key;
  os::MakeFolders(folder);
  auto pe = std::make_unique<cPE>();
  std::vector<std::shared_ptr<cFileBindItem>> pieces;
  ExtrasOutcome outcome = ExtrasOutcome::kNoHit;

  // Announces and scans piece i (0-based); false when Cancel was set after the announcement.
  auto scan_piece = [&](size_t i) {
    const cFileBindItem& piece = *pieces[i];
    std::wstring local = strFullPathInfo + L"->PE数据流->" + piece.strBaseName;
    host.RaiseProgress(local, f.udeFileType, static_cast<int32_t>(i + 1),
                       static_cast<int32_t>(pieces.size()), L"", false, true);
    // Asked again here because the listener of the progress event is given the scanner's cancel
    // flag and may just have set it.
    if (host.Cancel()) {
      host.DoEvents();
      return false;
    }
    std::wstring file = piece.strFile;
    if (host.ScanThreatEx(file, local, f, blnResponse)) {
      strFullPathInfo = local;
      // Counts from 1, so the first piece gives 1. Set at depth 0 alone, so a hit inside a nested
      // package does not replace the stream index here.
      if (f.lngCurrentPackageDepth == 0) f.lngStreamIndex = static_cast<int32_t>(i + 1);
      outcome = ExtrasOutcome::kHit;
    }
    RemoveQuietly(piece.strFile);
    return true;
  };

  // Works in two passes. The first cuts one piece from position 1; if it gives no hit and
  // IncludePEStreams is on, the second resumes behind it: a piece ending at 80,000 continues at
  // 80,001. Both passes share one list, so the loop starts at index 1. A true result must mean
  // that the list holds at least one piece, as pieces[0] is read unchecked.
  if (pe->ExtractStreams(strFile, folder, false, kExtractFirstOnly, 1, pieces)) {
    if (!scan_piece(0)) return ExtrasOutcome::kCancelled;  // the folder stays
    if (outcome == ExtrasOutcome::kNoHit && host.IncludePEStreams() &&
        pe->ExtractStreams(strFile, folder, false, kExtractContinue, pieces[0]->lngEndPos + 1,
                           pieces)) {
      for (size_t i = 1; i < pieces.size(); ++i) {
        // Unlike a cancel at the first piece, this one falls through to the clean-up and ends as
        // kNoHit.
        if (!scan_piece(i)) break;
        if (outcome == ExtrasOutcome::kHit) break;
      }
    }
  }
  // Removes the pieces that were cut but not scanned because a hit or a cancel ended the loop;
  // scanned ones are already gone. The files go before their folder.
  for (const auto& piece : pieces) RemoveQuietly(piece->strFile);
  pieces.clear();
  pe.reset();
  os::RemoveFolder(folder);
  return outcome;
}

bool ScanBehaviorStep(IPEScanHost& host, cBehaviorHeuristic& heuristic, const std::wstring& strFile,
                      std::wstring& strFullPathInfo, ThreatScanFields& f,
                      BehaviorVerdict* verdict) {
  // When a guard turns the file away, the caller's verdict is left untouched.
  if (host.Cancel() || f.blnSkipped || f.udeFileType != 2 || host.ProvocativeHeuristic() == 0)
    return false;
  host.Trace(L"st:prov");
  BehaviorVerdict v;
  heuristic.ScanBehaviors(host, strFile, f.lngFileSize, f.udeFileType, strFullPathInfo, v.blnFound,
                          v.udeThreatBehaviorTypes, f.lngRisks, f.strThreat, v.strResults,
                          v.blnMalicious, v.blnCorrutped, v.blnPackedPE, v.blnUnknownPackedPE,
                          f.lngCurrentPackageDepth);
  // The heuristic wrote risks and threat name straight into the shared fields; they are copied so
  // that the verdict is complete on its own.
  v.lngRisks = f.lngRisks;
  v.strThreatName = f.strThreat;
  // Handed out before the report decision, so the caller gets the findings even when the step
  // returns false.
  if (verdict) *verdict = v;
  if (!basBehaviorHeuristic::IsReported(host, f.lngRisks, v.blnFound, v.blnCorrutped, v.blnPackedPE,
                                        v.blnUnknownPackedPE))
    return false;
  // The findings go in front of the path: results "A" for "C:\x.exe" give "A-->>C:\x.exe".
  strFullPathInfo = v.strResults + L"-->>" + strFullPathInfo;
  f.lngIndex = -1;
  return true;
}

}  // namespace basPEScanSteps
