// Microsoft cabinet (".cab") files through the Setup API's cabinet iteration
// (Windows builds only). The platform walks the cabinet and asks a callback per
// file whether to skip it, extract it (and where to) or stop; every operation
// here is one such walk: counting, listing, extracting or an XML listing.
//
// This is not how the scanner reads cabinets: it uses cCabReader
// (cab_reader.h), our own code on every build, so that a damaged record of a
// hostile cabinet costs only the files it touches. This class keeps the
// archive reader members' names (GetContents, FileCount, FileName, Unpack,
// the write-only flags, Progress and FileFound) and adds the platform's own
// operations (Extract, GetInfo, GetXML). Stored names become target paths
// only through the entry-name sanitiser, so nothing is written outside the
// extraction folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/event.h"

// One listed cabinet file: its name in the cabinet, folder part included.
struct cCabFileInfo {
  std::wstring strFullPath;
};

class cCABFile {
 public:
  cCABFile();
  ~cCABFile();
  cCABFile(const cCABFile&) = delete;
  cCABFile& operator=(const cCABFile&) = delete;

  const std::wstring& CabName() const { return cab_name_; }
  void SetCabName(const std::wstring& v) { cab_name_ = v; }

  // --- Archive reader members ---
  void SetSelfExtractOffset(int32_t v) { self_extract_offset_ = v; }
  void SetCancel(bool v) { cancel_ = v; }
  void SetIgnorePasswordProtected(bool v) { ignore_password_protected_ = v; }
  // Lists the cabinet (GetInfo with no filter).
  bool GetContents(const std::wstring& ZipName);
  // Files in the cabinet. A read after a complete walk of the same, unchanged
  // cabinet answers that walk's count instead of walking again.
  int32_t FileCount() const;
  // Name in the cabinet of listed entry FileNum (1-based); empty outside the list.
  std::wstring FileName(int32_t FileNum) const;
  // Extracts every file below ToPath; the selection is not consulted. 1 when the
  // walk succeeded, 0 otherwise.
  int16_t Unpack(const std::vector<bool>& ZippedFile, const std::wstring& ToPath);
  // Where the last Unpack wrote listed entry FileNum; empty when it wrote nothing.
  std::wstring WrittenPath(int32_t FileNum) const;

  // --- Members of its own ---
  // Extracts the file named FileToExtract (every file when empty, any case)
  // below OutputPath (the cabinet's folder when empty); with OutputFile, into
  // that one file of OutputPath instead.
  bool Extract(const std::wstring& FileToExtract, const std::wstring& OutputPath,
               const std::wstring& OutputFile);
  // Lists the file named FileToInvestigate (every file when empty).
  bool GetInfo(const std::wstring& FileToInvestigate);
  // An XML listing of the files whose file part is FileToInvestigate (every file
  // when empty); texts are escaped.
  std::wstring GetXML(const std::wstring& FileToInvestigate);

  // strFile (always empty), strZip (CabName), strMessage, blnError (always True).
  Event<const std::wstring&, const std::wstring&, const std::wstring&, bool> Progress;
  // File part, date (day count), size, folder part ending with "\" (or empty).
  Event<const std::wstring&, double, int32_t, const std::wstring&> FileFound;
  // Name in the cabinet; the listener sets the flag to skip the file.
  Event<const std::wstring&, bool&> BeforeExtract;
  // Target path of a file written without error.
  Event<const std::wstring&> AfterExtract;

  // Walk kinds, passed to the platform as the callback's context.
  enum WalkContext : uintptr_t { kCounting = 0, kListing = 1, kExtracting = 2, kXml = 3 };

  // The notification handler of the walk running on this object (called by the
  // module callback). Param1 and Param2 are the platform's notification values.
  uint32_t OnNotification(uintptr_t Context, uint32_t Notification, uintptr_t Param1,
                          uintptr_t Param2);

 private:
  bool RunWalk(WalkContext context);
  int32_t CountFiles();
  void Report(const std::wstring& message) const;
  uint32_t OnFileInCabinet(uintptr_t context, void* info);
  // Identity of the cabinet file (path, size, write time), to tell whether a
  // remembered count still belongs to it.
  std::wstring CabinetStamp() const;
  void RememberCount(int32_t count) const;

  std::wstring cab_name_;
  std::wstring filter_;
  std::wstring output_folder_;
  std::wstring output_file_;
  std::vector<cCabFileInfo> listed_;  // slot 0 unused
  std::wstring xml_lines_;
  std::vector<std::wstring> written_;  // slot 0 unused
  int32_t walk_index_ = 0;              // file number within the running walk
  int32_t extracting_index_ = 0;        // file number the platform is writing
  bool walk_cancelled_ = false;
  bool found_and_stopped_ = false;       // a filtered walk stopped at its file

  mutable int32_t counted_files_ = 0;
  mutable bool count_known_ = false;
  mutable std::wstring counted_stamp_;

  int32_t self_extract_offset_ = -1;
  bool cancel_ = false;
  bool ignore_password_protected_ = false;
};

namespace basCABFileCallback {
// Creates the folder and every missing folder above it; a trailing "\" is
// ignored. True when the folder exists afterwards.
bool CreateFolderPath(const std::wstring& path);
}  // namespace basCABFileCallback
