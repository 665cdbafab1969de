// Container scans of the scanner: the archive contract's consumer
// (ScanPackage) with its ZIP, GZip, TAR, RAR and cabinet wrappers, and the mail, mailbox and
// ISO image scans. Every item is written below the scanner's own unpack folder,
// scanned by the per-file road and deleted again; nothing outside that folder
// is ever scanned as an entry or deleted.
#include "scanner/containers/container_scan.h"

#include <cstring>

#include "detection/file_type.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/guid.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "readers/archive/entry_name.h"
#include "readers/archive/unpack_budget.h"
#include "readers/cab/cab_reader.h"
#include "readers/gzip/gzip_reader.h"
#include "readers/iso/iso9660_reader.h"
#include "readers/mail/mime.h"
#include "readers/mailbox/foxmail_mailbox.h"
#include "readers/rar/rar_reader.h"
#include "readers/tar/tar_reader.h"
#include "readers/zip/zip_reader.h"
#include "scanner/road/scan_messages.h"

namespace {

const wchar_t kNoContentsMessage[] = L"获取压缩文件内容失败，扫描忽略。";
const wchar_t kEmptyArchiveMessage[] = L"压缩文件无内容，扫描忽略。";
const wchar_t kUnpackFailedMessage[] = L"解压失败。";
const wchar_t kNestingMessage[] = L"容器嵌套层数超过上限，扫描忽略。";
const wchar_t kReadingISOMessage[] = L"正在解释ISO文件结构...";
const wchar_t kISOFailedMessage[] = L"解释ISO文件结构失败";
const wchar_t kISOReadMessage[] = L"成功解释ISO文件结构";
const wchar_t kAttachmentFailedMessage[] = L"无法抽取附件：";
const wchar_t kNoRarMessage[] = L"Rar解压功能暂缺，使用智能更新请下载";
const wchar_t kEntryRefusedMessage[] = L"无法解压此项，未完整扫描。";
const wchar_t kISOTooDeepMessage[] = L"目录层数超过上限，未完整扫描。";
const wchar_t kMailUnreadMessage[] = L"邮件有无法解码的部分，未完整扫描。";
// Entries unpacked at once at most (fewer when the bytes left are few).
constexpr int64_t kUnpackBatch = 256;

std::wstring TrimBlanks(const std::wstring& s) {
  size_t b = s.find_first_not_of(L' ');
  if (b == std::wstring::npos) return L"";
  size_t e = s.find_last_not_of(L' ');
  return s.substr(b, e - b + 1);
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

}  // namespace

cContainerScans::cContainerScans(cThreatScanner& scanner) : scanner_(scanner) {
  rar_factory_ = [] { return std::make_shared<cUnRar>(); };
  InstallRows();
}

cContainerScans::~cContainerScans() = default;

void cContainerScans::InstallRows() {
  cThreatScanner& sc = scanner_;
  sc.SetTypeHandler(kFileTypeZip, [this](ScanStep& s) { return ScanZip(s.lngOffsetPos, s); });
  sc.SetTypeHandler(kFileTypeGZip, [this](ScanStep& s) { return ScanGZip(s); });
  sc.SetTypeHandler(kFileTypeRar, [this](ScanStep& s) { return ScanRar(s); });
  sc.SetTypeHandler(kFileTypeCab, [this](ScanStep& s) { return ScanCab(s); });
  // Every code the typing gives a TAR archive goes to the TAR reader.
  for (int32_t t : {kFileTypeTarSecond, kFileTypeTar, kFileTypeTarReader})
    sc.SetTypeHandler(t, [this](ScanStep& s) { return ScanTar(s); });
  sc.SetTypeHandler(kFileTypeMail, [this](ScanStep& s) { return ScanEML(s); });
  sc.SetTypeHandler(kFileTypeMailbox, [this](ScanStep& s) { return ScanFoxmail(s); });
  sc.SetTypeHandler(kFileTypeISO, [this](ScanStep& s) { return ScanISO(s); });
  sc.SetISOProbe([](const std::wstring& path) {
    cISO9660Reader probe;
    return probe.IsISO(path);
  });
  InstallPlatformRows();
}

cContainerScans::Slot& cContainerScans::SlotOf(ReaderSlot slot) {
  switch (slot) {
    case kSlotGZip:
      return m_ucmGZip;
    case kSlotTar:
      return m_ucmTar;
    case kSlotRar:
      return m_ucmRar;
    case kSlotCab:
      return m_ucmCab;
    default:
      return m_ucmZip;
  }
}

void cContainerScans::PassCancel(bool cancel) {
  for (Slot* slot : {&m_ucmZip, &m_ucmGZip, &m_ucmTar, &m_ucmRar, &m_ucmCab})
    if (slot->reader) slot->reader->SetCancel(cancel);
  if (current_) current_->SetCancel(cancel);
}

void cContainerScans::AttachListener(ReaderSlot slot,
                                     const std::shared_ptr<ArchiveReader>& reader) {
  Slot& s = SlotOf(slot);
  s.reader = reader;
  s.progress = reader->Progress.Subscribe(
      [this](const std::wstring& file, const std::wstring& zip, const std::wstring& message,
             bool error) { scanner_.RelayArchiveProgress(file, zip, message, error); });
  // No password is known to the scanner: the reader's text stays as it is.
  s.password = reader->RequirePassword.Subscribe([](std::wstring&) {});
  s.found =
      reader->FileFound.Subscribe([](const std::wstring&, double, int32_t, const std::wstring&) {});
  current_ = reader;
}

bool cContainerScans::EnterNesting(ScanStep& s) {
  if (nesting_ < kMaxContainerNesting) return true;
  scanner_.RaiseSkipMessage(s.result.strFullPathInfo, s.result.udeFileType, kNestingMessage);
  errors::ClearError();
  basCoreEngine::WriteErrorLog(L"(Scan.Nesting)" + s.strFile, false);
  return false;
}

bool cContainerScans::ScanItem(std::wstring file, bool isFolder, std::wstring& displayPath,
                               ScanStep& s, int32_t& typeVar, int32_t& sizeVar, int32_t& counter,
                               const std::vector<uint8_t>* inMemory) {
  ThreatScanResult& r = s.result;
  ThreatScanResult item = r;
  item.strFullPathInfo = displayPath;
  item.udeFileType = typeVar;
  item.lngFileSize = sizeVar;
  const bool hit =
      isFolder   ? scanner_.ScanNTFSStreams(file, true, item, counter)
      : inMemory ? scanner_.ScanEntryBytes(file, *inMemory, item, s.blnResponse, counter)
                 : scanner_.ScanThreatEx(file, item, s.blnResponse, counter);
  typeVar = item.udeFileType;
  sizeVar = item.lngFileSize;
  displayPath = item.strFullPathInfo;
  CopyResultFields<kResultVerdict>(item, r);
  return hit;
}

cMemoryEntries cContainerScans::MemoryEntriesOfScan() const {
  const ScanBudgetLimits& limits = scanner_.BudgetLimits();
  auto bytes = [](int64_t v) {
    return static_cast<size_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
  };
  return cMemoryEntries(bytes(limits.MemoryEntryBytes), bytes(limits.MemoryBatchBytes));
}

void cContainerScans::RemoveUnpacked(const std::wstring& folder) {
  const std::wstring path = basHelper2::NormalizeSlashes(WithoutTrailingSlash(folder));
  if (os::FolderExists(path) && !os::RemoveFolder(path)) scanner_platform::DeleteTree(path);
}

// --- Archives ---

bool cContainerScans::ScanZip(int32_t lngSelfExtractOffset, ScanStep& s) {
  ++s.lngCurrentPackageDepth;
  return ScanPackage(std::make_shared<cZip>(), kSlotZip, lngSelfExtractOffset, s);
}

// The road has tested the size and counted the container already.
bool cContainerScans::ScanGZip(ScanStep& s) {
  return ScanPackage(std::make_shared<cGZip>(), kSlotGZip, 0, s);
}

bool cContainerScans::ScanTar(ScanStep& s) {
  return ScanPackage(std::make_shared<cTar>(), kSlotTar, 0, s);
}

bool cContainerScans::ScanRar(ScanStep& s) {
  if (!scanner_.RarSupported() || !rar_factory_) {
    scanner_.RaiseSkipMessage(s.result.strFullPathInfo, s.result.udeFileType, kNoRarMessage);
    return false;
  }
  const int32_t limit = scanner_.PackageLargestFileSize();
  if (limit < 1 || s.result.lngFileSize > limit) {
    scanner_.RaiseSkipMessage(s.result.strFullPathInfo, s.result.udeFileType, kPackageSizeMessage);
    return false;
  }
  ++s.lngCurrentPackageDepth;
  return ScanPackage(rar_factory_(), kSlotRar, 0, s);
}

bool cContainerScans::ScanCab(ScanStep& s) {
  // A cabinet too large to open was not looked at; say so.
  const int32_t limit = scanner_.PackageLargestFileSize();
  if (limit < 1 || s.result.lngFileSize > limit) {
    scanner_.RaiseSkipMessage(s.result.strFullPathInfo, s.result.udeFileType, kPackageSizeMessage);
    return false;
  }
  ++s.lngCurrentPackageDepth;
  return ScanPackage(std::make_shared<cCabReader>(), kSlotCab, 0, s);
}

bool cContainerScans::ScanPackage(std::shared_ptr<ArchiveReader> reader, ReaderSlot slot,
                                  int32_t lngSelfExtractOffset, ScanStep& s) {
  if (s.lngCurrentPackageDepth > scanner_.MaxPackageDepth()) {
    scanner_.RaiseSkipMessage(s.result.strFullPathInfo, s.result.udeFileType, kDepthMessage);
    return false;
  }
  if (!EnterNesting(s)) return false;
  NestingGuard nested(nesting_);
  ThreatScanResult& r = s.result;
  const std::wstring strFile = s.strFile;
  const int32_t containerType = r.udeFileType;
  int32_t item = 0, count = 0;
  std::wstring itemFile, folder;
  try {
    AttachListener(slot, reader);
    reader->SetSelfExtractOffset(lngSelfExtractOffset - 1);
    if (!reader->GetContents(strFile)) {
      scanner_.RaiseSkipMessage(r.strFullPathInfo, containerType, kNoContentsMessage);
      return false;
    }
    if (scanner_.Cancel()) {
      scanner_.YieldOnce();
      return false;
    }
    // Read once: a reader may walk the whole archive to answer.
    count = reader->FileCount();
    if (count <= 0) {
      scanner_.RaiseSkipMessage(r.strFullPathInfo, containerType, kEmptyArchiveMessage);
      return false;
    }
    const std::wstring key = scanner_.FolderKey(strFile);
    const std::wstring base = key.empty() ? L"" : scanner_.UnpackFolder();
    if (base.empty()) {
      scanner_.RaiseSkipMessage(r.strFullPathInfo, containerType, kTempFolderMessage);
      return false;
    }
    // Our readers make the folder when they first write a file: a container
    // whose entries all stay in memory costs no folder made and removed.
    folder = base + key;
    if (!reader->MakesItsFolder()) FileFuncs().MakePath(folder);
    reader->SetIgnorePasswordProtected(!scanner_.PackagePassword());
    const bool found = UnpackAndScan(*reader, count, folder, s, item, itemFile);
    RemoveUnpacked(folder);
    return found;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Package)o_lngItems=" + std::to_wstring(item) +
                             L",o_strItemFile=" + itemFile + L",strFile=" + strFile +
                             L",o_strUniquePath=" + folder + L",lngCurrentPackageDepth=" +
                             std::to_wstring(s.lngCurrentPackageDepth));
    scanner_.NoteSkipped(r.strFullPathInfo, errors::Current().description);
    scanner_.RaiseProgress(strFile, containerType, item, count, errors::Current().description,
                           true);
    if (!folder.empty()) RemoveUnpacked(folder);
    return false;
  }
}

// Unpacks a few entries at a time and scans each as it comes back, so the
// budget of the file is charged before the next ones are written: the batch
// is as large as the bytes left allow at the largest entry seen so far.
bool cContainerScans::UnpackAndScan(ArchiveReader& reader, int32_t count,
                                    const std::wstring& folder, ScanStep& s, int32_t& item,
                                    std::wstring& itemFile) {
  ThreatScanResult& r = s.result;
  const std::wstring container = r.strFullPathInfo;
  const int32_t containerType = r.udeFileType;
  int32_t typeVar = containerType, sizeVar = 0;
  int64_t largest = 1;
  int32_t next = 1;
  std::vector<bool> selection(static_cast<size_t>(count) + 1, false);
  // Entries up to the scan's memory bound are scanned from memory (no file
  // made, read and removed for each), up to the batch bound at once.
  cMemoryEntries memory = MemoryEntriesOfScan();
  reader.SetMemoryEntries(&memory);
  struct Detach {
    ArchiveReader& reader;
    ~Detach() { reader.SetMemoryEntries(nullptr); }
  } detach{reader};
  while (next <= count) {
    memory.Clear();
    if (!scanner_.ChargeBudget(container, containerType, 0, 0)) return false;
    const int64_t room = scanner_.Budget().WrittenLeft() / std::max<int64_t>(largest, 1);
    const int32_t batch = static_cast<int32_t>(std::clamp<int64_t>(room, 1, kUnpackBatch));
    const int32_t last = std::min<int32_t>(count, next + batch - 1);
    std::fill(selection.begin(), selection.end(), false);
    for (int32_t i = next; i <= last; ++i) selection[static_cast<size_t>(i)] = true;
    // Nothing written for the batch shows below as refused entries; the
    // batches after it are still tried (one bad entry hides nothing else).
    // The reader itself stops at the bytes left (and at a cancel or the time
    // limit), so one entry of a hostile archive cannot write past the budget
    // before the scanner sees it.
    cUnpackBudget readerBudget(
        static_cast<uint64_t>(std::max<int64_t>(1, scanner_.Budget().WrittenLeft())), 0);
    readerBudget.SetStopTest(
        [this] { return scanner_.Cancel() || !scanner_.Budget().CheckTime(); });
    reader.SetBudget(&readerBudget);
    const int16_t status = reader.Unpack(selection, folder);
    reader.SetBudget(nullptr);
    const bool cut = status == kUnpackStoppedBudget || readerBudget.Spent();
    if (status == kUnpackNothing && next == 1 && last == count)
      scanner_.RaiseSkipMessage(container, containerType, kUnpackFailedMessage);
    // A reader that stops at a protected entry has written none after it:
    // those come again in the next batch.
    const bool stopped = status == kUnpackStoppedProtected;
    // A reader that unpacks everything whatever the selection has written
    // the rest too: scan it all in this pass.
    int32_t end = last;
    for (int32_t i = last + 1; i <= count; ++i)
      if (!reader.WrittenPath(i).empty()) end = i;
    for (item = next; item <= end; ++item) {
      std::wstring name = reader.FileName(item);
      if (TrimBlanks(name).empty()) name = L"(" + std::to_wstring(item) + L")";
      // The reader says where it wrote the entry; a stored name is never
      // turned into a path here.
      itemFile = reader.WrittenPath(item);
      std::wstring display = container + L"->" + name;
      scanner_.RaiseProgress(display, typeVar, item, count, L"", false);
      if (item % 2 == 0) scanner_.YieldOnce();
      if (scanner_.Cancel()) {
        scanner_.YieldOnce();
        scanner_.NoteSkipped(container, kCancelledMessage);
        return false;
      }
      if (itemFile.empty() || !basEntryName::IsBelowFolder(itemFile, folder)) {
        // Refused by the reader (an unknown method, a password, a damaged
        // entry, a name it cannot write): the archive is not scanned whole.
        scanner_.RaiseSkipMessage(display, containerType, kEntryRefusedMessage);
        if (stopped) {
          end = item;
          break;
        }
        continue;
      }
      // An entry kept in memory has no file (unless its scan makes one and
      // removes it again).
      const std::vector<uint8_t>* inMemory = memory.Find(item);
      const bool isFolder = !inMemory && os::FolderExists(itemFile);
      const int64_t written =
          inMemory   ? static_cast<int64_t>(inMemory->size())
          : isFolder ? 0
                     : static_cast<int64_t>(os::FileSize(itemFile).value_or(0));
      largest = std::max(largest, written);
      if (!scanner_.ChargeBudget(container, containerType, 1, written)) {
        if (!isFolder && !inMemory) FileFuncs().SafeKill(itemFile);
        return false;
      }
      const bool found = ScanItem(itemFile, isFolder, display, s, typeVar, sizeVar,
                                  s.lngCurrentPackageDepth, inMemory);
      if (!isFolder && !inMemory) FileFuncs().SafeKill(itemFile);
      if (found) {
        r.strFullPathInfo = display;
        return true;
      }
    }
    if (cut) {
      // What was written is scanned above; the rest of the archive is not.
      if (scanner_.Cancel()) {
        scanner_.NoteSkipped(container, kCancelledMessage);
        return false;
      }
      // A spent time shows in the check; else the reader stopped at the bytes left.
      if (scanner_.ChargeBudget(container, containerType, 0, 0))
        scanner_.ChargeBudget(container, containerType, 0, scanner_.Budget().WrittenLeft() + 1);
      return false;
    }
    next = end + 1;
  }
  return false;
}

// --- Mail files and mailboxes ---

bool cContainerScans::ScanEML(ScanStep& s) {
  if (!EnterNesting(s)) return false;
  NestingGuard nested(nesting_);
  const std::wstring mailFile = s.strFile;
  try {
    // A mailbox of several messages: each message is an item of its own, with
    // its own subject in the path, never one message with everyone's parts.
    if (auto head = os::ReadFile(mailFile, 0, 5); head && head->size() == 5 &&
                                                  std::memcmp(head->data(), "From ", 5) == 0) {
      if (auto raw = os::ReadFile(mailFile)) {
        const std::string_view text(reinterpret_cast<const char*>(raw->data()), raw->size());
        const auto messages = cMIME::MailboxMessages(text);
        if (messages.size() > 1) return ScanMailboxMessages(s, text, messages);
      }
    }
    // A parser per mail: a mail attached to this one gets its own.
    cMIME mime;
    if (!mime.Parse(mailFile)) return false;
    return ScanMailParts(s, mailFile, mime);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.EML)" + mailFile);
    scanner_.RaiseProgress(mailFile, s.result.udeFileType, 0, 0, errors::Current().description,
                           true);
    return false;
  }
}

bool cContainerScans::ScanMailParts(ScanStep& s, const std::wstring& mailFile, const cMIME& mime) {
  ThreatScanResult& r = s.result;
  int32_t typeVar = r.udeFileType, sizeVar = 0;
  r.strFullPathInfo += L"->邮件:" + mime.Subject();
  const std::vector<cAttachment>& attachments = mime.AttachmentContents();
  const int32_t parts = static_cast<int32_t>(attachments.size());
  bool found = false;
  for (int32_t index = 1; index <= parts && !found; ++index) {
    cAttachment part = attachments[static_cast<size_t>(index - 1)];
    if (!part.Name().empty()) part.SetContentType(1);
    // A base64 text part is a file as every mail program saves it, and a
    // quoted-printable one holds bytes that the mail file shows only encoded.
    if (part.ContentType() != 1 && part.ContentEncoding() != 1 && part.ContentEncoding() != 3)
      continue;
    const std::wstring key = scanner_.FolderKey(mailFile);
    const std::wstring base = key.empty() ? L"" : scanner_.UnpackFolder();
    if (base.empty()) {
      scanner_.RaiseProgress(mailFile, typeVar, index, parts,
                             kAttachmentFailedMessage + part.Name(), true);
      continue;
    }
    const std::wstring display = r.strFullPathInfo + L"->附件:" + part.Name();
    scanner_.RaiseProgress(display, typeVar, index, parts, L"", false);
    const std::wstring temp = base + key + L".tmp";
    const std::vector<uint8_t> content = part.Content();
    if (!scanner_.ChargeBudget(display, typeVar, 1, static_cast<int64_t>(content.size()))) break;
    // An attachment within the memory bound is scanned from memory, as an
    // archive's entry is (a step that needs a file writes one and removes it).
    const bool inMemory = MemoryEntriesOfScan().Fits(content.size());
    if (!inMemory && !FileFuncs().SaveBytesToFile(temp, content, true)) {
      scanner_.RaiseSkipMessage(display, typeVar, kAttachmentFailedMessage + part.Name());
      continue;
    }
    // An attachment counts its containers afresh.
    int32_t counter = 1;
    std::wstring itemDisplay = r.strFullPathInfo;
    found = ScanItem(temp, false, itemDisplay, s, typeVar, sizeVar, counter,
                     inMemory ? &content : nullptr);
    if (found) r.strFullPathInfo = display;
    if (!inMemory) FileFuncs().SafeKill(temp);
  }
  if (!found && mime.PartlyRead())
    scanner_.RaiseSkipMessage(r.strFullPathInfo, typeVar, kMailUnreadMessage);
  return found;
}

bool cContainerScans::ScanMailMessage(ScanStep& s, std::string_view message) {
  cMIME mime;
  if (!mime.ParseBytes(message)) return false;
  return ScanMailParts(s, s.strFile, mime);
}

// Messages are parsed in memory: a mailbox of countless small messages costs
// no file per message, and the time limit and a cancel are asked before each.
bool cContainerScans::ScanMailboxMessages(ScanStep& s, std::string_view raw,
                                          const std::vector<std::pair<size_t, size_t>>& messages) {
  ThreatScanResult& r = s.result;
  for (size_t k = 0; k < messages.size(); ++k) {
    const auto [begin, end] = messages[k];
    if (!scanner_.ChargeBudget(r.strFullPathInfo, r.udeFileType, 1, 0)) return false;
    if (k % 2 == 1) scanner_.YieldOnce();
    if (scanner_.Cancel()) {
      scanner_.NoteSkipped(r.strFullPathInfo, kCancelledMessage);
      return false;
    }
    // Each message starts from the mailbox's own path.
    ThreatScanResult item = r;
    ScanStep message{s.scanner, s.strFile, item, s.blnResponse, s.lngCurrentPackageDepth};
    if (ScanMailMessage(message, raw.substr(begin, end - begin))) {
      r = item;
      return true;
    }
  }
  return false;
}

bool cContainerScans::ScanFoxmail(ScanStep& s) {
  if (!EnterNesting(s)) return false;
  NestingGuard nested(nesting_);
  const std::wstring boxFile = s.strFile;
  int32_t index = 0, count = 0;
  try {
    cFoxmailMailBox box;
    count = box.ParseFoxmailMailBox(boxFile);
    if (count < 1) return false;
    os::ReadOnlyFile in(boxFile);
    if (!in.IsOpen()) {
      scanner_.RaiseSkipMessage(s.result.strFullPathInfo, s.result.udeFileType,
                                kUnpackFailedMessage);
      return false;
    }
    bool found = false;
    for (index = 0; index < count && !found; ++index) {
      const cFoxmailMailBox::Entry& e = box.Items()[static_cast<size_t>(index)];
      // A range that holds nothing (a box shorter than a separator) is no message.
      if (e.first < 1 || e.last < e.first) continue;
      const size_t size = static_cast<size_t>(e.last - e.first + 1);
      if (!scanner_.ChargeBudget(s.result.strFullPathInfo, s.result.udeFileType, 1, 0)) break;
      if (index % 2 == 1) scanner_.YieldOnce();
      if (scanner_.Cancel()) {
        scanner_.NoteSkipped(s.result.strFullPathInfo, kCancelledMessage);
        return false;
      }
      std::string message(size, '\0');
      message.resize(in.ReadAt(static_cast<uint64_t>(e.first - 1), message.data(), size));
      // Each message starts from the box's own path, as a mailbox's do.
      ThreatScanResult item = s.result;
      ScanStep step{s.scanner, s.strFile, item, s.blnResponse, s.lngCurrentPackageDepth};
      if ((found = ScanMailMessage(step, message))) s.result = item;
    }
    return found;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Foxmail)" + boxFile);
    scanner_.RaiseProgress(boxFile, s.result.udeFileType, index, count,
                           errors::Current().description, true);
    return false;
  }
}

// --- ISO 9660 images ---

bool cContainerScans::ScanISO(ScanStep& s) {
  if (!EnterNesting(s)) return false;
  NestingGuard nested(nesting_);
  ThreatScanResult& r = s.result;
  const std::wstring image = s.strFile;
  const int32_t imageType = r.udeFileType;
  // A reader per image: an image inside this one gets its own walk.
  auto reader = std::make_shared<cISO9660Reader>();
  m_ucmISOExtract = reader;
  auto ignored = reader->ReadProgress.Subscribe([](int16_t) {});
  scanner_.RaiseProgress(image, imageType, 0, 0, kReadingISOMessage, false);
  reader->SetStopTest([this] { return scanner_.Cancel() || !scanner_.Budget().CheckTime(); });
  if (!reader->ReadISO(image)) {
    scanner_.RaiseProgress(image, imageType, 0, 0, kISOFailedMessage, false);
    // An image whose structure could not be read was not looked into.
    scanner_.NoteSkipped(r.strFullPathInfo, kISOFailedMessage);
    m_ucmISOExtract.reset();
    return false;
  }
  scanner_.RaiseProgress(image, imageType, 0, 0, kISOReadMessage, false);
  if (reader->Stopped()) {
    // The walk stopped part way: nothing of the image is taken as seen.
    if (scanner_.Cancel())
      scanner_.NoteSkipped(r.strFullPathInfo, kCancelledMessage);
    else
      scanner_.ChargeBudget(r.strFullPathInfo, imageType, 0, 0);
    m_ucmISOExtract.reset();
    return false;
  }
  // The files below a directory cut for depth were never listed.
  for (const std::wstring& cut : reader->CutDirectories())
    scanner_.RaiseSkipMessage(r.strFullPathInfo + L"->" + cut.substr(1), imageType,
                              kISOTooDeepMessage);
  const std::vector<std::wstring> files = reader->Files();
  const std::wstring key = scanner_.FolderKey(image);
  const std::wstring base = key.empty() ? L"" : scanner_.UnpackFolder();
  if (base.empty()) {
    scanner_.RaiseSkipMessage(r.strFullPathInfo, imageType, kTempFolderMessage);
    m_ucmISOExtract.reset();
    return false;
  }
  const std::wstring folder = base + key + L"\\";
  os::MakeFolders(folder);
  const int32_t highest = static_cast<int32_t>(files.size()) - 1;
  int32_t typeVar = imageType, sizeVar = 0;
  bool found = false;
  for (int32_t index = 0; index <= highest; ++index) {
    std::wstring name;
    int64_t start = 0, size = 0;
    if (!reader->ParseFile(static_cast<size_t>(index), name, start, size)) continue;
    if (!name.empty() && name.front() == L'\\') name.erase(0, 1);
    const std::wstring entry = folder + name;
    std::wstring display = r.strFullPathInfo + L"->" + name;
    scanner_.RaiseProgress(display, typeVar, index, highest, L"", false);
    if (index % 2 == 0) scanner_.YieldOnce();
    if (scanner_.Cancel()) {
      scanner_.YieldOnce();
      scanner_.NoteSkipped(r.strFullPathInfo, kCancelledMessage);
      break;
    }
    // An image without files lists one empty entry; it names the folder itself.
    if (!basEntryName::IsBelowFolder(entry, folder)) continue;
    const size_t slash = entry.rfind(L'\\');
    os::MakeFolders(entry.substr(0, slash + 1));
    if (!scanner_.ChargeBudget(display, imageType, 1, size)) break;
    if (!reader->ExtractFile(static_cast<size_t>(index), entry)) {
      scanner_.RaiseSkipMessage(display, imageType, kEntryRefusedMessage);
      continue;
    }
    found = ScanItem(entry, false, display, s, typeVar, sizeVar, s.lngCurrentPackageDepth);
    FileFuncs().SafeKill(entry);
    if (found) {
      r.strFullPathInfo = display;
      break;
    }
  }
  scanner_platform::DeleteTree(basHelper2::NormalizeSlashes(WithoutTrailingSlash(folder)));
  m_ucmISOExtract.reset();
  return found;
}
