/*
 * Wraps OLE structured storage calls in shared objects and turns failing result codes into
 * StorageError. The file-level openers and the child calls of a storage get a raw interface from
 * the platform and pass it to an Attach function, which takes over its reference, records its
 * statistics and links it to its parent. Children hold their parent through a shared pointer, so a
 * parent outlives the objects opened from it. A writable storage commits in its destructor, while
 * a stream commits just when asked. The two buffer readers are the exception to throwing: they
 * report a failure through the count they return.
 */
#include "readers/storage/structured_storage.h"

#include <shlwapi.h>

#include <algorithm>

#include "foundation/text_codec.h"

namespace mdlStorage {
namespace {

// FMTID_UserDefinedProperties: the second section of the document summary set.
constexpr GUID kUserDefinedProperties = {
    0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
constexpr GUID kSummaryInformation = {
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
constexpr GUID kDocSummaryInformation = {
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

[[noreturn]] void Fail(HRESULT hr, std::wstring_view source = {}) {
  const int32_t number = static_cast<int32_t>(hr);
  throw StorageError(number, std::wstring(source), SystemErrorText(number));
}

// Tests for failure codes only, so success codes other than S_OK, such as S_FALSE, pass without a
// trace. Callers that must tell them apart compare the result themselves.
void Check(HRESULT hr, std::wstring_view source = {}) {
  if (FAILED(hr)) Fail(hr, source);
}

// STGM_READ is 0, so read access has no bit to test and is recognised by the absence of both write
// bits. STGM_READWRITE is 2, a bit of its own rather than read plus write.
bool HasWriteAccess(uint32_t mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

}  // namespace

StorageError::StorageError(int32_t number, std::wstring source, std::wstring description)
    : errors::KorvantaError(number, std::move(description)), source_(std::move(source)) {}

std::wstring SystemErrorText(int32_t number) {
  char buffer[256] = {};
  const DWORD n = FormatMessageA(0x12FF, nullptr, static_cast<DWORD>(number),
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer,
                                 nullptr);
  if (n == 0) return {};
  return text::FromAnsi(std::string_view(buffer, std::min<DWORD>(n, sizeof buffer)));
}

std::wstring PtrToString(void*& address, bool free_it, bool unicode) {
  if (!address) return {};
  std::wstring out = unicode ? std::wstring(static_cast<const wchar_t*>(address))
                             : text::FromAnsi(static_cast<const char*>(address));
  if (free_it) {
    CoTaskMemFree(address);
    // Clearing the caller's pointer keeps it from using or freeing the released text again.
    address = nullptr;
  }
  return out;
}

// --- STATSTG ---

STATSTG::~STATSTG() {
  if (record_.pwcsName) CoTaskMemFree(record_.pwcsName);
}

void STATSTG::Assign(const ::STATSTG& record) {
  // A record carrying the same name pointer must not have it freed here, since the copy below goes
  // on using it.
  if (record_.pwcsName && record_.pwcsName != record.pwcsName) CoTaskMemFree(record_.pwcsName);
  record_ = record;
}

int32_t STATSTG::Size() const {
  // The comparison is made on the unsigned 64-bit size before narrowing: 2,147,483,647 is returned
  // as is, and 2,147,483,648 throws instead of turning negative.
  if (record_.cbSize.QuadPart > 0x7FFFFFFFull)
    throw StorageError(errors::kOverflow, L"STATSTG.Size", L"Overflow");
  return static_cast<int32_t>(record_.cbSize.QuadPart);
}

std::wstring STATSTG::Name() const { return record_.pwcsName ? record_.pwcsName : L""; }

std::wstring STATSTG::clsid() const {
  // The braced form takes 38 characters and a terminating zero, 39 in all, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(record_.clsid, text, 40);
  return text;
}

// --- Elements ---

const STATSTG& Elements::Item(int32_t Index) const {
  if (Index < 1 || Index > Count())
    throw StorageError(errors::kSubscript, L"Elements.Item", L"Subscript out of range");
  return *items_[Index - 1];
}

void Elements::Add(const ::STATSTG& record) {
  // Records sit behind pointers because STATSTG can be neither copied nor moved; a reference from
  // Item also survives later growth of the vector.
  auto item = std::make_unique<STATSTG>();
  item->Assign(record);
  items_.push_back(std::move(item));
}

// --- Storage ---

std::shared_ptr<Storage> Storage::Attach(IStorage* storage, std::shared_ptr<Storage> parent) {
  // Owning the reference before anything can throw means a failing Stat still releases it.
  win::ComPtr<IStorage> owned(storage);
  ::STATSTG record{};
  // STATFLAG_DEFAULT asks for the name too, which arrives as task memory and is handed to stat_
  // below.
  Check(storage->Stat(&record, STATFLAG_DEFAULT));
  std::shared_ptr<Storage> s(new Storage());
  s->stat_.Assign(record);
  s->storage_ = std::move(owned);
  s->parent_ = std::move(parent);
  // Taken from the mode the storage reports about itself, not from the flags the caller passed.
  s->writable_ = HasWriteAccess(record.grfMode);
  return s;
}

// The body runs before parent_ is let go, so a child's commit comes ahead of the one its parent
// makes on destruction. The result is dropped, as a destructor should not throw; call Commit first
// where a failure must be seen.
Storage::~Storage() {
  // Committing a read-only storage has nothing to keep and must never write.
  if (storage_ && writable_) storage_->Commit(STGC_OVERWRITE);
}

// Best effort: a storage without property set support is left as it is, and a set that can't be
// created is passed over without an error.
void Storage::CreatePropertySets(bool ANSI) {
  win::ComPtr<IPropertySetStorage> sets;
  if (FAILED(storage_->QueryInterface(IID_IPropertySetStorage, sets.put_void()))) return;
  const GUID* ids[] = {&kSummaryInformation, &kDocSummaryInformation, &kUserDefinedProperties};
  for (const GUID* id : ids) {
    // Declared inside the loop so each set is released before the next is created. The last two
    // are sections of one set, and they are opened for exclusive use.
    win::ComPtr<IPropertyStorage> set;
    sets->Create(*id, nullptr, ANSI ? PROPSETFLAG_ANSI : PROPSETFLAG_DEFAULT,
                 STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, set.put());
  }
}

void Storage::Commit(uint32_t flags) { Check(storage_->Commit(flags)); }

std::shared_ptr<Storage> Storage::CreateStorage(const std::wstring& Name, uint32_t flags) {
  IStorage* child = nullptr;
  Check(storage_->CreateStorage(Name.c_str(), flags, 0, 0, &child));
  // shared_from_this needs this object to be held by a shared_ptr already, which Attach ensures.
  return Attach(child, shared_from_this());
}

std::shared_ptr<stream> Storage::CreateStream(const std::wstring& Name, uint32_t flags) {
  IStream* child = nullptr;
  Check(storage_->CreateStream(Name.c_str(), flags, 0, 0, &child));
  return stream::Attach(child, shared_from_this());
}

void Storage::DestroyElement(const std::wstring& Name) {
  Check(storage_->DestroyElement(Name.c_str()));
}

std::unique_ptr<mdlStorage::Elements> Storage::Elements() {
  win::ComPtr<IEnumSTATSTG> walker;
  Check(storage_->EnumElements(0, nullptr, 0, walker.put()));
  auto list = std::make_unique<mdlStorage::Elements>();
  for (;;) {
    ::STATSTG record{};
    ULONG fetched = 0;
    // Anything but S_OK with one record ends the walk, so an error midway yields the elements
    // gathered so far.
    if (walker->Next(1, &record, &fetched) != S_OK || fetched != 1) break;
    list->Add(record);
  }
  return list;
}

void Storage::MoveElementTo(const std::wstring& ElementName, Storage& DestStrg,
                            const std::wstring& NewName, uint32_t flags) {
  Check(storage_->MoveElementTo(ElementName.c_str(), DestStrg.storage(), NewName.c_str(), flags));
}

std::shared_ptr<Storage> Storage::OpenStorage(const std::wstring& Name, uint32_t flags) {
  IStorage* child = nullptr;
  Check(storage_->OpenStorage(Name.c_str(), nullptr, flags, nullptr, 0, &child));
  return Attach(child, shared_from_this());
}

std::shared_ptr<stream> Storage::OpenStream(const std::wstring& Name, uint32_t flags) {
  IStream* child = nullptr;
  Check(storage_->OpenStream(Name.c_str(), nullptr, flags, 0, &child));
  return stream::Attach(child, shared_from_this());
}

void Storage::RenameElement(const std::wstring& OldName, const std::wstring& NewName) {
  Check(storage_->RenameElement(OldName.c_str(), NewName.c_str()));
}

void Storage::Revert() { Check(storage_->Revert()); }

// --- stream ---

std::shared_ptr<stream> stream::Attach(IStream* strm, std::shared_ptr<Storage> parent) {
  win::ComPtr<IStream> owned(strm);
  ::STATSTG record{};
  Check(strm->Stat(&record, STATFLAG_DEFAULT));
  std::shared_ptr<stream> s(new stream());
  s->stat_.Assign(record);
  s->stream_ = std::move(owned);
  s->parent_ = std::move(parent);
  return s;
}

// The clone has its own seek position, starting where this stream stands, but works on the same
// bytes.
std::shared_ptr<stream> stream::Clone() {
  IStream* copy = nullptr;
  Check(stream_->Clone(&copy));
  return Attach(copy, parent_);
}

void stream::Commit(uint32_t flags) { Check(stream_->Commit(flags)); }

uint64_t stream::CopyTo(stream& Strm, uint64_t buflen) {
  ULARGE_INTEGER count{}, read{}, written{};
  count.QuadPart = buflen;
  Check(stream_->CopyTo(Strm.get(), count, &read, &written));
  return written.QuadPart;
}

void stream::Revert() { Check(stream_->Revert()); }

void stream::SetSize(uint64_t newSize) {
  ULARGE_INTEGER size{};
  size.QuadPart = newSize;
  Check(stream_->SetSize(size));
}

// With 40 bytes left and buflen 100, the result is 40 and buf stays 100 long with zeros at the
// end. A buflen below 1 returns before buf is touched.
int32_t stream::ReadBuf(std::vector<uint8_t>& buf, int32_t buflen) {
  if (buflen <= 0) return 0;
  try {
    buf.assign(static_cast<size_t>(buflen), 0);
    ULONG read = 0;
    if (FAILED(stream_->Read(buf.data(), static_cast<ULONG>(buflen), &read))) return 0;
    return static_cast<int32_t>(std::min<ULONG>(read, static_cast<ULONG>(buflen)));
  } catch (...) {
    return 0;
  }
}

size_t stream::ReadBounded(std::vector<uint8_t>& buf, uint64_t limit) {
  constexpr size_t kChunk = 1 << 20;
  buf.clear();
  try {
    while (buf.size() < limit) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, limit - buf.size()));
      const size_t at = buf.size();
      buf.resize(at + want);
      ULONG read = 0;
      const HRESULT hr = stream_->Read(buf.data() + at, static_cast<ULONG>(want), &read);
      if (FAILED(hr)) read = 0;
      // Trims the chunk to what arrived. For a stream of 1,500,000 bytes and a larger limit, the
      // first pass keeps 1,048,576 and the second 451,424, and that short read ends the loop.
      buf.resize(at + std::min<size_t>(read, want));
      if (FAILED(hr) || read < want) break;
    }
  } catch (...) {
    // Out of memory for a chunk: keep what was read.
  }
  return buf.size();
}

uint64_t stream::SSeek(uint64_t NewPos) {
  LARGE_INTEGER move{};
  move.QuadPart = static_cast<LONGLONG>(NewPos);
  ULARGE_INTEGER now{};
  Check(stream_->Seek(move, STREAM_SEEK_SET, &now));
  return now.QuadPart;
}

int32_t stream::WriteBuf(const std::vector<uint8_t>& buf) {
  ULONG written = 0;
  Check(stream_->Write(buf.data(), static_cast<ULONG>(buf.size()), &written));
  return static_cast<int32_t>(written);
}

// --- OLEStorage ---

std::shared_ptr<Storage> OLEStorage::CreateStorageFile(const std::wstring& FileName,
                                                       uint32_t OpenFlags, bool CreatePropSets,
                                                       bool UseANSIProps) {
  IStorage* root = nullptr;
  Check(StgCreateDocfile(FileName.c_str(), OpenFlags, 0, &root), L"CreateStorageFile");
  auto s = Storage::Attach(root, nullptr);
  if (CreatePropSets) s->CreatePropertySets(UseANSIProps);
  return s;
}

std::shared_ptr<stream> OLEStorage::CreateStreamFile(const std::wstring& FileName,
                                                     uint32_t OpenFlags) {
  IStream* strm = nullptr;
  Check(SHCreateStreamOnFileW(FileName.c_str(), OpenFlags, &strm), L"CreateStreamFile");
  return stream::Attach(strm, nullptr);
}

std::shared_ptr<stream> OLEStorage::CreateStreamMemory(HGLOBAL hGlobal, bool DeleteOnRelease) {
  IStream* strm = nullptr;
  Check(CreateStreamOnHGlobal(hGlobal, DeleteOnRelease ? TRUE : FALSE, &strm),
        L"CreateStreamMemory");
  return stream::Attach(strm, nullptr);
}

// The handle still belongs to the stream, so the caller must not free it; if the stream was made
// with DeleteOnRelease, it dies with the stream.
HGLOBAL OLEStorage::GetHGlobalFromStream(stream& strm) {
  HGLOBAL memory = nullptr;
  Check(::GetHGlobalFromStream(strm.get(), &memory));
  return memory;
}

bool OLEStorage::IsStorageFile(const std::wstring& FileName) {
  // StgIsStorageFile answers S_FALSE for a file of another kind, which a plain success test would
  // take for yes. A file that can't be opened also gives false.
  return StgIsStorageFile(FileName.c_str()) == S_OK;
}

win::ComPtr<IPictureDisp> OLEStorage::LoadPicture(const std::wstring& FileName) {
  win::ComPtr<IStream> strm;
  // No access flag is given, which means reading, as STGM_READ is 0.
  Check(SHCreateStreamOnFileW(FileName.c_str(), STGM_SHARE_EXCLUSIVE, strm.put()));
  IID picture{}, picture_disp{};
  CLSIDFromString(L"{7BF80980-BF32-101A-8BBB-00AA00300CAB}", &picture);
  CLSIDFromString(L"{7BF80981-BF32-101A-8BBB-00AA00300CAB}", &picture_disp);
  win::ComPtr<IUnknown> loaded;
  Check(OleLoadPicture(strm.get(), 0, FALSE, picture, loaded.put_void()));
  win::ComPtr<IPictureDisp> out;
  Check(loaded->QueryInterface(picture_disp, out.put_void()));
  return out;
}

std::shared_ptr<Storage> OLEStorage::OpenStorageFile(const std::wstring& FileName,
                                                     uint32_t OpenFlags) {
  IStorage* root = nullptr;
  Check(StgOpenStorage(FileName.c_str(), nullptr, OpenFlags, nullptr, 0, &root));
  return Storage::Attach(root, nullptr);
}

}  // namespace mdlStorage
