// The container scans that need the platform: installer packages (through
// structured storage) and compiled help files (read by our own reader).
#include <algorithm>

#include "detection/file_type.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/text_helpers.h"
#include "foundation/win_handles.h"
#include "readers/archive/disk_io.h"
#include "readers/archive/entry_name.h"
#include "readers/archive/unpack_budget.h"
#include "readers/chm/chm_parser.h"
#include "readers/msi/msi_reader.h"
#include "scanner/containers/container_scan.h"
#include "scanner/road/scan_messages.h"

namespace {

// Items of the installer reader that are worth a scan of their own.
bool IsInstallerPayloadType(int32_t t) {
  switch (t) {
    case kFileTypePE: case kFileTypeDOS: case kFileTypeTarReader: case kFileTypeMail:
    case kFileTypeMailbox: case kFileTypeStructuredStorage: case kFileTypeISO:
      return true;
  }
  // The archives and compound formats of the table: TAR to compiled help.
  return t >= kFileTypeTarSecond && t <= kFileTypeCHM;
}

constexpr size_t kSmallestPayload = 52;

// The TAR signature sits at 257; everything else within the first 50 bytes.
constexpr size_t kPayloadHeadBytes = 262;

const wchar_t kHelpDamagedMessage[] = L"帮助文件已损坏，未完整扫描。";

// Every occurrence of what, removed (case-sensitive).
std::wstring WithoutEvery(std::wstring text, const std::wstring& what) {
  if (what.empty()) return text;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at))
    text.erase(at, what.size());
  return text;
}

}  // namespace

void cContainerScans::InstallPlatformRows() {
  scanner_.SetTypeHandler(kFileTypeStructuredStorage, [this](ScanStep& s) { return ScanMSI(s); });
  scanner_.SetTypeHandler(kFileTypeCHM, [this](ScanStep& s) { return ScanCHM(s); });
}

bool cContainerScans::ScanCHM(ScanStep& s) {
  if (!scanner_.CHMSupported()) return false;
  ThreatScanResult& r = s.result;
  const std::wstring helpFile = s.strFile;
  const std::wstring container = r.strFullPathInfo;
  const int32_t helpType = r.udeFileType;
  if (s.lngCurrentPackageDepth > scanner_.MaxPackageDepth()) {
    scanner_.RaiseSkipMessage(container, helpType, kDepthMessage);
    return false;
  }
  if (!EnterNesting(s)) return false;
  NestingGuard nested(nesting_);
  const std::wstring key = scanner_.FolderKey(helpFile);
  const std::wstring base = key.empty() ? L"" : scanner_.UnpackFolder();
  if (base.empty()) {
    scanner_.RaiseSkipMessage(container, helpType, kTempFolderMessage);
    return false;
  }
  if (!scanner_.ChargeBudget(container, helpType, 0, 0)) return false;
  const std::wstring folder = base + key;
  int32_t index = 0, count = 0;
  bool found = false;
  try {
    // Each file is scanned as soon as the reader has it, from memory when
    // it fits the scan's bound (the output makes a folder only when it
    // writes a file). The reader stops at the bytes and entries this file
    // has left, at the time limit and at a cancel.
    const int64_t entryRoom = std::max<int64_t>(1, scanner_.Budget().EntriesLeft());
    cUnpackBudget readerBudget(
        static_cast<uint64_t>(std::max<int64_t>(1, scanner_.Budget().WrittenLeft())),
        static_cast<uint64_t>(entryRoom));
    readerBudget.SetStopTest(
        [this] { return scanner_.Cancel() || !scanner_.Budget().CheckTime(); });
    cMemoryEntries memory = MemoryEntriesOfScan();
    cCHMParser parser;
    parser.SetBudget(&readerBudget);
    parser.SetMemoryEntries(&memory);
    int32_t typeVar = helpType, sizeVar = 0;
    bool stopped = false;
    parser.SetEntryDone([&](const std::wstring& file, int32_t number, int32_t position,
                            int32_t total) {
      index = position - 1;  // 0-based, as a listing counts
      count = total;
      const std::vector<uint8_t>* inMemory = memory.Find(number);
      // A written file is removed (and a kept entry let go) once it is seen.
      struct Done {
        cMemoryEntries& memory;
        const std::wstring& file;
        bool onDisk;
        ~Done() {
          if (onDisk) FileFuncs().SafeKill(file);
          memory.Clear();
        }
      } done{memory, file, inMemory == nullptr};
      // Only what the extractor wrote below the folder is scanned or deleted.
      if (file.empty() || !basEntryName::IsBelowFolder(file, folder)) {
        done.onDisk = false;
        return true;
      }
      std::wstring display = container + L"->" + WithoutEvery(file, folder + L"\\");
      scanner_.RaiseProgress(display, typeVar, index, count, L"", false);
      if (index % 2 == 0) scanner_.YieldOnce();
      if (scanner_.Cancel()) {
        scanner_.YieldOnce();
        stopped = true;
        return false;
      }
      const int64_t written = inMemory ? static_cast<int64_t>(inMemory->size())
                                       : static_cast<int64_t>(os::FileSize(file).value_or(0));
      if (!scanner_.ChargeBudget(container, helpType, 1, written)) {
        stopped = true;
        return false;
      }
      found = ScanItem(file, false, display, s, typeVar, sizeVar, s.lngCurrentPackageDepth,
                       inMemory);
      if (found) {
        r.strFullPathInfo = display;
        return false;
      }
      return true;
    });
    parser.ParseCHM(helpFile, folder);
    // What was not read is said: a cut extraction (the budget's own note,
    // once per file) and a damaged help file.
    if (!found && scanner_.Cancel()) {
      scanner_.NoteSkipped(container, kCancelledMessage);
    } else if (!found && !stopped) {
      if (parser.Cut() && scanner_.ChargeBudget(container, helpType, 0, 0)) {
        const bool entries = readerBudget.EntriesTaken() >= static_cast<uint64_t>(entryRoom);
        scanner_.ChargeBudget(container, helpType,
                              entries ? scanner_.Budget().EntriesLeft() + 1 : 0,
                              entries ? 0 : scanner_.Budget().WrittenLeft() + 1);
      }
      if (parser.Faulted()) scanner_.RaiseSkipMessage(container, helpType, kHelpDamagedMessage);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.CHM)" + helpFile);
    scanner_.RaiseProgress(helpFile, helpType, index, count, errors::Current().description, true);
    scanner_.NoteSkipped(container, errors::Current().description);
    found = false;
  }
  // Removed on every path: nothing unpacked from a help file outlives its scan.
  RemoveUnpacked(folder);
  return found;
}

void cContainerScans::OnInstallerStreamFound(
    InstallerWalk& walk, int32_t lngTotal, int32_t lngItem, const std::wstring& strCLSID,
    std::vector<uint8_t>& bytData, bool blnExtract, bool& blnCancelSearch,
    std::wstring& strFullPathInfo, std::wstring& strThreat, int32_t& lngIndex,
    int32_t& lngStreamIndex, int32_t& lngStreamType, int32_t& lngRisks,
    int32_t& lngCurrentPackageDepth, bool& blnSkipped, std::wstring& strSig,
    int32_t& lngFileSize) {
  // Every stream read counts against the file's budget, scanned or not.
  if (!scanner_.ChargeBudget(walk.container, walk.containerType, 1,
                             static_cast<int64_t>(bytData.size()))) {
    walk.spent = true;
    blnCancelSearch = true;
    return;
  }
  if (bytData.size() < kSmallestPayload) return;
  const size_t head = std::min(bytData.size(), kPayloadHeadBytes);
  const int32_t type = basCoreEngine::GetFileTypeBySignature(
      std::span<const uint8_t>(bytData.data(), head), static_cast<int32_t>(head));
  if (!IsInstallerPayloadType(type) || !blnExtract) return;
  scanner_.YieldOnce();
  if (scanner_.Cancel()) {
    blnCancelSearch = true;
    scanner_.YieldOnce();
    return;
  }
  if (walk.folder.empty() || walk.output == nullptr) return;
  basZipDiskIO::cUnpackOutput& output = *walk.output;
  const std::wstring payloadName =
      strCLSID + L"." + basCoreEngine::GetFileTypeShortName(static_cast<FileTypeCode>(type));
  std::wstring note;
  if (output.Begin(payloadName, lngItem, note) != basZipDiskIO::WriteResult::kWritten) return;
  const bool written = output.Write(bytData.data(), bytData.size());
  const std::wstring payload = output.Finish(0, 0);
  if (!written) {
    FileFuncs().SafeKill(payload);
    return;
  }
  const std::wstring display =
      strFullPathInfo.empty()
          ? payload
          : strFullPathInfo + walk.tag + basHelper2::FormatStreamName(lngItem);
  scanner_.RaiseProgress(display, type, lngItem, lngTotal, L"", false);
  if (lngItem % 2 == 0) scanner_.YieldOnce();
  // The event carries no file type: the payload's own goes in, none comes back.
  int32_t itemType = type;
  const ThreatScanResultRefs fields{strFullPathInfo, strThreat,     itemType, lngIndex,
                                    lngStreamIndex,  lngStreamType, lngRisks, blnSkipped,
                                    strSig,          lngFileSize};
  ThreatScanResult item;
  CopyResultFields(fields, item);
  std::wstring file = payload;
  const bool hit = scanner_.ScanThreatEx(file, item, true, lngCurrentPackageDepth);
  CopyResultFields<kAllResultFields & ~kResultFileType>(item, fields);
  if (hit) strFullPathInfo = display;
  FileFuncs().SafeKill(payload);
  if (hit) {
    walk.threat = true;
    blnCancelSearch = true;
  }
  scanner_.YieldOnce();
}

bool cContainerScans::ScanMSI(ScanStep& s) {
  if (!EnterNesting(s)) return false;
  NestingGuard nested(nesting_);
  ThreatScanResult& r = s.result;
  // The streams worth a scan are written below a folder of this package's
  // own (a package inside a package gets another), one file per stream.
  const std::wstring key = scanner_.FolderKey(s.strFile);
  const std::wstring base = key.empty() ? L"" : scanner_.UnpackFolder();
  InstallerWalk walk;
  walk.container = r.strFullPathInfo;
  walk.containerType = r.udeFileType;
  walk.folder = base.empty() ? L"" : base + key;
  basZipDiskIO::cUnpackOutput output(walk.folder, nullptr);
  walk.output = &output;
  auto reader = std::make_shared<cMSI>();
  m_ucmMSI = reader;
  // The handler stops the walk on a threat, on Cancel and on a spent budget
  // alike; only a threat makes the scan's answer.
  auto connection = reader->FoundResource.Subscribe(
      [&walk, &reader, this](int32_t lngTotal, int32_t lngItem, const std::wstring& /*strFile*/,
                    const std::wstring& strCLSID, const std::wstring& /*strName*/,
                    int32_t /*lngSize*/, std::vector<uint8_t>& bytData, bool blnExtract,
                    bool& blnCancelSearch, std::wstring& strFullPathInfo, std::wstring& strThreat,
                    int32_t& lngIndex, int32_t& lngStreamIndex, int32_t& lngStreamType,
                    int32_t& lngRisks, int32_t& lngCurrentPackageDepth, bool& blnSkipped,
                    std::wstring& strSig, int32_t& lngFileSize) {
        // The reader has opened the file by its first stream.
        if (!reader->IsInstaller()) walk.tag = L"->复合文档数据:";
        OnInstallerStreamFound(walk, lngTotal, lngItem, strCLSID, bytData, blnExtract,
                               blnCancelSearch, strFullPathInfo, strThreat, lngIndex,
                               lngStreamIndex, lngStreamType, lngRisks, lngCurrentPackageDepth,
                               blnSkipped, strSig, lngFileSize);
      });
  // The reader stops before a stream that would pass the bytes left, the
  // time limit or a cancel, so one stream's claim is never read past them.
  cUnpackBudget readerBudget(
      static_cast<uint64_t>(std::max<int64_t>(1, scanner_.Budget().WrittenLeft())), 0);
  readerBudget.SetStopTest([this] { return scanner_.Cancel() || !scanner_.Budget().CheckTime(); });
  reader->SetBudget(&readerBudget);
  int32_t sizeVar = r.lngFileSize;
  reader->Parse(s.strFile, true, r.strFullPathInfo, r.strThreat, r.lngIndex, r.lngStreamIndex,
                r.lngStreamType, r.lngRisks, s.lngCurrentPackageDepth, r.blnSkipped, r.strSig,
                sizeVar);
  reader->SetBudget(nullptr);
  if (!walk.threat && readerBudget.Spent() && !walk.spent) {
    // The rest of the package was not read.
    if (scanner_.Cancel())
      scanner_.NoteSkipped(walk.container, kCancelledMessage);
    else if (scanner_.ChargeBudget(walk.container, walk.containerType, 0, 0))
      scanner_.ChargeBudget(walk.container, walk.containerType, 0,
                            scanner_.Budget().WrittenLeft() + 1);
  }
  if (reader->Failed() && !walk.threat) {
    // A package that could not be opened or read whole was not looked at whole; say so.
    scanner_.RaiseSkipMessage(walk.container, walk.containerType, reader->FailureText());
  }
  m_ucmMSI.reset();
  if (!walk.folder.empty()) RemoveUnpacked(walk.folder);
  return walk.threat;
}
