// What a plain file walk does not see: the alternate data streams of a file or
// folder, and the programs an autorun file names.
#include <algorithm>
#include <cstdint>

#include "detection/ntfs_drives.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/text_helpers.h"
#include "scanner/road/scan_messages.h"
#include "scanner/road/threat_scanner.h"

bool cThreatScanner::ScanNTFSStreams(std::wstring& strFile, bool blnIsFolder, ThreatScanResult& r,
                                     int32_t& depth) {
  try {
    if (!include_ntfs_streams_ || !basCoreEngine::IsNTFSDrive(strFile)) return false;
    std::vector<cNTFSStreamData> streams = blnIsFolder ? basNTFSStream::EnumStreams(strFile)
                                                       : basNTFSStream::QueryStreamNames(strFile);
    if (streams.empty()) return false;
    std::wstring key = FolderKey(strFile);
    const std::wstring base = key.empty() ? L"" : UnpackFolder();
    if (base.empty()) {
      RaiseSkipMessage(r.strFullPathInfo, r.udeFileType, kTempFolderMessage);
      return false;
    }
    // Apart from the carve and the pieces' folder of the same file.
    std::wstring folder = base + key + L".ads\\";
    os::MakeFolders(folder);
    bool hit = false;
    const int32_t n = static_cast<int32_t>(streams.size());
    for (int32_t i = 1; i <= n; ++i) {
      const std::wstring& name = streams[i - 1].strName;
      std::wstring local = r.strFullPathInfo + L"->NTFS数据流->" + name;
      RaiseProgress(local, r.udeFileType, i, n, L"", false);
      if (cancel_) {
        YieldOnce();
        break;
      }
      // A stream is read inside the file's budget: one byte more than is
      // left tells a stream too large without holding all of it. A stream
      // that cannot be read or copied leaves the file not fully scanned.
      const int64_t left = budget_.WrittenLeft();
      const size_t most = static_cast<size_t>(
          std::min<uint64_t>(static_cast<uint64_t>(left) + 1, SIZE_MAX - 1));
      basNTFSStream::Bytes data;
      if (!basNTFSStream::ReadStreamHead(strFile + name, most, data)) {
        RaiseSkipMessage(local, r.udeFileType, kUnreadableMessage);
        continue;
      }
      if (!ChargeBudget(local, r.udeFileType, 1, static_cast<int64_t>(data.size()))) break;
      std::wstring temp = folder + name;
      std::replace(temp.begin() + static_cast<std::ptrdiff_t>(folder.size()), temp.end(), L':',
                   L'-');
      YieldOnce();
      os::RemoveFile(temp);
      if (!os::WriteFile(temp, data.data(), data.size())) {
        RaiseSkipMessage(local, r.udeFileType, kUnreadableMessage);
        continue;
      }
      data = basNTFSStream::Bytes();
      // The nested scan gets its own display path and stream type.
      ThreatScanResult nested = r;
      nested.strFullPathInfo = local;
      nested.lngStreamType = kStreamNTFS;
      bool found = ScanThreatEx(temp, nested, true, depth);
      os::RemoveFile(temp);
      CopyResultFields<kAllResultFields & ~(kResultPath | kResultStreamType)>(nested, r);
      if (found) {
        r.strFullPathInfo = local;
        r.lngStreamType = nested.lngStreamType;
        if (depth == 0) r.lngStreamIndex = i;
        hit = true;
        break;
      }
    }
    scanner_platform::DeleteTree(folder.substr(0, folder.size() - 1));
    return hit;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.NTFS)File=" + strFile);
    return false;
  }
}

void cThreatScanner::ScanAutoRunInf(const std::wstring& folder) {
  std::wstring root = folder;
  if (root.empty() || root.back() != L'\\') root += L'\\';
  std::wstring autorun = root + L"autorun.inf";
  if (!os::FileExists(autorun)) return;
  cINI ini;
  ini.SetSystem(false);
  ini.SetPath(autorun);
  ini.SetSection(L"AutoRun");
  for (const wchar_t* key : {L"open", L"shellexecute", L"shell\\打开(&O)\\command",
                             L"shell\\播放\\command", L"shell\\Open\\command",
                             L"shell\\Auto\\command"}) {
    ini.SetKey(key);
    RequireAutoRunTarget(autorun, ini.Value());
  }
}

void cThreatScanner::RequireAutoRunTarget(const std::wstring& autorunFile,
                                          const std::wstring& value) {
  if (value.empty()) return;
  std::wstring target = basHelper2::CommandLineToFilePath(value, true);
  if (target.find(L':') == std::wstring::npos)
    target = FileFuncs().GetFilePath(autorunFile) + L"\\" + target;
  RequireScanFile.Raise(target);
}
