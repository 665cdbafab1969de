// The scanner's container scans: archives through the ArchiveReader contract
// (ZIP, GZip, TAR, cabinet, and any further reader such as RAR), mail files,
// mailboxes, ISO images, installer packages and compiled help files. Each one unpacks into a folder
// below the scanner's own unpack folder, feeds every item back into the
// per-file road (ScanThreatEx) and builds the display path of what it finds.
//
// One object per scanner (cThreatScanner::Containers()); it fills the
// scanner's container rows when it is made. User-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/archive/archive_reader.h"
#include "scanner/road/threat_scanner.h"

class cMIME;

class cISO9660Reader;
class cMSI;
namespace basZipDiskIO {
class cUnpackOutput;
}

class cContainerScans {
 public:
  // Containers open inside one another at once. MaxPackageDepth counts the
  // containers on the path to an item, but mail attachments, ISO images
  // and installer packages do not test it and attachments restart it; this
  // cap bounds every chain (a mail in a mail in a mail ..., an archive that
  // holds itself) whatever the options say.
  static constexpr int32_t kMaxContainerNesting = 16;

  // The reader kinds, one listener slot each.
  enum ReaderSlot : int { kSlotZip, kSlotGZip, kSlotTar, kSlotRar, kSlotCab, kSlotCount };

  explicit cContainerScans(cThreatScanner& scanner);
  ~cContainerScans();
  cContainerScans(const cContainerScans&) = delete;
  cContainerScans& operator=(const cContainerScans&) = delete;

  // Passes a cancel request to the readers in the listener slots and to the
  // current archive reader.
  void PassCancel(bool cancel);

  // --- Archives (each answers true when an entry held a threat) ---
  bool ScanZip(int32_t lngSelfExtractOffset, ScanStep& step);
  bool ScanGZip(ScanStep& step);
  bool ScanTar(ScanStep& step);
  // Adds 1 to the counter itself after the size test; our own cabinet reader.
  bool ScanCab(ScanStep& step);
  // Without the RAR library a message and false; otherwise like ScanCab with a
  // reader from the RAR reader factory.
  bool ScanRar(ScanStep& step);
  // The RAR reader plugs in here: SetRarReaderFactory([] { return std::make_shared<cUnRar>(); }).
  void SetRarReaderFactory(std::function<std::shared_ptr<ArchiveReader>()> factory) {
    rar_factory_ = std::move(factory);
  }
  // Unpacks any archive reader into the unpack folder and scans its entries;
  // the reader listens through the given slot. A further archive family
  // plugs in with one row: SetTypeHandler(code, [..](ScanStep& s) {
  //   ++s.lngCurrentPackageDepth; return c.ScanPackage(std::make_shared<R>(), slot, 0, s); }).
  bool ScanPackage(std::shared_ptr<ArchiveReader> reader, ReaderSlot slot,
                   int32_t lngSelfExtractOffset, ScanStep& step);

  // --- Mail, mailboxes, images, installers ---
  bool ScanEML(ScanStep& step);
  bool ScanFoxmail(ScanStep& step);
  bool ScanISO(ScanStep& step);
  // Windows builds only.
  bool ScanMSI(ScanStep& step);

  // One installer package's walk over its streams (ScanMSI): where the
  // streams worth a scan are written, and what the walk came to.
  struct InstallerWalk {
    std::wstring container;  // the package's display path
    int32_t containerType = 0;
    // Below the unpack folder, the package's own; empty: nothing is scanned.
    std::wstring folder;
    basZipDiskIO::cUnpackOutput* output = nullptr;  // writes below folder
    bool threat = false;  // a stream held a threat
    bool spent = false;   // the file's budget refused a stream
    // Before a stream's name: an installer's data, or another compound
    // file's (an older Office document is no installer).
    std::wstring tag = L"->MSI包数据:";
  };
  // The installer reader's FoundResource handler (Windows builds only): every
  // stream is charged to the file's budget; one that types as an executable,
  // archive, mail or similar is written below walk.folder, scanned and
  // removed again. A threat in it is named "<package>->MSI包数据:StreamNNNN"
  // (another compound file's "->复合文档数据:StreamNNNN") in strFullPathInfo; a threat, a cancel or a spent budget stops the walk.
  // The ten variables from strFullPathInfo on are the package scan's own.
  void OnInstallerStreamFound(InstallerWalk& walk, int32_t lngTotal, int32_t lngItem,
                              const std::wstring& strCLSID, std::vector<uint8_t>& bytData,
                              bool blnExtract, bool& blnCancelSearch,
                              std::wstring& strFullPathInfo, std::wstring& strThreat,
                              int32_t& lngIndex, int32_t& lngStreamIndex, int32_t& lngStreamType,
                              int32_t& lngRisks, int32_t& lngCurrentPackageDepth, bool& blnSkipped,
                              std::wstring& strSig, int32_t& lngFileSize);
  // Compiled help files; Windows builds only (the files are listed and
  // removed through the platform's file search).
  bool ScanCHM(ScanStep& step);

  // Counts one nested level (a container, or the resources of an executable)
  // for its lifetime; Entered() is false, with the skip message, when
  // kMaxContainerNesting levels are open already.
  class Nested {
   public:
    Nested(cContainerScans& c, ScanStep& step) : c_(c), entered_(c.EnterNesting(step)) {
      if (entered_) ++c_.nesting_;
    }
    ~Nested() {
      if (entered_) --c_.nesting_;
    }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    bool Entered() const { return entered_; }

   private:
    cContainerScans& c_;
    bool entered_;
  };

  // The reader in a listener slot and the current archive reader (tests look).
  ArchiveReader* SlotReader(ReaderSlot slot) const {
    return const_cast<cContainerScans*>(this)->SlotOf(slot).reader.get();
  }
  ArchiveReader* CurrentReader() const { return current_.get(); }
  int32_t Nesting() const { return nesting_; }

 private:
  struct Slot {
    std::shared_ptr<ArchiveReader> reader;
    Event<const std::wstring&, const std::wstring&, const std::wstring&, bool>::Connection progress;
    Event<std::wstring&>::Connection password;
    Event<const std::wstring&, double, int32_t, const std::wstring&>::Connection found;
  };
  // Counts one container open for its lifetime.
  class NestingGuard {
   public:
    explicit NestingGuard(int32_t& n) : n_(n) { ++n_; }
    ~NestingGuard() { --n_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    int32_t& n_;
  };

  void InstallRows();
  void InstallPlatformRows();  // cabinet and installer rows where the platform has them
  Slot& SlotOf(ReaderSlot slot);
  void AttachListener(ReaderSlot slot, const std::shared_ptr<ArchiveReader>& reader);
  // False (with a message) when kMaxContainerNesting containers are open.
  bool EnterNesting(ScanStep& step);
  // A whole scan of one entry file: the caller's results go in and come back,
  // the type and size go to the scan's own variables.
  // Unpacks the archive's entries batch by batch into folder and scans each;
  // item and itemFile follow the entry in hand (for the caller's log).
  bool UnpackAndScan(ArchiveReader& reader, int32_t count, const std::wstring& folder,
                     ScanStep& step, int32_t& item, std::wstring& itemFile);
  // An empty store of entries kept in memory, bounded by the scan's limits.
  cMemoryEntries MemoryEntriesOfScan() const;
  // Removes an unpack folder if it was made: an empty one at once, else with
  // everything in it.
  void RemoveUnpacked(const std::wstring& folder);
  // The messages of a mailbox file, each scanned as a mail of its own.
  bool ScanMailboxMessages(ScanStep& step, std::string_view raw,
                           const std::vector<std::pair<size_t, size_t>>& messages);
  // One parsed mail's parts, under the display path of step (mailFile names
  // the mail or the mailbox it came from).
  bool ScanMailParts(ScanStep& step, const std::wstring& mailFile, const cMIME& mime);
  // One message of a mailbox, parsed in memory (no file per message); the
  // step's result takes the finding.
  bool ScanMailMessage(ScanStep& step, std::string_view message);
  // inMemory: the entry's content, kept in memory by the reader (file names
  // where it would be).
  bool ScanItem(std::wstring file, bool isFolder, std::wstring& displayPath,
                ScanStep& step, int32_t& typeVar, int32_t& sizeVar, int32_t& counter,
                const std::vector<uint8_t>* inMemory = nullptr);

  cThreatScanner& scanner_;
  // The reader slots, one per archive family.
  Slot m_ucmZip, m_ucmGZip, m_ucmTar, m_ucmRar, m_ucmCab;
  std::shared_ptr<ArchiveReader> current_;
  std::shared_ptr<cISO9660Reader> m_ucmISOExtract;
  std::shared_ptr<cMSI> m_ucmMSI;
  std::function<std::shared_ptr<ArchiveReader>()> rar_factory_;
  int32_t nesting_ = 0;
};
