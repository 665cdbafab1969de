#include "readers/rar/rar_library.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/entry_name.h"
#include "readers/codecs/crc32.h"
#include "readers/rar/rar_format.h"

namespace basUnRarLibrary {
namespace {

using namespace unrar_api;

constexpr size_t kChunk = 1 << 20;

struct Session {
  std::wstring path;
  std::string ansi_path;
  unsigned mode = RAR_OM_LIST;
  uint64_t file_size = 0;
  std::unique_ptr<basRarFormat::RarHeaderWalker> walker;
  basRarFormat::RarEntry current;
  bool have_current = false;
  std::string password;  // kept for the caller's sake; no cipher is offered
};

// Live handles, so a stale or foreign pointer is refused instead of used.
std::mutex& HandlesLock() {
  static std::mutex m;
  return m;
}
std::set<Session*>& Handles() {
  static std::set<Session*> s;
  return s;
}

Session* FromHandle(void* handle) {
  std::lock_guard<std::mutex> lock(HandlesLock());
  auto* s = static_cast<Session*>(handle);
  return Handles().count(s) ? s : nullptr;
}

void CopyText(char* to, size_t capacity, const std::string& from) {
  const size_t n = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

std::wstring ParentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Refusals that hold for every operation that needs the entry's bytes.
int Refusal(const basRarFormat::RarEntry& e) {
  if (e.split_before || e.split_after) return ERAR_EOPEN;
  if (e.encrypted || e.method != 0) return ERAR_UNKNOWN_FORMAT;
  if (e.packed_size != e.unpacked_size) return ERAR_BAD_DATA;
  return 0;
}

// Streams the stored bytes through the CRC and, with a target, into that file.
int CopyStored(Session& s, const basRarFormat::RarEntry& e, const std::wstring* target) {
  if (e.data_offset > s.file_size || e.packed_size > s.file_size - e.data_offset)
    return ERAR_BAD_DATA;  // the header claims bytes the file does not hold
  if (target && !os::WriteFile(*target, nullptr, 0)) return ERAR_ECREATE;
  uint32_t reg = 0xFFFFFFFFu;
  uint64_t done = 0;
  int rc = 0;
  while (done < e.packed_size) {
    const uint64_t want = std::min<uint64_t>(kChunk, e.packed_size - done);
    auto bytes = os::ReadFile(s.path, e.data_offset + done, want);
    if (!bytes || bytes->size() != want) {
      rc = ERAR_EREAD;
      break;
    }
    reg = crc32_detail::Update(reg, bytes->data(), bytes->size());
    if (target && !os::AppendFile(*target, bytes->data(), bytes->size())) {
      rc = ERAR_EWRITE;
      break;
    }
    done += want;
  }
  if (rc == 0 && e.has_crc && ~reg != e.crc) rc = ERAR_BAD_DATA;
  // A damaged entry leaves no half-written file behind.
  if (rc != 0 && target) os::RemoveFile(*target);
  return rc;
}

}  // namespace

void* OpenArchive(RAROpenArchiveData* data) {
  if (!data) return nullptr;
  data->OpenResult = ERAR_EOPEN;
  data->CmtSize = 0;
  data->CmtState = 0;
  if (!data->ArcName) return nullptr;
  auto s = std::make_unique<Session>();
  s->ansi_path = data->ArcName;
  s->path = text::FromAnsi(s->ansi_path);
  s->mode = data->OpenMode;
  auto size = os::FileSize(s->path);
  if (!size) return nullptr;
  s->file_size = *size;
  const std::wstring path = s->path;
  s->walker = std::make_unique<basRarFormat::RarHeaderWalker>(
      [path](uint64_t offset, size_t length) {
        return os::ReadFile(path, offset, length).value_or(std::vector<uint8_t>{});
      },
      s->file_size);
  const int rc = s->walker->Open();
  data->OpenResult = static_cast<unsigned>(rc);
  if (rc != 0) return nullptr;
  if (data->CmtBuf && data->CmtBufSize > 0) {
    const int state = s->walker->CommentState();
    if (state == 1) {
      const std::string comment = text::ToAnsi(s->walker->Comment());
      CopyText(data->CmtBuf, data->CmtBufSize, comment);
      const bool fits = comment.size() < data->CmtBufSize;
      data->CmtSize = static_cast<unsigned>(std::min<size_t>(comment.size() + 1, data->CmtBufSize));
      data->CmtState = fits ? RAR_COMMENT_COPIED : static_cast<unsigned>(ERAR_SMALL_BUF);
    } else {
      data->CmtState = static_cast<unsigned>(state);
    }
  }
  Session* raw = s.release();
  std::lock_guard<std::mutex> lock(HandlesLock());
  Handles().insert(raw);
  return raw;
}

int CloseArchive(void* handle) {
  Session* s = FromHandle(handle);
  if (!s) return ERAR_ECLOSE;
  {
    std::lock_guard<std::mutex> lock(HandlesLock());
    Handles().erase(s);
  }
  delete s;
  return 0;
}

void SetPassword(void* handle, const char* password) {
  Session* s = FromHandle(handle);
  if (s && password) s->password = password;
}

int ReadHeaderEx(void* handle, RARHeaderDataEx* data) {
  Session* s = FromHandle(handle);
  if (!s || !data) return ERAR_BAD_DATA;
  s->have_current = false;
  basRarFormat::RarEntry e;
  const int rc = s->walker->Next(e);
  if (rc != 0) return rc;
  std::memset(data, 0, sizeof(*data));
  CopyText(data->ArcName, sizeof(data->ArcName), s->ansi_path);
  CopyText(data->FileName, sizeof(data->FileName), text::ToAnsi(e.name));
  data->Flags = (e.split_before ? RHDF_SPLITBEFORE : 0) | (e.split_after ? RHDF_SPLITAFTER : 0) |
                (e.encrypted ? RHDF_ENCRYPTED : 0) | (e.solid ? RHDF_SOLID : 0) |
                (e.directory ? RHDF_DIRECTORY : 0);
  data->PackSize = static_cast<unsigned>(e.packed_size & 0xFFFFFFFFu);
  data->PackSizeHigh = static_cast<unsigned>(e.packed_size >> 32);
  data->UnpSize = static_cast<unsigned>(e.unpacked_size & 0xFFFFFFFFu);
  data->UnpSizeHigh = static_cast<unsigned>(e.unpacked_size >> 32);
  data->HostOS = e.host_os;
  data->FileCRC = e.crc;
  data->FileTime = e.dos_time;
  data->UnpVer = e.version;
  data->Method = e.method;
  data->FileAttr = e.attributes;
  s->current = std::move(e);
  s->have_current = true;
  return 0;
}

int ProcessFile(void* handle, int operation, const char* DestPath, const char* DestName) {
  Session* s = FromHandle(handle);
  if (!s) return ERAR_BAD_DATA;
  if (!s->have_current) return ERAR_EREAD;  // no header read for this call
  s->have_current = false;
  const basRarFormat::RarEntry& e = s->current;
  if (operation == RAR_SKIP || s->mode == RAR_OM_LIST) return 0;
  if (e.directory && operation == RAR_TEST) return 0;

  if (operation == RAR_TEST) {
    if (int refusal = Refusal(e)) return refusal;
    return CopyStored(*s, e, nullptr);
  }
  if (operation != RAR_EXTRACT) return ERAR_UNKNOWN_FORMAT;

  std::wstring target;
  if (DestName && *DestName) {
    target = text::FromAnsi(DestName);
  } else {
    const std::wstring folder = DestPath ? text::FromAnsi(DestPath) : std::wstring();
    // The name as the header record gave it to the caller (ANSI), so the
    // caller can tell the path from the record alone.
    target = basEntryName::TargetPath(folder, text::FromAnsi(text::ToAnsi(e.name)));
    if (target.empty()) return ERAR_ECREATE;  // refused name, or no destination
  }
  if (e.directory) return os::MakeFolders(target) ? 0 : ERAR_ECREATE;
  if (int refusal = Refusal(e)) return refusal;
  const std::wstring parent = ParentOf(target);
  if (!parent.empty() && !os::FolderExists(parent) && !os::MakeFolders(parent))
    return ERAR_ECREATE;
  return CopyStored(*s, e, &target);
}

}  // namespace basUnRarLibrary
