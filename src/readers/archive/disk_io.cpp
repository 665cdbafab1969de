/*
 * Puts unpacked archive entries below a destination folder and converts between DOS, Unix and file
 * times. WriteEntry and MakeEntryFolder handle one entry in a single call, while cUnpackOutput
 * takes its bytes in chunks: Begin picks the target, Write adds data, and Finish hands back the
 * path. Such an entry starts in memory if its stated size fits and moves to disk once it outgrows
 * that. The set of claimed paths lasts across entries, so two files in one output do not land on
 * the same path.
 */
#include "readers/archive/disk_io.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "foundation/ole_date.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "readers/archive/file_times.h"

namespace basZipDiskIO {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The year takes the top seven bits as an offset from 1980, hence the range up to 2107; any other
// year gives 0 and 0, which the writers here take as no time. 2024-03-15 13:45:31 packs to 44*512
// + 3*32 + 15 = 22639 and 13*2048 + 45*32 + 15 = 28079, the odd second being lost.
void PackDos(const os::LocalTime& t, uint16_t& dos_date, uint16_t& dos_time) {
  if (t.year < 1980 || t.year > 2107) {
    dos_date = 0;
    dos_time = 0;
    return;
  }
  dos_date = static_cast<uint16_t>((t.year - 1980) * 512 + t.month * 32 + t.day);
  dos_time = static_cast<uint16_t>(t.hour * 2048 + t.minute * 32 + t.second / 2);
}

std::optional<os::LocalTime> DateToLocal(double d) { return oledate::ToLocalTime(d); }

}  // namespace

std::wstring GetPathSeparator() { return L"\\"; }

// Also changes the caller's string: "a/b.txt" becomes "a\b.txt" and the answer is "A\". A path
// without a separator answers empty.
std::wstring GetDirectoryPart(std::wstring& path) {
  for (auto& c : path)
    if (IsSeparator(c)) c = L'\\';
  size_t p = path.rfind(L'\\');
  std::wstring part = p == std::wstring::npos ? std::wstring() : path.substr(0, p + 1);
  if (!part.empty() && part.back() != L'\\') part += L'\\';
  return text::Upper(part);
}

bool MakeDirectories(const std::wstring& path) {
  std::wstring p = path;
  for (auto& c : p)
    if (IsSeparator(c)) c = L'\\';
  while (p.size() > 1 && p.back() == L'\\') p.pop_back();
  if (p.empty()) return false;
  if (os::FolderExists(p)) return true;
  // The folder is looked for again, so True means that it exists and not just that the call
  // reported success.
  return os::MakeFolders(p) && os::FolderExists(p);
}

WriteResult MakeEntryFolder(const std::wstring& name, const std::wstring& folder,
                            std::wstring& written_path) {
  written_path.clear();
  // "./" and the like name the destination itself, which exists already.
  if (basEntryName::SanitiseEntryName(name).empty()) return WriteResult::kWritten;
  std::wstring target = basEntryName::TargetPath(folder, name);
  if (target.empty()) return WriteResult::kUnsafeName;
  // The limit counts ANSI bytes, so a character that takes two bytes in the code page counts
  // twice.
  if (text::ToAnsi(target).size() > kMaxTargetPathBytes) return WriteResult::kTooLong;
  if (!MakeDirectories(target)) return WriteResult::kFailed;
  written_path = target;
  return WriteResult::kWritten;
}

WriteResult WriteEntry(const std::wstring& name, const std::wstring& folder,
                       const std::vector<uint8_t>& bytes, uint16_t dos_date, uint16_t dos_time,
                       std::wstring& written_path) {
  written_path.clear();
  std::wstring target = basEntryName::TargetPath(folder, name);
  if (target.empty()) return WriteResult::kUnsafeName;
  if (text::ToAnsi(target).size() > kMaxTargetPathBytes) return WriteResult::kTooLong;
  // The folders keep the entry's own case, so the written path is the name as stored.
  size_t cut = target.rfind(L'\\');
  if (cut != std::wstring::npos && cut > 0 && !MakeDirectories(target.substr(0, cut)))
    return WriteResult::kFailed;
  if (os::FolderExists(target)) return WriteResult::kFailed;
  if (!os::WriteFile(target, bytes.data(), bytes.size())) return WriteResult::kFailed;
  // The outcome is ignored: a date that cannot be applied does not fail an entry whose bytes are
  // written.
  if (dos_date != 0 || dos_time != 0) ApplyDosDateTime(target, dos_date, dos_time);
  written_path = target;
  return WriteResult::kWritten;
}

// True means only that the path was too long; success and the other failures both answer false.
bool WriteEntryFile(const std::wstring& name, const std::wstring& folder,
                    const std::vector<uint8_t>& bytes, uint16_t dos_date, uint16_t dos_time) {
  std::wstring written;
  return WriteEntry(name, folder, bytes, dos_date, dos_time, written) == WriteResult::kTooLong;
}

// Trailing separators go because PickTarget appends its own backslash and cuts the notes at
// folder_.size() + 1.
cUnpackOutput::cUnpackOutput(std::wstring folder, cUnpackBudget* budget, cMemoryEntries* memory)
    : folder_(std::move(folder)), budget_(budget), memory_(memory) {
  while (folder_.size() > 1 && IsSeparator(folder_.back())) folder_.pop_back();
}

// Upper-cased because Windows file names ignore case: "a.TXT" is taken once "A.txt" was claimed.
bool cUnpackOutput::Claim(const std::wstring& target) {
  return used_.insert(text::Upper(target)).second;
}

// Tries the entry's own path, then a numbered one, then a short name in the folder itself. If
// "docs\a.txt" is taken, entry 7 gets "docs\a~7.txt"; if that fails too, "_7.txt", then "_7~1.txt"
// and so on up to "_7~99.txt". The note stays empty only when the first choice held or nothing
// could be used.
std::wstring cUnpackOutput::PickTarget(const std::wstring& name, int32_t FileNum,
                                       std::wstring& note) {
  note.clear();
  auto fits = [](const std::wstring& t) { return text::ToAnsi(t).size() <= kMaxTargetPathBytes; };
  std::wstring target = basEntryName::TargetPath(folder_, name);
  std::wstring ext;
  if (!target.empty()) {
    size_t slash = target.rfind(L'\\');
    size_t dot = target.rfind(L'.');
    // The dot must lie in the last part and not begin it, so ".profile" has no extension here; one
    // longer than ten characters with its dot stays part of the stem.
    if (dot != std::wstring::npos && dot > slash + 1 && target.size() - dot <= 10)
      ext = target.substr(dot);
    if (fits(target) && Claim(target)) return target;
    // Taken by an earlier entry: the same folder, a numbered name.
    std::wstring stem = target.substr(0, target.size() - ext.size());
    std::wstring numbered = stem + L"~" + std::to_wstring(FileNum) + ext;
    if (fits(numbered) && Claim(numbered)) {
      note = L"文件名重复，另存为" + numbered.substr(folder_.size() + 1);
      return numbered;
    }
  }
  // Nothing usable is left of the name, or it is too long: a short name in the folder itself.
  for (int n = 0; n < 100; ++n) {
    std::wstring sub = folder_ + L"\\_" + std::to_wstring(FileNum) +
                       (n ? L"~" + std::to_wstring(n) : L"") + ext;
    if (!fits(sub)) return {};
    if (Claim(sub)) {
      note = L"文件名无效或太长，另存为" + sub.substr(folder_.size() + 1);
      return sub;
    }
  }
  return {};
}

WriteResult cUnpackOutput::Begin(const std::wstring& name, int32_t FileNum, std::wstring& note,
                                 uint64_t stated_size) {
  current_.clear();
  in_memory_ = false;
  kept_.clear();
  write_failed_ = false;
  ResetCheck();
  std::wstring target = PickTarget(name, FileNum, note);
  if (target.empty()) return WriteResult::kTooLong;
  current_ = target;
  current_num_ = FileNum;
  // An entry stated larger than memory may hold goes to its file at once,
  // not after its first megabytes were kept and copied; one kept in memory
  // gets room for its stated size at once, not grown (and copied) step by step.
  const size_t stated = static_cast<size_t>(std::min<uint64_t>(stated_size, SIZE_MAX));
  // The stated size decides only where the entry starts; Write measures the bytes that really
  // arrive.
  if (memory_ && memory_->Fits(stated)) {
    in_memory_ = true;
    kept_.reserve(stated);
    return WriteResult::kWritten;
  }
  if (!Create()) {
    current_.clear();
    return WriteResult::kFailed;
  }
  return WriteResult::kWritten;
}

bool cUnpackOutput::Create() {
  size_t cut = current_.rfind(L'\\');
  if (cut != std::wstring::npos && cut > 0 && !MakeDirectories(current_.substr(0, cut)))
    return false;
  // The empty file lets later chunks append, and gives an entry without bytes its file.
  return !os::FolderExists(current_) && os::WriteFile(current_, nullptr, 0);
}

bool cUnpackOutput::Spill() {
  in_memory_ = false;
  if (!Create() || (!kept_.empty() && !os::AppendFile(current_, kept_.data(), kept_.size()))) {
    write_failed_ = true;
    kept_.clear();
    return false;
  }
  kept_.clear();
  return true;
}

// False means no open entry, a spent budget or a failed disk write; write_failed_ marks the last.
// The budget is charged before the bytes are stored, while the checksum and produced_ advance only
// after that succeeds.
bool cUnpackOutput::Write(const uint8_t* data, size_t size) {
  if (current_.empty()) return false;
  if (size == 0) return true;
  if (budget_ && !budget_->TakeBytes(size)) return false;
  // Begin sets in_memory_ only when memory_ is present, so no null test is needed. The question
  // covers the whole entry: with 60 bytes kept and 50 arriving, it is whether 110 fit.
  if (in_memory_ && memory_->Fits(kept_.size() + size)) {
    kept_.insert(kept_.end(), data, data + size);
    crc_value_ = crc_.CalcCRC32Content(crc_value_, std::span<const uint8_t>(data, size));
    produced_ += size;
    return true;
  }
  // The kept bytes reach the file before this chunk, which preserves their order; later chunks
  // then go straight to disk.
  if (in_memory_ && !Spill()) return false;
  if (!os::AppendFile(current_, data, size)) {
    write_failed_ = true;
    return false;
  }
  crc_value_ = crc_.CalcCRC32Content(crc_value_, std::span<const uint8_t>(data, size));
  produced_ += size;
  return true;
}

// Emptying current_ closes the entry, so Write refuses data until the next Begin. An entry kept in
// memory answers its path although no file is there, and its date is not used.
std::wstring cUnpackOutput::Finish(uint16_t dos_date, uint16_t dos_time) {
  if (in_memory_) {
    in_memory_ = false;
    memory_->Put(current_num_, std::move(kept_));
    kept_.clear();
    std::wstring done;
    done.swap(current_);
    return done;
  }
  if (!current_.empty() && (dos_date != 0 || dos_time != 0))
    ApplyDosDateTime(current_, dos_date, dos_time);
  std::wstring done;
  done.swap(current_);
  return done;
}

// The path is claimed even if it was already, so a later file entry of the same name gets another
// one.
WriteResult cUnpackOutput::Folder(const std::wstring& name, std::wstring& written_path) {
  written_path.clear();
  // "./" and the like name the destination itself, which exists already.
  if (basEntryName::SanitiseEntryName(name).empty()) return WriteResult::kWritten;
  std::wstring target = basEntryName::TargetPath(folder_, name);
  if (target.empty()) return WriteResult::kUnsafeName;
  if (text::ToAnsi(target).size() > kMaxTargetPathBytes) return WriteResult::kTooLong;
  // A folder named twice is one folder; a folder over a file's name is refused below.
  used_.insert(text::Upper(target));
  if (!MakeDirectories(target)) return WriteResult::kFailed;
  written_path = target;
  return WriteResult::kWritten;
}

// Undoes PackDos: 22639 and 28079 give 2024-03-15 13:45:30. Parts that make no date answer 0.0,
// which ApplyDosDateTime takes as nothing to set.
double DosDateTimeToDate(uint16_t dos_date, uint16_t dos_time) {
  auto d = oledate::FromParts(1980 + (dos_date >> 9), (dos_date >> 5) & 15, dos_date & 31,
                              dos_time >> 11, (dos_time >> 5) & 63, (dos_time & 31) * 2);
  return d ? *d : 0.0;
}

bool ApplyDosDateTime(const std::wstring& path, uint16_t dos_date, uint16_t dos_time) {
  double d = DosDateTimeToDate(dos_date, dos_time);
  if (d == 0.0) return false;
  // Last access becomes the present time, or the entry's own date if that cannot be converted.
  auto now = oledate::FromLocalTime(os::Now());
  return SetFileTimes(path, d, d, now ? *now : d);
}

bool SetFileTimes(const std::wstring& path, double creation, double last_write,
                  double last_access) {
  auto c = DateToLocal(creation), w = DateToLocal(last_write), a = DateToLocal(last_access);
  // All three dates must convert before the file is touched, so one bad date changes none of its
  // times.
  if (!c || !w || !a) return false;
  return archive_times::SetLocalFileTimes(path, *c, *w, *a);
}

// True with 0 and 0 is possible: the file's time was read, but its year lies outside what PackDos
// can hold.
bool GetFileDosDateTime(const std::wstring& path, uint16_t& dos_date, uint16_t& dos_time) {
  dos_date = dos_time = 0;
  auto t = archive_times::LocalLastWriteTime(path);
  if (!t) return false;
  PackDos(*t, dos_date, dos_time);
  return true;
}

void UnixTimeToDos(int64_t seconds, uint16_t& dos_date, uint16_t& dos_time) {
  dos_date = dos_time = 0;
  auto t = archive_times::UnixSecondsToLocal(seconds);
  if (t) PackDos(*t, dos_date, dos_time);
}

}  // namespace basZipDiskIO
