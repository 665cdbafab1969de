// Objects over the platform's OLE structured storage (compound files, their
// storages and streams); Windows builds only. Failures reach the caller as
// mdlStorage::StorageError. The platform's own element record (::STATSTG) is
// used throughout, so its layout follows the target (it differs between 32-
// and 64-bit builds).
#pragma once
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/win_handles.h"

namespace mdlStorage {

// The failure this family raises: a number (the platform's result code for
// platform failures), a source and a description.
class StorageError : public errors::KorvantaError {
 public:
  StorageError(int32_t number, std::wstring source, std::wstring description);
  const std::wstring& source() const { return source_; }

 private:
  std::wstring source_;
};

// The system's message for an error number; empty when it has none.
std::wstring SystemErrorText(int32_t number);
// Copies the zero-terminated text at address (UTF-16 when unicode, else ANSI
// of code page 936); with free_it the task memory is freed and address cleared.
std::wstring PtrToString(void*& address, bool free_it, bool unicode);

// One element record. Owns the name memory of the record it was given.
class STATSTG {
 public:
  STATSTG() = default;
  ~STATSTG();
  STATSTG(const STATSTG&) = delete;
  STATSTG& operator=(const STATSTG&) = delete;

  // Takes the record, name memory included (freed with this object).
  void Assign(const ::STATSTG& record);

  uint32_t Mode() const { return record_.grfMode; }
  // The size as a 32-bit count; StorageError (overflow) above 2,147,483,647.
  int32_t Size() const;
  uint64_t Size64() const { return record_.cbSize.QuadPart; }
  std::wstring Name() const;
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  std::wstring clsid() const;
  uint32_t ElemType() const { return record_.type; }
  const ::STATSTG& Record() const { return record_; }

 private:
  ::STATSTG record_{};
};

// The elements of a storage, taken once when the list is made.
class Elements {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // 1-based; StorageError (subscript out of range) outside 1..Count.
  const STATSTG& Item(int32_t Index) const;
  void Add(const ::STATSTG& record);

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<STATSTG>> items_;
};

class stream;

class Storage : public std::enable_shared_from_this<Storage> {
 public:
  // Wraps storage (taking its reference) below parent (none for a root) and
  // takes its statistics. A storage opened with write access commits when the
  // last reference goes; a read-only one never does.
  static std::shared_ptr<Storage> Attach(IStorage* storage, std::shared_ptr<Storage> parent);
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  void CreatePropertySets(bool ANSI);
  void Commit(uint32_t flags);
  std::shared_ptr<Storage> CreateStorage(const std::wstring& Name, uint32_t flags);
  std::shared_ptr<stream> CreateStream(const std::wstring& Name, uint32_t flags);
  void DestroyElement(const std::wstring& Name);
  std::unique_ptr<mdlStorage::Elements> Elements();
  void MoveElementTo(const std::wstring& ElementName, Storage& DestStrg, const std::wstring& NewName,
                     uint32_t flags);
  std::shared_ptr<Storage> OpenStorage(const std::wstring& Name, uint32_t flags);
  std::shared_ptr<stream> OpenStream(const std::wstring& Name, uint32_t flags);
  std::shared_ptr<Storage> Parent() const { return parent_; }
  void RenameElement(const std::wstring& OldName, const std::wstring& NewName);
  void Revert();
  IStorage* storage() const { return storage_.get(); }
  const STATSTG& Stat() const { return stat_; }

 private:
  Storage() = default;
  win::ComPtr<IStorage> storage_;
  std::shared_ptr<Storage> parent_;
  STATSTG stat_;
  bool writable_ = false;
};

class stream {
 public:
  static std::shared_ptr<stream> Attach(IStream* strm, std::shared_ptr<Storage> parent);
  stream(const stream&) = delete;
  stream& operator=(const stream&) = delete;

  std::shared_ptr<stream> Clone();
  void Commit(uint32_t flags);
  uint64_t CopyTo(stream& Strm, uint64_t buflen);
  std::shared_ptr<Storage> Parent() const { return parent_; }
  void Revert();
  void SetSize(uint64_t newSize);
  // buf becomes exactly buflen zero bytes, then one read at the current
  // position fills it; the count read. 0 on any failure or a buflen below 1.
  int32_t ReadBuf(std::vector<uint8_t>& buf, int32_t buflen);
  // Reads from the current position until limit bytes, the end or a failure;
  // buf holds exactly the bytes read. The buffer grows only as bytes arrive,
  // so a size claimed by a damaged file allocates nothing that is not there.
  size_t ReadBounded(std::vector<uint8_t>& buf, uint64_t limit);
  uint64_t SSeek(uint64_t NewPos);
  const STATSTG& Stat() const { return stat_; }
  IStream* get() const { return stream_.get(); }
  int32_t WriteBuf(const std::vector<uint8_t>& buf);

 private:
  stream() = default;
  win::ComPtr<IStream> stream_;
  std::shared_ptr<Storage> parent_;
  STATSTG stat_;
};

// Opens or creates storages and streams over files and memory.
class OLEStorage {
 public:
  std::shared_ptr<Storage> CreateStorageFile(const std::wstring& FileName, uint32_t OpenFlags,
                                             bool CreatePropSets, bool UseANSIProps);
  std::shared_ptr<stream> CreateStreamFile(const std::wstring& FileName, uint32_t OpenFlags);
  std::shared_ptr<stream> CreateStreamMemory(HGLOBAL hGlobal, bool DeleteOnRelease);
  HGLOBAL GetHGlobalFromStream(stream& strm);
  bool IsStorageFile(const std::wstring& FileName);
  win::ComPtr<IPictureDisp> LoadPicture(const std::wstring& FileName);
  std::shared_ptr<Storage> OpenStorageFile(const std::wstring& FileName, uint32_t OpenFlags);
};

}  // namespace mdlStorage
