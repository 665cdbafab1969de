/*
 * Carries out the stream operations with Win32 file calls, plus NtQueryInformationFile for the
 * name query. Each listing opens its own handle and moves it into a query or reader object, which
 * keeps it open until the listing ends. Content calls open, work and close within one call. The
 * platform object itself has no state, and failures come back as null, nullopt, false or a short
 * count, which the portable code interprets.
 */
#include <windows.h>
#include <winternl.h>

#include "foundation/ntfs_stream.h"
#include "foundation/win_handles.h"

#include <algorithm>
#include <cstdint>

namespace basNTFSStream {
namespace {

constexpr int kFileStreamInformation = 22;
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);

using QueryInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

// Looks the function up by name on the first call and keeps the pointer. When it is not found,
// Query reports kFailed.
QueryInformationFile QueryFunction() {
  static QueryInformationFile f = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<QueryInformationFile>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")))
                 : nullptr;
  }();
  return f;
}

class WinStreamInfoQuery : public IStreamInfoQuery {
 public:
  explicit WinStreamInfoQuery(win::FileHandle h) : h_(std::move(h)) {}
  Status Query(Bytes& buffer, size_t& filled) override {
    auto query = QueryFunction();
    if (!query) return Status::kFailed;
    IO_STATUS_BLOCK io{};
    LONG status = query(h_.get(), &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                        kFileStreamInformation);
    // These three codes are negative as LONG, so they must be tested before the general failure
    // check; otherwise QueryStreamNames would give up instead of enlarging its buffer.
    if (status == kStatusBufferOverflow || status == kStatusBufferTooSmall ||
        status == kStatusInfoLengthMismatch)
      return Status::kBufferTooSmall;
    if (status < 0) return Status::kFailed;
    filled = static_cast<size_t>(io.Information);
    return Status::kOk;
  }

 private:
  win::FileHandle h_;
};

class WinBackupReader : public IBackupReader {
 public:
  explicit WinBackupReader(win::FileHandle h) : h_(std::move(h)) {}
  // BackupRead keeps its progress in context_, and a last call with the abort argument TRUE frees
  // it. This runs in the destructor's body because the member h_ closes its handle only
  // afterwards.
  ~WinBackupReader() override {
    DWORD n = 0;
    if (context_) BackupRead(h_.get(), nullptr, 0, &n, TRUE, FALSE, &context_);
  }
  size_t Read(uint8_t* buffer, size_t size) override {
    size_t total = 0;
    // BackupRead may deliver less than asked for, so reading goes on until the request is filled,
    // the data ends or a call fails. A total below size tells EnumStreamsFrom to stop.
    while (total < size) {
      DWORD got = 0;
      if (!BackupRead(h_.get(), buffer + total, static_cast<DWORD>(size - total), &got, FALSE,
                      FALSE, &context_) ||
          got == 0)
        break;
      total += got;
    }
    return total;
  }
  uint64_t Seek(uint64_t bytes) override {
    DWORD low = 0, high = 0;
    // The call's own result is not used: the count skipped is what matters, and it stays 0 if
    // nothing is reported. The halves are joined, so high 1 and low 5 give 4,294,967,301.
    BackupSeek(h_.get(), static_cast<DWORD>(bytes), static_cast<DWORD>(bytes >> 32), &low, &high,
               &context_);
    return (static_cast<uint64_t>(high) << 32) | low;
  }

 private:
  win::FileHandle h_;
  void* context_ = nullptr;
};

class WinStreamPlatform : public IStreamPlatform {
 public:
  std::unique_ptr<IStreamInfoQuery> OpenStreamInfo(const std::wstring& path) override {
    // Asking for attributes alone and sharing everything lets the query work on files that others
    // have open for writing or deletion. The backup flag is needed to open folders.
    win::FileHandle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return nullptr;
    return std::make_unique<WinStreamInfoQuery>(std::move(h));
  }

  std::unique_ptr<IBackupReader> OpenBackup(const std::wstring& path) override {
    // Backup reads need read access; backup semantics open folders too.
    win::FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) return nullptr;
    return std::make_unique<WinBackupReader>(std::move(h));
  }

  std::optional<Bytes> ReadAll(const std::wstring& path) override {
    return ReadHead(path, SIZE_MAX);
  }

  std::optional<Bytes> ReadHead(const std::wstring& path, size_t max) override {
    win::FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!h) return std::nullopt;
    LARGE_INTEGER size{};
    // The limit of 2,147,483,647 bytes applies to the whole stream, before max is considered.
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF)
      return std::nullopt;
    // The smaller figure wins: a stream of 10,000 bytes with max 4096 gives a buffer of 4096.
    Bytes data(std::min(static_cast<size_t>(size.QuadPart), max));
    size_t total = 0;
    while (total < data.size()) {
      DWORD got = 0;
      if (!::ReadFile(h.get(), data.data() + total, static_cast<DWORD>(data.size() - total), &got,
                      nullptr))
        return std::nullopt;
      if (got == 0) break;
      total += got;
    }
    // If the file shrank during the read, nothing is returned rather than a buffer with an
    // unfilled tail.
    if (total != data.size()) return std::nullopt;
    return data;
  }

  bool WriteAll(const std::wstring& path, const Bytes& data, int32_t& error) override {
    // Open (or make) the exact target; the old content is cut off after the write.
    win::FileHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool ok = static_cast<bool>(h);
    size_t total = 0;
    while (ok && total < data.size()) {
      DWORD put = 0;
      // Pieces of at most 1 GiB keep the DWORD cast from losing bits. A write that puts nothing
      // counts as a failure, so the loop cannot spin.
      ok = ::WriteFile(h.get(), data.data() + total,
                       static_cast<DWORD>(std::min<size_t>(data.size() - total, 1u << 30)), &put,
                       nullptr) &&
           put > 0;
      total += put;
    }
    // OPEN_ALWAYS keeps the old bytes, so the end must be set at the current position: 10 bytes
    // written over 50 leave 10. Empty data skips the loop and cuts the target to zero.
    ok = ok && SetEndOfFile(h.get());
    if (!ok) error = static_cast<int32_t>(HRESULT_FROM_WIN32(GetLastError()));
    return ok;
  }

  bool CanOpen(const std::wstring& path) override {
    win::FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(h);
  }

  bool Remove(const std::wstring& path) override { return DeleteFileW(path.c_str()) != 0; }

  bool CreateNew(const std::wstring& path) override {
    // CREATE_NEW fails when the target exists, so the check and the creation are one step. No
    // access rights are needed because nothing is written.
    win::FileHandle h(CreateFileW(path.c_str(), 0, 0, nullptr, CREATE_NEW, 0, nullptr));
    return static_cast<bool>(h);
  }

  std::optional<uint32_t> VolumeFlags(const std::wstring& root) override {
    wchar_t label[256], fs[256];
    DWORD serial = 0, max_component = 0, flags = 0;
    // Windows expects a root with its trailing backslash, such as the "C:\" that CopyNTFSStreams
    // cuts from its source.
    if (!GetVolumeInformationW(root.c_str(), label, 256, &serial, &max_component, &flags, fs, 256))
      return std::nullopt;
    return flags;
  }
};

}  // namespace

IStreamPlatform& SystemPlatform() {
  static WinStreamPlatform platform;
  return platform;
}

}  // namespace basNTFSStream
