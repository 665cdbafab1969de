// The file scanner object: scan options as properties, the per-file road that
// carries a file (and every item taken out of it) to a verdict, and the events
// through which it reports progress.
//
// The road owns one dispatch table indexed by FileTypeCode. Its built-in rows
// are the MD5 and pattern scans, shortcuts, animated cursors and extension
// plug-ins; the container rows (GZip, ZIP, RAR, cabinet, help files, TAR,
// mail, mailboxes, compound files, ISO images) and the executable extras
// (resources, self-extractors, embedded executables, heuristic) are hooks that
// the readers and the PE analyser fill through SetTypeHandler and
// ExecutableHooks. An empty hook does nothing, as a switched-off option would.
//
// One thread at a time per object; scanners of their own scan side by side
// on several threads (the headless scan's workers).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detection/file_type.h"
#include "detection/known_clean.h"
#include "foundation/event.h"
#include "scanner/road/scan_budget.h"
#include "scanner/road/threat_scan_result.h"

class cThreatScanner;
class cContainerScans;

// 0 the file itself or an executable embedded in it, 1 an alternate data stream.
enum ThreatStreamType : int32_t { kStreamFile = 0, kStreamNTFS = 1 };

// One level of the road as a type handler sees it.
struct ScanStep {
  cThreatScanner& scanner;
  std::wstring& strFile;
  ThreatScanResult& result;
  bool blnResponse;
  // Containers open on the path down to this level. A container step raises
  // it for its items; the road gives each of its steps a copy of the level's
  // own, so siblings never count each other's containers.
  int32_t& lngCurrentPackageDepth;
  int32_t lngOffsetPos = 0;  // self-extract offset of a carved archive (0 otherwise)
};

// Answers true when the item held a threat.
using ScanTypeHandler = std::function<bool(ScanStep&)>;

// One piece of an executable split at the executables embedded in it.
struct ExecutablePiece {
  std::wstring strFile;   // the piece's file in the work folder
  std::wstring BaseName;  // its base name (for the display path)
  int32_t EndPos = 0;     // 1-based position of its last byte in the executable
};

// Out-values of the behaviour heuristic.
struct BehaviorVerdict {
  bool blnFound = false;
  int32_t lngRisks = 0;
  std::wstring strThreatName;
  std::wstring strResults;
  bool blnMalicious = false;
  bool blnCorrupted = false;
  bool blnPackedPE = false;
  bool blnUnknownPackedPE = false;
};

// Pieces of one executable scanned at most; the cutter writes one more (the
// rest of the file) so that the road sees and says the cut.
constexpr size_t kMaxExecutablePieces = 64;

// The executable extras of the road, filled by the PE analyser's area.
struct ExecutableHooks {
  // Resources of an executable (true: a payload held a threat).
  ScanTypeHandler ScanResources;
  // Carves an archive appended to the executable to carvePath; answers 9, 11
  // or 14 with offset set, or 2 when there is none.
  std::function<int32_t(const std::wstring& file, int32_t size, int32_t& offset,
                        const std::wstring& carvePath)>
      ExtractSelfPackage;
  // Writes pieces of the executable to folder: mode 0 the first piece (a new
  // list), mode 1 the further pieces from the 1-based start on (appended).
  // Makes the folder when it writes a piece; the road removes it afterwards.
  std::function<bool(const std::wstring& file, const std::wstring& folder, int32_t mode,
                     int32_t start, std::vector<ExecutablePiece>& list)>
      ExtractStreams;
  // The behaviour heuristic (the road passes the level's file type).
  std::function<void(const std::wstring& file, int32_t size, int32_t streamType,
                     const std::wstring& displayPath, int32_t depth, BehaviorVerdict& verdict)>
      ScanBehaviors;
};

class cThreatScanner {
 public:
  cThreatScanner();
  ~cThreatScanner();
  cThreatScanner(const cThreatScanner&) = delete;
  cThreatScanner& operator=(const cThreatScanner&) = delete;

  // strFile, udeFileType, lngCurrent, lngTotal, strMessage, blnError, blnCancel
  Event<const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool, bool&> Progress;
  Event<std::wstring&, int32_t> PackageFile;
  Event<const std::wstring&> RequireScanFile;

  // --- Options ---
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v);
  bool RarSupported() const { return rar_supported_; }
  bool CHMSupported() const { return chm_supported_; }
  const std::wstring& TempUnpackPath() const { return temp_unpack_path_; }
  void SetTempUnpackPath(const std::wstring& v) { temp_unpack_path_ = v; }
  bool IdentifyFileFormat() const { return identify_file_format_; }
  void SetIdentifyFileFormat(bool v) { identify_file_format_ = v; }
  bool IncludePEResources() const { return include_pe_resources_; }
  void SetIncludePEResources(bool v) { include_pe_resources_ = v; }
  bool IncludePEStreams() const { return include_pe_streams_; }
  void SetIncludePEStreams(bool v) { include_pe_streams_ = v; }
  bool IncludeNTFSStreams() const { return include_ntfs_streams_; }
  void SetIncludeNTFSStreams(bool v);
  bool IncludeHiddenObject() const { return include_hidden_object_; }
  void SetIncludeHiddenObject(bool v);
  bool UseDavazezDetect() const { return use_davazez_detect_; }
  void SetUseDavazezDetect(bool v);
  bool IncludeMailbox() const { return include_mailbox_; }
  void SetIncludeMailbox(bool v) { include_mailbox_ = v; }
  bool IncludeCHM() const { return include_chm_; }
  void SetIncludeCHM(bool v) { include_chm_ = v; }
  bool IncludeMSI() const { return include_msi_; }
  void SetIncludeMSI(bool v) { include_msi_ = v; }
  bool IncludeISO() const { return include_iso_; }
  void SetIncludeISO(bool v) { include_iso_ = v; }
  bool IncludeThreatUserDB() const { return include_threat_user_db_; }
  void SetIncludeThreatUserDB(bool v) { include_threat_user_db_ = v; }
  bool IncludeCorruptedFile() const { return include_corrupted_file_; }
  void SetIncludeCorruptedFile(bool v) { include_corrupted_file_ = v; }
  bool IncludePackedFile() const { return include_packed_file_; }
  void SetIncludePackedFile(bool v) { include_packed_file_ = v; }
  bool IdentifyUnknownPackedPE() const { return identify_unknown_packed_pe_; }
  void SetIdentifyUnknownPackedPE(bool v) { identify_unknown_packed_pe_ = v; }
  bool IncludeShortcut() const { return include_shortcut_; }
  void SetIncludeShortcut(bool v) { include_shortcut_ = v; }
  bool IncludeHTMLScript() const { return include_html_script_; }
  void SetIncludeHTMLScript(bool v) { include_html_script_ = v; }
  bool IncludeSelfExtractExe() const { return include_self_extract_exe_; }
  void SetIncludeSelfExtractExe(bool v) { include_self_extract_exe_ = v; }
  bool PackagePassword() const { return package_password_; }
  void SetPackagePassword(bool v) { package_password_ = v; }
  int32_t ProvocativeHeuristic() const { return provocative_heuristic_; }
  void SetProvocativeHeuristic(int32_t v);  // 0 to 100; others ignored
  // The most containers that may stand on the path to an item, the one being
  // opened included (lngCurrentPackageDepth counts them); a deeper one is
  // left closed with kDepthMessage.
  int32_t MaxPackageDepth() const { return max_package_depth_; }
  void SetMaxPackageDepth(int32_t v) { max_package_depth_ = v; }
  int32_t MD5LargestFileSize() const { return md5_largest_file_size_; }
  void SetMD5LargestFileSize(int32_t v) { md5_largest_file_size_ = v; }
  int32_t PackageLargestFileSize() const { return package_largest_file_size_; }
  void SetPackageLargestFileSize(int32_t v) { package_largest_file_size_ = v; }
  int32_t HexLargestFileSize() const { return hex_largest_file_size_; }
  void SetHexLargestFileSize(int32_t v) { hex_largest_file_size_ = v; }
  // The work allowed per top-level file (bytes written, entries, time).
  const ScanBudgetLimits& BudgetLimits() const { return budget_limits_; }
  void SetBudgetLimits(const ScanBudgetLimits& v) { budget_limits_ = v; }
  // Program-wide flags shared by every scanner.
  bool DebugMode() const;
  void SetDebugMode(bool v);
  bool DetailLog() const;
  void SetDetailLog(bool v);
  bool NoRecoverInfectedFiles() const;
  void SetNoRecoverInfectedFiles(bool v);

  // Takes every option of other (the properties above, the budget limits
  // and the unpack root), so this scanner scans as other does; its own
  // state (unpack folder, notes, listeners) stays its own.
  void CopyOptionsFrom(const cThreatScanner& other);

  // --- Engine state ---
  std::wstring ThreatDBCoreVersion() const;
  std::wstring ThreatPHVersion() const;
  bool ProvocativeHeuristicReady() const;
  bool ThreatDBCacheReady() const;
  // How far these settings look into a file: what a clean mark made by this
  // scanner records, and what a mark must cover to let it skip a file.
  basCoreEngine::CleanMarkDepth MarkDepth() const;
  // True when the row of the type refuses a file of this size for its size
  // (the archive size limit, the MD5 size limit of the raw rows).
  bool RefusedForSize(int32_t fileType, uint64_t size) const;
  // The MD5 is on the user threat list and this scanner reports such files.
  bool UserListed(const std::wstring& md5) const;
  bool EngineReady() const;
  void StartScanner() {}
  std::wstring GetThreatCategoryName(const std::wstring& strThreatName, int32_t lngIndex);

  // --- Scans ---
  bool ScanThreat2(std::wstring& strFile, const std::wstring& strText, ThreatScanResult& r,
                   bool blnResponse);
  // True while a ScanThreat2 of this scanner runs (it may be yielding).
  bool Scanning() const { return scanning_ > 0; }
  bool ScanThreatEx(std::wstring& strFile, ThreatScanResult& r, bool blnResponse,
                    int32_t& lngCurrentPackageDepth);
  int32_t GetFileType(int32_t lngFileSize, const std::wstring& strFile);
  int32_t GetFileTypeEx2(const std::wstring& strFile);
  bool ScanRawText(const std::wstring& strText, std::wstring& strThreat, int32_t& lngIndex,
                   bool blnResponse);
  bool ScanRawFile(const std::wstring& strFile, int32_t lngFileSize, int32_t udeFileType,
                   ThreatScanResult& r, bool blnResponse);
  bool ScanRawFileEx(const std::wstring& strFile, int32_t lngFileSize, int32_t udeFileType,
                     int32_t& lngMatchPos, ThreatScanResult& r, bool blnResponse);
  bool ScanNTFSStreams(std::wstring& strFile, bool blnIsFolder, ThreatScanResult& r,
                       int32_t& lngCurrentPackageDepth);
  // The behaviour heuristic for callers outside the road (the analysis page):
  // judges the file whatever the threshold, with the file type given (the
  // caller's own typing). While the rules are not loaded the verdict stays as
  // it came in.
  void ScanBehaviors(const std::wstring& strFile, int32_t lngFileSize, int32_t udeStreamType,
                     BehaviorVerdict& verdict);
  void ScanAutoRunInf(const std::wstring& folder);

  // --- Completeness of the last top-level file ---
  // One part of the file that was not scanned (a limit, a budget, a refused
  // or unreadable entry, an error) and why.
  struct SkipNote {
    std::wstring path;
    std::wstring message;
  };
  // The notes of the last top-level file (the first kKeptSkipNotes of them);
  // empty when the file was scanned whole.
  const std::vector<SkipNote>& SkipNotes() const { return skip_notes_; }
  bool LastScanComplete() const { return skipped_parts_ == 0; }
  uint64_t SkippedParts() const { return skipped_parts_; }
  static constexpr size_t kKeptSkipNotes = 32;
  // The budget of the current top-level file (the container and resource
  // steps charge it).
  cScanBudget& Budget() { return budget_; }
  // Records that a part of the current file was not scanned and tells the
  // listeners (an error progress message); such a file is never clean and
  // no level holding it enters the known-clean buffer.
  void RaiseSkipMessage(const std::wstring& file, int32_t type, const std::wstring& message);
  // Records the skip without a message (the caller has raised its own).
  void NoteSkipped(const std::wstring& file, const std::wstring& message);
  // Charges entries and written bytes and checks the time; false (with the
  // skip message, once) when the budget is spent.
  bool ChargeBudget(const std::wstring& file, int32_t type, int64_t entries, int64_t written);

  // --- Seams ---
  // Fills the row of one file type (types 0 to 63; 64 and above share the row
  // of 64). A container row keeps the road's gate in front of the handler (its
  // option, the size limit, the container counter); any other row's built-in
  // work is replaced by the handler.
  void SetTypeHandler(int32_t fileType, ScanTypeHandler handler);
  ExecutableHooks& Executable() { return executable_; }
  // The ISO probe of the typing (the ISO reader's IsISO); none: never ISO.
  void SetISOProbe(std::function<bool(const std::wstring&)> probe) { iso_probe_ = std::move(probe); }
  // Resolves a shortcut file to its target; false when it does not resolve.
  // The Windows build sets the shell's resolver at construction.
  void SetShortcutResolver(std::function<bool(const std::wstring&, std::wstring&)> resolver) {
    shortcut_resolver_ = std::move(resolver);
  }
  // Lets the message loop run (the window side sets it).
  void SetYield(std::function<void()> yield) { yield_ = std::move(yield); }
  // Yields to the message loop once (the executable steps' DoEvents).
  void DoEvents() { YieldOnce(); }
  // Archive readers report through this (strFile, strZip, strMessage, blnError).
  void RelayArchiveProgress(const std::wstring& strFile, const std::wstring& strZip,
                            const std::wstring& strMessage, bool blnError);

  // The folder key of a path: MD5 text of the lower-cased path.
  std::wstring FolderKey(const std::wstring& path);
  // This scanner's own sub-folder of TempUnpackPath (ending with "\"), made on
  // first use; everything a scan unpacks goes below it, and destruction removes
  // it. Empty when it cannot be made. Its name carries this process's id
  // ("S" + id + "-" + 12 random hexadecimal digits), so a later start can
  // tell the folders of a run that was killed.
  std::wstring UnpackFolder();
  // Removes, below TempUnpackPath, the scan folders whose process no longer
  // runs (what a killed run left); folders of running processes, folders of
  // other names and links stay. Answers how many went.
  int32_t RemoveStaleUnpackFolders();
  // The container scans (archives, mail, images, installers).
  cContainerScans& Containers() { return *containers_; }
  static constexpr int32_t kTypeRows = 65;

 private:
  friend class cContainerScans;
  friend class cPEScanAdapter;
  struct Level;
  // When TempUnpackPath is a link, moves this scanner to a fresh root beside
  // it (or to none when that cannot be made); true when the root was a link.
  bool LeaveLinkedRoot();
  void Trace(const wchar_t* step);
  void YieldOnce();
  void RaiseProgress(const std::wstring& file, int32_t type, int32_t current, int32_t total,
                     const std::wstring& message, bool error);
  bool RunTypeRow(ScanStep& step);
  void InstallBuiltInRows();
  int32_t TypeOfBytes(Level& level);
  // What the signatures do not name but the content shows: a TAR of any
  // format (its header's checksum) and a ZIP behind other bytes (its end
  // record); kFileTypeNoMatch otherwise.
  int32_t TypeBehindSignatures(Level& level);
  // True when a ZIP archive ends the level's file, whatever its own format.
  bool EndsAsZip(Level& level);
  // A RAR archive or a cabinet in what the level's own format (ownType)
  // leaves unexplained, copied to target: its type (11 or 14) with the
  // copy's size in carved, or kFileTypeNoMatch. A stretch above largest
  // bytes is not searched.
  int32_t CarveAppendedArchive(Level& level, int32_t ownType, int64_t largest,
                               const std::wstring& target, int64_t& carved);
  bool ScanRawFileLevel(Level& level, int32_t type, ThreatScanResult& r, bool blnResponse);
  bool ScanRawFileExLevel(Level& level, int32_t type, int32_t& lngMatchPos, ThreatScanResult& r,
                          bool blnResponse);
  bool ScanByExtension(const std::wstring& strFile, int32_t lngFileSize, int32_t udeFileType,
                       ThreatScanResult& r, bool blnResponse);
  bool RowNests(int32_t fileType) const;
  // True when the type's row reads nothing but the level's bytes, so an
  // entry kept in memory needs no file for it.
  bool InMemoryRow(int32_t fileType) const;
  // ScanThreatEx of an archive entry kept in memory: path names where its
  // file would be (below the unpack folder); a file is made there only when
  // a step needs one, and removed again.
  bool ScanEntryBytes(std::wstring& path, const std::vector<uint8_t>& bytes, ThreatScanResult& r,
                      bool blnResponse, int32_t& lngCurrentPackageDepth);
  bool ScanSelfExtract(ScanStep& step, int32_t ownSize, int32_t& carvedType);
  bool ScanExecutablePieces(ScanStep& step, int32_t ownSize, bool& cancelled);
  bool ScanContainerRow(ScanStep& step, int32_t fileType);
  // An archive appended to a picture, a document or a program (the file
  // opens as what it starts with, and extractors still read the archive
  // behind it): a ZIP whose end record ends the file is scanned as the ZIP
  // the file also is; a RAR archive or a cabinet is copied out and scanned.
  bool ScanAppendedArchive(ScanStep& step, int32_t ownType);
  void RequireAutoRunTarget(const std::wstring& autorunFile, const std::wstring& value);

  bool cancel_ = false;
  // The options, down to budget_limits_: CopyOptionsFrom copies each.
  // The RAR library beside the program or in the system folder.
  static bool DetectRarSupport();
  bool rar_supported_ = false;
  bool chm_supported_ = true;
  std::wstring temp_unpack_path_;
  bool identify_file_format_ = true;
  bool include_pe_resources_ = false;
  bool include_pe_streams_ = true;
  bool include_ntfs_streams_ = false;
  bool include_hidden_object_ = false;
  bool use_davazez_detect_ = true;
  bool include_mailbox_ = false;
  bool include_chm_ = false;
  bool include_msi_ = false;
  bool include_iso_ = false;
  bool include_threat_user_db_ = false;
  bool include_corrupted_file_ = false;
  bool include_packed_file_ = false;
  bool identify_unknown_packed_pe_ = false;
  bool include_shortcut_ = false;
  bool include_html_script_ = false;
  bool include_self_extract_exe_ = false;
  bool package_password_ = false;
  int32_t provocative_heuristic_ = 0;
  int32_t max_package_depth_ = 3;
  int32_t md5_largest_file_size_ = 20480000;
  int32_t package_largest_file_size_ = 51200000;
  int32_t hex_largest_file_size_ = 128000;
  ScanBudgetLimits budget_limits_;
  int32_t scanning_ = 0;  // ScanThreat2 calls under way
  cScanBudget budget_;
  bool budget_noted_ = false;
  std::vector<SkipNote> skip_notes_;
  uint64_t skipped_parts_ = 0;  // of the current top-level file
  // Levels of the current top-level file typed by their name (their content
  // named no type): their verdict may change with the name, so no level
  // holding one enters the known-clean buffer, which is keyed by content.
  uint64_t name_typed_ = 0;

  std::array<ScanTypeHandler, kTypeRows> rows_;   // the road's work per type
  std::array<ScanTypeHandler, kTypeRows> hooks_;  // work other areas put in a row
  ExecutableHooks executable_;
  std::function<bool(const std::wstring&)> iso_probe_;
  std::function<bool(const std::wstring&, std::wstring&)> shortcut_resolver_;
  std::function<void()> yield_;
  Level* level_ = nullptr;  // the road level whose bytes the built-in rows read
  const std::vector<uint8_t>* entry_bytes_ = nullptr;  // for the next ScanThreatEx only
  std::vector<std::vector<uint8_t>> spare_read_buffers_;  // lent to road levels
  std::unique_ptr<cContainerScans> containers_;
  std::wstring unpack_folder_;               // the sub-folder in use
  std::vector<std::wstring> made_folders_;   // every sub-folder this scanner made
  std::wstring made_temp_root_;              // TempUnpackPath, when this scanner made it
};

namespace scanner_text {
// A path as it is shown (reports, progress): control characters (CR, LF, TAB,
// the other C0 and C1 codes, DEL, the line and paragraph separators) become
// "<0D>" and the like, so a stored name can never start a line of its own;
// so do characters that code page 936 cannot write as text (a name byte
// without a character there, the private-use area), so the report stays
// text in that code page.
// "<" and ">" never occur in a Windows path, so the form is unambiguous there.
std::wstring DisplayPath(const std::wstring& path);
}  // namespace scanner_text

namespace scanner_platform {
// The Windows build resolves shortcuts through the shell's link object; the
// POSIX build has no resolver (tests set their own).
std::function<bool(const std::wstring&, std::wstring&)> MakeShortcutResolver();
// Deletes silently and permanently what the path names: a folder with its
// content, or with a final "*.*" everything inside the folder.
void DeleteTree(const std::wstring& path);
// True when the path is a symbolic link, a junction or another reparse point
// (nothing is written through one; a path that does not exist is none).
bool IsLink(const std::wstring& path);
// True when any folder from below (exclusive) down to path, or path itself,
// is a link: a write there could land outside the scanner's folder.
bool LinkOnTheWay(const std::wstring& below, const std::wstring& path);
}  // namespace scanner_platform
