#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <vector>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/win_handles.h"
#include "readers/archive/entry_name.h"
#include "readers/chm/chm_parser.h"

// The HTML Help storage interface, declared here because the platform headers
// of the cross build do not carry it; only the order of its methods matters,
// and only two of them are called. It lives outside the anonymous namespace on
// purpose: with internal linkage and no implementation in sight the compiler
// may prove the calls unreachable and bind them to the pure-virtual stub.
namespace chm_platform {

struct IITStorage : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfile(const WCHAR*, DWORD, DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD,
                                                                 IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageFile(const WCHAR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageILockBytes(ILockBytes*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgOpenStorage(const WCHAR*, IStorage*, DWORD, SNB, DWORD,
                                                   IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgOpenStorageOnILockBytes(ILockBytes*, IStorage*, DWORD, SNB,
                                                               DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgSetTimes(const WCHAR*, const FILETIME*, const FILETIME*,
                                                const FILETIME*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetControlData(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE DefaultControlData(void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compact(const WCHAR*, int) = 0;
};

}  // namespace chm_platform

namespace {

using chm_platform::IITStorage;

// The HTML Help storage class and its interface's identifier.
const CLSID kCLSID_ITStorage = {
    0x5D02926A, 0x212E, 0x11D0, {0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC}};
const IID kIID_ITStorage = {
    0x88CC31DE, 0x27AB, 0x11D0, {0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC}};

constexpr DWORD kFileMode = 0x20;     // read, others may not write
constexpr DWORD kElementMode = 0x10;  // exclusive
constexpr ULONG kReadChunk = 64 * 1024;

// A help file starts with these four bytes.
constexpr char kHelpFileSignature[] = "ITSF";

// Some providers of the class (Wine's) answer E_NOTIMPL to StgIsStorageFile;
// the file's own signature then decides, so a plain file still extracts to
// nothing instead of failing in StgOpenStorage.
bool IsHelpStorageFile(IITStorage* its, const std::wstring& file) {
  const HRESULT hr = its->StgIsStorageFile(file.c_str());
  if (hr != E_NOTIMPL) return hr == S_OK;
  std::vector<uint8_t> head;
  if (!FileFuncs().ReadBytesFromFile(file, head, 1, 4) || head.size() < 4) return false;
  return std::equal(head.begin(), head.end(), kHelpFileSignature);
}

// An element's own name. Inside a sub-storage some providers (Wine's) report
// the whole path from the root ("sub/page.html") yet open only the last part;
// "/" is the help file's path separator, so it never belongs to a name.
std::wstring OwnName(const wchar_t* name) {
  if (!name) return std::wstring();
  std::wstring s(name);
  const size_t slash = s.rfind(L'/');
  return slash == std::wstring::npos ? s : s.substr(slash + 1);
}

void Check(HRESULT hr, const wchar_t* what) {
  if (FAILED(hr)) {
    (void)what;  // the tag the caller logs names the step
    errors::SetErrorFromHResult(hr);
    errors::Raise(errors::Current().number, errors::Current().description);
  }
}

std::wstring WithSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Reads the stream up to its claimed size in chunks, so a record that claims
// more than the stream holds costs no more memory than the bytes that exist.
std::vector<uint8_t> ReadStream(IStream* stream, ULONGLONG claimed) {
  if (claimed > static_cast<ULONGLONG>(INT32_MAX)) errors::Raise(6, L"Overflow");
  std::vector<uint8_t> bytes;
  const size_t want = static_cast<size_t>(claimed);
  while (bytes.size() < want) {
    const ULONG n = static_cast<ULONG>(std::min<size_t>(kReadChunk, want - bytes.size()));
    const size_t at = bytes.size();
    bytes.resize(at + n);
    ULONG got = 0;
    Check(stream->Read(bytes.data() + at, n, &got), L"(CHM.Read)");
    bytes.resize(at + std::min(got, n));
    if (got == 0) break;
  }
  return bytes;
}

void ExtractStorage(IStorage* storage, const std::wstring& output) {
  const std::wstring folder = WithSlash(FileFuncs().GetFullPath(output));
  win::ComPtr<IEnumSTATSTG> elements;
  Check(storage->EnumElements(0, nullptr, 0, elements.put()), L"(CHM.EnumElements)");
  elements->Reset();
  for (;;) {
    STATSTG stat{};
    // Some providers write the count unasked; always give them somewhere.
    ULONG fetched = 0;
    if (elements->Next(1, &stat, &fetched) != S_OK) break;
    const std::wstring name = OwnName(stat.pwcsName);
    // The own name for opening; the sanitised one for the disk.
    const std::wstring target = basEntryName::TargetPath(folder, name);
    struct NameFree {
      LPOLESTR p;
      ~NameFree() { CoTaskMemFree(p); }
    } free_name{stat.pwcsName};
    if (stat.type == STGTY_STORAGE) {
      win::ComPtr<IStorage> sub;
      Check(storage->OpenStorage(name.c_str(), nullptr, kElementMode, nullptr, 0, sub.put()),
            L"(CHM.OpenStorage)");
      cpu_platform::PumpMessages();
      if (!target.empty()) ExtractStorage(sub.get(), target);
    } else if (stat.type == STGTY_STREAM) {
      win::ComPtr<IStream> stream;
      Check(storage->OpenStream(name.c_str(), nullptr, kElementMode, 0, stream.put()),
            L"(CHM.OpenStream)");
      if (!stream || stat.cbSize.QuadPart == 0) continue;
      const std::vector<uint8_t> bytes = ReadStream(stream.get(), stat.cbSize.QuadPart);
      if (bytes.empty() || target.empty()) continue;
      const size_t slash = target.rfind(L'\\');
      FileFuncs().MakePath(target.substr(0, slash + 1));
      FileFuncs().SaveBytesToFile(target, bytes, true);  // a failed write is passed over
    }
  }
}

}  // namespace

bool cCHMParser::ParseCHM(const std::wstring& strCHMFile, const std::wstring& strOutputPath) {
  faulted_ = false;
  win::ComPtr<IITStorage> its;
  if (FAILED(CoCreateInstance(kCLSID_ITStorage, nullptr, CLSCTX_INPROC_SERVER, kIID_ITStorage,
                              its.put_void())) ||
      !its)
    return false;
  try {
    if (!IsHelpStorageFile(its.get(), strCHMFile)) return true;
    win::ComPtr<IStorage> root;
    Check(its->StgOpenStorage(strCHMFile.c_str(), nullptr, kFileMode, nullptr, 0, root.put()),
          L"(CHM.StgOpenStorage)");
    ExtractStorage(root.get(), strOutputPath);
  } catch (...) {
    faulted_ = true;
    basCoreEngine::LogCaught(L"(CHM.Parse)");
  }
  return true;
}
