/*
 * Lists, tests and extracts RAR archives by driving the UnRAR library through its cycle of
 * opening, reading a header, processing the entry and closing, with events raised along the way.
 * GetContents remembers the path and fills the name list; Unpack later runs UnRAR on that path,
 * which lists again for the total and then extracts entry by entry. Both loops and RARExecute get
 * their handle from Open, which binds the library first, so they can use fns_ directly.
 * GetContents and Unpack log exceptions and return a failure value, while the other entry points
 * let them through.
 */
#include "readers/rar/rar_reader.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/disk_io.h"
#include "readers/archive/entry_name.h"

namespace {

using namespace unrar_api;

constexpr unsigned kCommentBufferSize = 16384;

// Converts the whole fixed-size field, NUL characters included; FieldName below is the variant
// that cuts at the first one.
std::wstring FieldText(const char* field, size_t size) {
  return text::FromAnsi(std::string_view(field, size));
}

// The size bound matters for a name that fills its field to the last byte: there is then no NUL to
// stop at.
std::string FieldName(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

}  // namespace

const UnRarFunctions& cUnRar::Library() {
  if (!bound_) {
    std::wstring error;
    if (!basUnRarBinding::Bind(fns_, error)) errors::Raise(53, error);
    // Set only after Bind has succeeded, so a failed attempt is repeated at the next call instead
    // of leaving unbound functions in use.
    bound_ = true;
  }
  return fns_;
}

std::wstring cUnRar::FileName(int32_t FileNum) const {
  // Valid numbers run from 1 to file_count_. The extra size test is needed because RARExecute with
  // Op 2 raises file_count_ without adding names.
  if (FileNum < 1 || FileNum > file_count_ || static_cast<size_t>(FileNum) >= names_.size())
    return {};
  return names_[FileNum];
}

bool cUnRar::MakeDir(const std::wstring& strPath) {
  std::wstring path = strPath;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  basUnRarBinding::MakeDirectoryPath(text::ToAnsi(path));
  // The answer comes from looking for the folder, not from the creating call, so a folder that
  // already existed also gives true.
  return os::FolderExists(path);
}

// With 8 entries listed, 1 done is 12.5 and gives 12, while 3 done is 37.5 and gives 38.
int32_t cUnRar::Percentage() const {
  if (file_count_ <= 0) return 0;  // nothing listed: no divisor
  // Nearest whole number, a half to the even neighbour (the default rounding).
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(counter_) * 100.0 / file_count_));
}

void* cUnRar::Open(const std::wstring& RarFile, unsigned mode, const std::wstring& Password,
                   unsigned* open_result) {
  const UnRarFunctions& lib = Library();
  // Kept in a named local because data.ArcName is a bare pointer into it and must stay valid
  // during OpenArchive.
  const std::string arc_name = text::ToAnsi(RarFile);
  std::string comment(kCommentBufferSize, ' ');
  RAROpenArchiveData data{};
  data.ArcName = arc_name.c_str();
  data.OpenMode = mode;
  data.CmtBuf = comment.data();
  data.CmtBufSize = kCommentBufferSize;
  void* handle = lib.OpenArchive(&data);
  // Copied out before the handle is tested, so the caller learns the reason even when the open
  // failed.
  if (open_result) *open_result = data.OpenResult;
  if (!handle) return nullptr;
  if (!Password.empty()) lib.SetPassword(handle, text::ToAnsi(Password).c_str());
  if (data.CmtState == RAR_COMMENT_COPIED) RARComment.Raise(text::FromAnsi(comment));
  return handle;
}

void cUnRar::RARList(const std::wstring& RarFile, const std::wstring& Password) {
  // Zeroed before the open, so a failed open leaves an empty list; names_ may still hold old
  // names, but FileName checks the count first.
  file_count_ = 0;
  void* handle = Open(RarFile, RAR_OM_LIST, Password, nullptr);
  if (!handle) return;
  const UnRarFunctions& lib = fns_;
  RARHeaderDataEx header{};
  int rc = lib.ReadHeaderEx(handle, &header);
  names_.assign(1, std::wstring());
  file_count_ = 0;
  // Any nonzero code ends the listing, so a damaged archive still lists the entries read before
  // the damage.
  while (rc == 0) {
    const std::wstring name = text::FromAnsi(FieldName(header.FileName, sizeof(header.FileName)));
    // The library moves on to the next header only after the current entry has been processed, so
    // even a listing has to skip each one.
    lib.ProcessFile(handle, RAR_SKIP, "", "");
    ++file_count_;
    names_.push_back(name);
    rc = lib.ReadHeaderEx(handle, &header);
  }
  lib.CloseArchive(handle);
}

bool cUnRar::UnRAR(const std::wstring& RarFile, const std::wstring& Destination,
                   const std::wstring& Password) {
  bool result = false;
  MakeDir(Destination);
  RAROpenArchive.Raise(RarFile);
  // Runs before extraction because file_count_ is needed twice: to reset the written paths and as
  // the divisor in Percentage.
  RARList(RarFile, Password);
  counter_ = 0;
  ResetWrittenPaths(file_count_);
  void* handle = Open(RarFile, RAR_OM_EXTRACT, Password, nullptr);
  if (handle) {
    const UnRarFunctions& lib = fns_;
    const std::string destination = text::ToAnsi(Destination);
    basZipDiskIO::cUnpackOutput output(Destination, nullptr);
    cancel_ = false;
    RARHeaderDataEx header{};
    int rc = lib.ReadHeaderEx(handle, &header);
    while (rc == 0 && !cancel_) {
      if (counter_ > 0 && counter_ % 50 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      RARFileChange.Raise(FieldText(header.FileName, sizeof(header.FileName)));
      // The library cuts an entry at its declared size, so charging that
      // size before it is written keeps the archive inside its budget.
      if (budget_) {
        // Joins the two 32-bit halves: a high part of 1 and a low part of 5 make 4294967301 bytes.
        const uint64_t declared =
            header.UnpSize | (static_cast<uint64_t>(header.UnpSizeHigh) << 32);
        const bool folder = (header.Flags & RHDF_DIRECTORY) != 0;
        // A folder is charged as an entry but with no bytes. When the entry itself is refused, its
        // bytes are not charged.
        if (!budget_->TakeEntry() || !budget_->TakeBytes(folder ? 0 : declared)) {
          Progress.Raise(text::FromAnsi(FieldName(header.FileName, sizeof(header.FileName))),
                         RarFile, kBudgetSpentMessage, true);
          // Leaves result false; Unpack then asks the budget whether it is spent and returns
          // kUnpackStoppedBudget.
          break;
        }
      }
      const std::wstring name = text::FromAnsi(FieldName(header.FileName, sizeof(header.FileName)));
      // The library writes where it is told: an entry whose name an earlier
      // one took (exactly, by case, after cleaning) gets a substitute, so
      // none replaces another before it is scanned.
      std::wstring note;
      // counter_ + 1 is the number this entry gets after the increment below, the same one
      // SetWrittenPath uses. An empty target makes the entry be skipped.
      const std::wstring target = output.Reserve(name, counter_ + 1, note);
      if (!note.empty()) Progress.Raise(name, RarFile, note, false);
      // An empty entry is tested (its check) and kept in memory: no file.
      const bool empty = (header.Flags & RHDF_DIRECTORY) == 0 && header.UnpSize == 0 &&
                         header.UnpSizeHigh == 0 && !target.empty();
      const bool kept = empty && memory_ && memory_->Fits(0);
      const std::string dest_name = text::ToAnsi(target);
      const int processed =
          kept             ? lib.ProcessFile(handle, RAR_TEST, "", "")
          : target.empty() ? lib.ProcessFile(handle, RAR_SKIP, "", "")
                           : lib.ProcessFile(handle, RAR_EXTRACT, destination.c_str(),
                                             dest_name.c_str());
      // Advances for skipped and failed entries too, so the numbers stay in step with the order in
      // the archive.
      ++counter_;
      if (processed == 0 && !target.empty()) {
        if (kept) memory_->Put(counter_, {});
        SetWrittenPath(counter_, target);
      }
      int32_t percent = Percentage();
      RAROverallProgress.Raise(percent);
      rc = lib.ReadHeaderEx(handle, &header);
      // Set only when the headers end after at least one processed entry, so an archive without
      // entries gives false, as does a cancel while headers remain.
      if (rc != 0) result = true;
    }
    lib.CloseArchive(handle);
  }
  RARCloseArchive.Raise(RarFile);
  return result;
}

std::wstring cUnRar::OpenErrorText(int code, const std::wstring& RarFile) {
  switch (code) {
    case ERAR_NO_MEMORY: return L"Not enough memory";
    case ERAR_BAD_DATA: return RarFile + L": archive header broken";
    case ERAR_BAD_ARCHIVE: return RarFile + L" is not RAR archive";
    case ERAR_EOPEN: return L"Cannot open " + RarFile;
    default: return {};
  }
}

// Separate from OpenErrorText because the same code means different things: ERAR_BAD_DATA is a
// broken archive header on opening but a CRC error while processing.
std::wstring cUnRar::ProcessErrorText(int code) {
  switch (code) {
    case ERAR_BAD_DATA: return L"CRC error";
    case ERAR_BAD_ARCHIVE: return L"Bad volume";
    case ERAR_UNKNOWN_FORMAT: return L"Unknown archive format";
    case ERAR_EOPEN: return L"Volume open error";
    case ERAR_ECREATE: return L"File create error";
    case ERAR_ECLOSE: return L"File close error";
    case ERAR_EREAD: return L"Read error";
    case ERAR_EWRITE: return L"Write error";
    default: return {};
  }
}

void cUnRar::RARExecute(int32_t Op, const std::wstring& RarFile, const std::wstring& Destination,
                        const std::wstring& Password) {
  // Listing needs headers only. Testing reads the packed data as extraction does, so it shares the
  // extract mode.
  unsigned mode;
  if (Op == 2) {
    mode = RAR_OM_LIST;
    counter_ = 0;
  } else {
    MakeDir(Destination);
    mode = RAR_OM_EXTRACT;
  }
  RAROpenArchive.Raise(RarFile);
  unsigned open_result = 0;
  void* handle = Open(RarFile, mode, Password, &open_result);
  if (open_result != 0) {
    const std::wstring message = OpenErrorText(static_cast<int>(open_result), RarFile);
    if (!message.empty()) RARError.Raise(message);
  }
  if (handle) {
    const UnRarFunctions& lib = fns_;
    const std::string destination = text::ToAnsi(Destination);
    basZipDiskIO::cUnpackOutput output(Destination, nullptr);
    RARHeaderDataEx header{};
    int rc;
    // rc outlives the loop so that a broken header can be told from the normal end of the archive
    // afterwards.
    while ((rc = lib.ReadHeaderEx(handle, &header)) == 0) {
      RARFileChange.Raise(FieldText(header.FileName, sizeof(header.FileName)));
      const std::wstring name = text::FromAnsi(FieldName(header.FileName, sizeof(header.FileName)));
      int processed = 0;
      switch (Op) {
        case 0: {
          RARStatus.Raise(L"Extracting " + name);
          ++counter_;
          int32_t percent = Percentage();
          RAROverallProgress.Raise(percent);
          processed = lib.ProcessFile(handle, RAR_EXTRACT, destination.c_str(), "");
          break;
        }
        case 1: {
          RARStatus.Raise(L"Testing " + name);
          char name_field[kNameBytes];
          std::memcpy(name_field, header.FileName, kNameBytes);
          processed = lib.ProcessFile(handle, RAR_TEST, "", name_field);
          std::memcpy(header.FileName, name_field, kNameBytes);
          break;
        }
        case 2: {
          const uint64_t size = (static_cast<uint64_t>(header.UnpSizeHigh) << 32) | header.UnpSize;
          RARStatus.Raise(L"File: " + name + L"," + L"Size: " + std::to_wstring(size));
          processed = lib.ProcessFile(handle, RAR_SKIP, "", "");
          ++file_count_;
          break;
        }
        default:
          break;
      }
      // A failed entry is reported and the loop goes on to the next header; a code without a text
      // raises nothing.
      if (processed != 0) {
        const std::wstring message = ProcessErrorText(processed);
        if (!message.empty()) RARError.Raise(message);
      }
    }
    if (rc == ERAR_BAD_DATA) RARError.Raise(L"File header broken");
    lib.CloseArchive(handle);
  }
  RARCloseArchive.Raise(RarFile);
}

bool cUnRar::GetContents(const std::wstring& ZipName) {
  // Stored before listing, since Unpack takes no archive name and works on this path.
  archive_path_ = ZipName;
  try {
    RARList(ZipName, L"");
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(RAR.GetContents)");
    return false;
  }
}

int16_t cUnRar::Unpack(const std::vector<bool>& /*ZippedFile*/, const std::wstring& ToPath) {
  try {
    const bool done = UnRAR(archive_path_, ToPath, L"");
    // Asked before done is used, so a stop by the budget is reported as such and not as a plain
    // failure.
    if (budget_ && budget_->Spent()) return kUnpackStoppedBudget;
    return done ? 1 : 0;
  } catch (...) {
    basCoreEngine::LogCaught(L"(RAR.Unpack)");
    return 0;
  }
}
