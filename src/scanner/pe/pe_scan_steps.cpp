#include "scanner/pe/pe_scan_steps.h"

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "scanner/road/scan_messages.h"
#include "scanner/road/threat_scanner.h"

namespace basPEScanSteps {
namespace {

constexpr size_t kMinPayloadBytes = 52;  // 51 bytes or fewer are not typed

bool IsPayloadType(int32_t t) {
  return t == 2 || t == 4 || (t >= 6 && t <= 15) || t == 21 || t == 23 || t == 24 || t == 25;
}

// The payload's folder goes with its payload (never through a link).
void RemoveFolderQuietly(const std::wstring& base, const std::wstring& folder) {
  if (!scanner_platform::LinkOnTheWay(base, folder) && os::FolderExists(folder))
    scanner_platform::DeleteTree(folder.substr(0, folder.size() - 1));
}

const wchar_t kLinkMessage[] = L"临时文件夹中有链接，资源未扫描。";

}  // namespace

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
    if (strFullPathInfo.empty()) strFullPathInfo = strFile;
    const std::wstring display = strFullPathInfo + L"->资源:" + strResType + L"_" + strResName;
    if (!host.ChargeBudget(display, type, 1, static_cast<int64_t>(bytData.size()))) {
      blnCancelSearch = true;  // nothing more of this file is written
      return;
    }
    const std::wstring short_name = host.FileTypeShortName(type);
    const std::wstring name_text =
        strFile + L"_" + strResType + L"_" + strResName + L"." + short_name;
    // Inside the scanner's own (random) unpack folder, which goes with the
    // scanner; never a fixed place another program could prepare.
    const std::wstring base = host.UnpackFolder();
    if (base.empty()) {
      host.RaiseSkipMessage(display, type, kTempFolderMessage);
      return;
    }
    const std::wstring folder = base + L"R" + host.DigestText(text::Lower(name_text)) + L"\\";
    // The type and name come from the file: they name a file inside the folder, nothing else.
    std::wstring payload =
        folder + SafeNamePart(strResType) + L"_" + SafeNamePart(strResName) + L"." + short_name;
    if (scanner_platform::LinkOnTheWay(base, payload)) {
      host.RaiseSkipMessage(display, type, kLinkMessage);
      return;
    }
    host.RaiseProgress(display, type, lngIndex, 0, L"", false, true);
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
    std::wstring scanned = payload;
    const std::wstring saved = strFullPathInfo;
    // Scanned from memory: the payload's folder and file are made only by a
    // step that needs the file (the road removes that file again).
    const bool hit = host.ScanThreatBytes(scanned, bytData, strFullPathInfo, fields, true);
    // The display path is the chain down to the payload; a nested scan that
    // found nothing leaves the caller's path as it was.
    strFullPathInfo = hit ? display : saved;
    if (os::FolderExists(folder)) RemoveFolderQuietly(base, folder);
    if (hit) blnCancelSearch = true;
    host.DoEvents();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.PEResource)File=" + strFile);
  }
}

decltype(cPEResources::FoundResource)::Connection ListenToResources(IPEScanHost& host,
                                                                    cPEResources& enumerator) {
  return enumerator.FoundResource.Subscribe(
      [&host](const std::wstring& file, const std::wstring& type, const std::wstring& name,
              std::vector<uint8_t>& data, bool extract, bool& cancel, std::wstring& path,
              std::wstring& threat, int32_t& index, int32_t& stream_index, int32_t& stream_type,
              int32_t& risks, int32_t& depth, bool& skipped, std::wstring& sig, int32_t& size) {
        OnPEResourceFound(host, file, type, name, data, extract, cancel, path, threat, index,
                          stream_index, stream_type, risks, depth, skipped, sig, size);
      });
}

}  // namespace basPEScanSteps
