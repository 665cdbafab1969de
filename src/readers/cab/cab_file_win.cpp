/*
 * Reads a cabinet through the platform's SetupIterateCabinetW, which offers each packed file in
 * turn to a callback. Counting, listing, extracting and building XML are all the same walk: the
 * public method stores its filter and targets in members, RunWalk starts the walk with a context
 * value, and OnFileInCabinet acts on that value for each file. Results come back through members
 * and raised events, since the callback can return only a code. File numbers start at 1 and follow
 * the order of the walk.
 */
#include <setupapi.h>
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/ole_date.h"
#include "foundation/os.h"
#include "foundation/system_time.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "readers/cab/cab_file.h"
#include "readers/cab/cab_text.h"

namespace basCABFileCallback {
namespace {

// The object whose walk is running. The platform's callback is a plain
// function, so one cabinet walk runs at a time; a walk started from inside a
// listener takes over until it ends and then hands the callback back.
cCABFile* CurrentCabinet = nullptr;

// The destructor puts the previous pointer back even when the walk is left by an exception, so
// CurrentCabinet does not keep pointing at an object whose walk is over.
class CurrentCabinetScope {
 public:
  explicit CurrentCabinetScope(cCABFile* cab) : previous_(CurrentCabinet) { CurrentCabinet = cab; }
  ~CurrentCabinetScope() { CurrentCabinet = previous_; }
  CurrentCabinetScope(const CurrentCabinetScope&) = delete;
  CurrentCabinetScope& operator=(const CurrentCabinetScope&) = delete;

 private:
  cCABFile* previous_;
};

UINT CALLBACK CabinetCallback(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2) {
  // For an offered file, 0 is FILEOP_ABORT, so a call without a current object ends the walk.
  if (!CurrentCabinet) return 0;
  return CurrentCabinet->OnNotification(reinterpret_cast<uintptr_t>(Context), Notification, Param1,
                                        Param2);
}

}  // namespace

bool CreateFolderPath(const std::wstring& path) {
  std::wstring folder = path;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  if (folder.empty()) return false;
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS) {
    // The name may belong to a plain file, which cannot hold the files to be written, so only a
    // directory counts as success.
    const DWORD attrs = GetFileAttributesW(folder.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  if (err != ERROR_PATH_NOT_FOUND) return false;
  const size_t slash = folder.rfind(L'\\');
  // Ends the recursion: without a parent part left to cut off there is nothing more to create.
  if (slash == std::wstring::npos || slash == 0) return false;
  if (!CreateFolderPath(folder.substr(0, slash))) return false;
  // Something else may have created the folder since the first attempt, so finding it there is
  // accepted.
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace basCABFileCallback

namespace {

constexpr wchar_t kNoCabName[] =
    L"You must set the CabName property before taking any action on the CabFile object.";

struct DosStamp {
  double date = 0;
  std::wstring text;
};

// A stamp the platform cannot convert, such as one with month 0, leaves date at 0 and text empty;
// the file itself is still reported.
DosStamp FromDosDateTime(WORD dos_date, WORD dos_time) {
  DosStamp out;
  FILETIME ft{};
  SYSTEMTIME st{};
  if (!DosDateTimeToFileTime(dos_date, dos_time, &ft) || !FileTimeToSystemTime(&ft, &st))
    return out;
  const os::LocalTime t = win::FromSystemTime(st, false);
  if (auto d = oledate::FromLocalTime(t)) out.date = *d;
  out.text = os::GeneralDateText(t);
  return out;
}

std::wstring ErrorDescription() {
  const auto& e = errors::Current();
  return e.description.empty() ? errors::DescribeCode(e.number) : e.description;
}

}  // namespace

// Slot 0 of both lists is a placeholder, so a file number is used directly as an index.
cCABFile::cCABFile() : listed_(1), written_(1) {}
cCABFile::~cCABFile() = default;

void cCABFile::Report(const std::wstring& message) const {
  const_cast<cCABFile*>(this)->Progress.Raise(L"", cab_name_, message, true);
}

// Identifies the cabinet's present state by lower-cased path, size and last write time; a
// 70000-byte C:\A.cab starts with c:\a.cab|0:70000|. Empty when no name is set or the attributes
// cannot be read.
std::wstring cCABFile::CabinetStamp() const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (cab_name_.empty() || !GetFileAttributesExW(cab_name_.c_str(), GetFileExInfoStandard, &data))
    return {};
  return text::Lower(cab_name_) + L"|" + std::to_wstring(data.nFileSizeHigh) + L":" +
         std::to_wstring(data.nFileSizeLow) + L"|" +
         std::to_wstring(data.ftLastWriteTime.dwHighDateTime) + L":" +
         std::to_wstring(data.ftLastWriteTime.dwLowDateTime);
}

void cCABFile::RememberCount(int32_t count) const {
  counted_stamp_ = CabinetStamp();
  // Without a stamp a later change could not be noticed, so the count is not treated as known.
  count_known_ = !counted_stamp_.empty();
  counted_files_ = count;
}

// Callers set filter_ and the output members first, because the callback reads them during the
// walk. Returns true when the walk ran to its end or stopped at the file sought, false after
// Cancel or a failure.
bool cCABFile::RunWalk(WalkContext context) {
  if (cab_name_.empty()) {
    Report(kNoCabName);
    return false;
  }
  walk_index_ = 0;
  extracting_index_ = 0;
  walk_cancelled_ = false;
  found_and_stopped_ = false;
  BOOL ok;
  DWORD err;
  {
    basCABFileCallback::CurrentCabinetScope scope(this);
    ok = SetupIterateCabinetW(cab_name_.c_str(), 0, basCABFileCallback::CabinetCallback,
                              reinterpret_cast<PVOID>(static_cast<uintptr_t>(context)));
    // Read straight after the call, before another platform call can replace the code.
    err = GetLastError();
  }
  // A walk stopped on purpose (the one file sought was found, or Cancel) is no
  // failure of the cabinet.
  if (!ok && (found_and_stopped_ || walk_cancelled_)) return found_and_stopped_;
  if (!ok) Report(basCABText::Win32ErrorText(err));
  return ok != FALSE;
}

int32_t cCABFile::CountFiles() {
  // Cleared before the walk, so a failed one leaves no count marked as known. The number reached
  // so far is still returned, and the next FileCount walks again.
  counted_files_ = 0;
  count_known_ = false;
  try {
    if (RunWalk(kCounting)) RememberCount(counted_files_);
  } catch (...) {
    basCoreEngine::LogCaught(L"(CAB.FileCount)");
    Report(ErrorDescription());
  }
  return counted_files_;
}

int32_t cCABFile::FileCount() const {
  // The stamp is taken anew at each call: a cabinet rewritten or replaced under the same name is
  // counted again.
  if (count_known_ && !counted_stamp_.empty() && counted_stamp_ == CabinetStamp())
    return counted_files_;
  // The count is a walk of the cabinet; the object itself is never declared const.
  return const_cast<cCABFile*>(this)->CountFiles();
}

std::wstring cCABFile::FileName(int32_t FileNum) const {
  if (FileNum < 1 || static_cast<size_t>(FileNum) >= listed_.size()) return {};
  return listed_[FileNum].strFullPath;
}

std::wstring cCABFile::WrittenPath(int32_t FileNum) const {
  if (FileNum < 1 || static_cast<size_t>(FileNum) >= written_.size()) return {};
  return written_[FileNum];
}

bool cCABFile::GetContents(const std::wstring& ZipName) {
  cab_name_ = ZipName;
  const bool ok = GetInfo(L"");
  // A full listing already gives the count, less the placeholder: three files make four slots.
  // This saves FileCount a walk of its own.
  if (ok) RememberCount(static_cast<int32_t>(listed_.size()) - 1);
  return ok;
}

// An empty name lists everything; otherwise the full stored name is compared without regard to
// case and the walk stops at the first match. A name that is absent still gives true, with only
// the placeholder in the list.
bool cCABFile::GetInfo(const std::wstring& FileToInvestigate) {
  listed_.assign(1, cCabFileInfo{});
  try {
    filter_ = FileToInvestigate;
    return RunWalk(kListing);
  } catch (...) {
    basCoreEngine::LogCaught(L"(CAB.GetInfo)");
    Report(ErrorDescription());
    return false;
  }
}

bool cCABFile::Extract(const std::wstring& FileToExtract, const std::wstring& OutputPath,
                       const std::wstring& OutputFile) {
  cancel_ = false;
  // Sized from the last listing, so GetContents has to come first if WrittenPath is to answer for
  // each file.
  written_.assign(std::max<size_t>(listed_.size(), 1), std::wstring{});
  try {
    filter_ = FileToExtract;
    output_folder_ = OutputPath;
    output_file_ = OutputFile;
    return RunWalk(kExtracting);
  } catch (...) {
    basCoreEngine::LogCaught(L"(CAB.Extract)");
    Report(ErrorDescription());
    return false;
  }
}

int16_t cCABFile::Unpack(const std::vector<bool>& /*ZippedFile*/, const std::wstring& ToPath) {
  return Extract(L"", ToPath, L"") ? 1 : 0;
}

std::wstring cCABFile::GetXML(const std::wstring& FileToInvestigate) {
  try {
    filter_ = FileToInvestigate;
    xml_lines_.clear();
    RunWalk(kXml);
  } catch (...) {
    basCoreEngine::LogCaught(L"(CAB.GetXML)");
    Report(ErrorDescription());
  }
  return basCABText::CabinetXml(cab_name_, xml_lines_);
}

uint32_t cCABFile::OnNotification(uintptr_t Context, uint32_t Notification, uintptr_t Param1,
                                  uintptr_t /*Param2*/) {
  // An exception must not travel through the platform's own frames, so it is caught and reported
  // here.
  try {
    switch (Notification) {
      case SPFILENOTIFY_FILEINCABINET:
        return OnFileInCabinet(Context, reinterpret_cast<void*>(Param1));
      case SPFILENOTIFY_NEEDNEWCABINET:
        return NO_ERROR;
      case SPFILENOTIFY_FILEEXTRACTED: {
        const auto* paths = reinterpret_cast<const FILEPATHS_W*>(Param1);
        if (paths->Win32Error == 0) {
          const std::wstring target = paths->Target ? paths->Target : L"";
          // The number is checked because written_ has room only for files listed earlier; others
          // are extracted and announced, but their path is not kept.
          if (extracting_index_ >= 1 && static_cast<size_t>(extracting_index_) < written_.size())
            written_[extracting_index_] = target;
          AfterExtract.Raise(target);
        }
        return static_cast<uint32_t>(
            static_cast<int32_t>(static_cast<int16_t>(paths->Win32Error & 0xFFFF)));
      }
      default:
        return 0;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(CAB.Callback)");
    Report(ErrorDescription());
    return 0;
  }
}

uint32_t cCABFile::OnFileInCabinet(uintptr_t context, void* raw) {
  auto* info = static_cast<FILE_IN_CABINET_INFO_W*>(raw);
  // Skipped files are counted too, which keeps the number equal to the file's place in a full
  // listing.
  ++walk_index_;
  if (context == kCounting) {
    ++counted_files_;
    return FILEOP_SKIP;
  }
  const std::wstring name = info->NameInCabinet ? info->NameInCabinet : L"";
  std::wstring folder_part, file_part;
  basCABText::SplitName(name, folder_part, file_part);

  switch (context) {
    case kListing: {
      const bool wanted = filter_.empty() || text::EqualsNoCase(filter_, name);
      if (!wanted) return FILEOP_SKIP;
      const DosStamp stamp = FromDosDateTime(info->DosDate, info->DosTime);
      listed_.push_back(cCabFileInfo{folder_part + file_part});
      FileFound.Raise(file_part, stamp.date, static_cast<int32_t>(info->FileSize), folder_part);
      if (filter_.empty()) return FILEOP_SKIP;
      // Set before aborting, so RunWalk takes the platform's failure result as a successful
      // search.
      found_and_stopped_ = true;
      return FILEOP_ABORT;
    }
    case kExtracting: {
      // Cancel is looked at only between files; one already being written is finished.
      if (cancel_) {
        walk_cancelled_ = true;
        return FILEOP_ABORT;
      }
      const bool wanted = filter_.empty() || text::EqualsNoCase(filter_, name);
      if (!wanted) return FILEOP_SKIP;
      bool skip = false;
      BeforeExtract.Raise(name, skip);
      if (skip) return FILEOP_SKIP;
      std::wstring folder = output_folder_;
      // Without an output folder the files go beside the cabinet: C:\in\x.cab gives C:\in\.
      if (folder.empty()) {
        const size_t slash = cab_name_.rfind(L'\\');
        if (slash != std::wstring::npos) folder = cab_name_.substr(0, slash + 1);
      }
      std::wstring target;
      if (!output_file_.empty()) {
        target = folder;
        if (target.empty() || target.back() != L'\\') target += L'\\';
        target += output_file_;
      } else {
        target = basEntryName::TargetPath(folder, name);
        if (target.empty()) {
          Report(L"Refused unsafe file name in cabinet: " + name);
          return FILEOP_SKIP;
        }
      }
      // FullTargetName holds MAX_PATH characters with its NUL, so 259 pass and 260 do not. This
      // ends the whole walk, while a refused name costs only its own file.
      if (target.size() >= MAX_PATH) {
        Report(basCABText::Win32ErrorText(ERROR_FILENAME_EXCED_RANGE) + L" " + target);
        return FILEOP_ABORT;
      }
      const size_t slash = target.rfind(L'\\');
      if (slash != std::wstring::npos && slash > 0 &&
          !basCABFileCallback::CreateFolderPath(target.substr(0, slash)))
        return FILEOP_SKIP;
      wcsncpy(info->FullTargetName, target.c_str(), MAX_PATH - 1);
      info->FullTargetName[MAX_PATH - 1] = 0;
      // The later SPFILENOTIFY_FILEEXTRACTED carries paths but no number, so the number is kept
      // here for it.
      extracting_index_ = walk_index_;
      return FILEOP_DOIT;
    }
    case kXml: {
      // Compared with the part after the last backslash, unlike listing and extracting: a.txt
      // matches sub\a.txt.
      const bool wanted = filter_.empty() || text::EqualsNoCase(filter_, file_part);
      if (!wanted) return FILEOP_SKIP;
      const DosStamp stamp = FromDosDateTime(info->DosDate, info->DosTime);
      xml_lines_ += basCABText::FileXml(name, file_part, stamp.text, info->FileSize, folder_part);
      if (filter_.empty()) return FILEOP_SKIP;
      found_and_stopped_ = true;
      return FILEOP_ABORT;
    }
    default:
      return 0;
  }
}
