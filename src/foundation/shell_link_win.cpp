/*
 * Edits shortcuts through one COM shell-link object seen by two interfaces: IShellLinkW for the
 * properties and IPersistFile for the file on disk. Setters change the object in memory, and
 * nothing reaches the disk until Save. Resolve loads a file into the same object, so getters
 * called afterwards describe that shortcut. Check turns a failed HRESULT into a raised error,
 * while Resolve turns failures into False. The calling thread must already have COM initialised,
 * because nothing here does it.
 */
#include <windows.h>
// Headers that need windows.h before them.
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/shell_link.h"
#include "foundation/win_handles.h"

namespace {

// Texts read back: descriptions and arguments may run to the shell's info-tip size.
constexpr int kTextChars = 4096;

// Only negative codes raise. S_FALSE passes, so a getter that meets it returns what its
// zero-filled buffer holds, normally an empty text.
void Check(HRESULT hr, const wchar_t* what) {
  if (FAILED(hr))
    errors::Raise(static_cast<int32_t>(hr),
                  errors::DescribeCode(static_cast<int32_t>(hr)) + L" (" + what + L")");
}

// Stops at max when there is no NUL, so a completely filled buffer is not read past its end.
std::wstring CutAtNul(const wchar_t* s, size_t max) { return std::wstring(s, wcsnlen(s, max)); }

}  // namespace

cIconPicture::~cIconPicture() {
  if (icon_) DestroyIcon(static_cast<HICON>(icon_));
}

struct cShellLink::Impl {
  win::ComPtr<IShellLinkW> link;
  win::ComPtr<IPersistFile> file;
};

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to destroy
// it.
cShellLink::cShellLink() = default;
cShellLink::~cShellLink() = default;

cShellLink::Impl& cShellLink::Link() {
  if (!impl_) {
    // Built in a local and stored only after both calls succeed: a failure leaves impl_ null, so
    // the next call starts again instead of using half an object.
    auto impl = std::make_unique<Impl>();
    Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           impl->link.put_void()),
          L"ShellLink");
    Check(impl->link->QueryInterface(IID_IPersistFile, impl->file.put_void()), L"IPersistFile");
    impl_ = std::move(impl);
  }
  return *impl_;
}

std::wstring cShellLink::TargetFile() {
  wchar_t buf[kTextChars] = {};
  Check(Link().link->GetPath(buf, kTextChars, nullptr, SLGP_UNCPRIORITY), L"GetPath");
  return CutAtNul(buf, kTextChars);
}

void cShellLink::SetTargetFile(const std::wstring& path) {
  // Tested before Link(), so a missing file raises without creating or changing the link.
  if (!os::FileSize(path))
    errors::Raise(errors::kFileNotFound, errors::DescribeCode(errors::kFileNotFound) + L" " + path);
  Check(Link().link->SetPath(path.c_str()), L"SetPath");
}

std::wstring cShellLink::WorkingDirectory() {
  wchar_t buf[kTextChars] = {};
  Check(Link().link->GetWorkingDirectory(buf, kTextChars), L"GetWorkingDirectory");
  return CutAtNul(buf, kTextChars);
}

void cShellLink::SetWorkingDirectory(const std::wstring& folder) {
  Check(Link().link->SetWorkingDirectory(folder.c_str()), L"SetWorkingDirectory");
}

std::wstring cShellLink::Description() {
  wchar_t buf[kTextChars] = {};
  Check(Link().link->GetDescription(buf, kTextChars), L"GetDescription");
  return CutAtNul(buf, kTextChars);
}

void cShellLink::SetDescription(const std::wstring& text) {
  Check(Link().link->SetDescription(text.c_str()), L"SetDescription");
}

std::wstring cShellLink::Arguments() {
  wchar_t buf[kTextChars] = {};
  Check(Link().link->GetArguments(buf, kTextChars), L"GetArguments");
  return CutAtNul(buf, kTextChars);
}

void cShellLink::SetArguments(const std::wstring& text) {
  Check(Link().link->SetArguments(text.c_str()), L"SetArguments");
}

int32_t cShellLink::DisplayMode() {
  int mode = 0;
  Check(Link().link->GetShowCmd(&mode), L"GetShowCmd");
  return mode;
}

void cShellLink::SetDisplayMode(int32_t mode) {
  // Any other mode falls back to normal: 2 (SW_SHOWMINIMIZED), for instance, is stored as 1.
  if (mode != SW_SHOWNORMAL && mode != SW_SHOWMAXIMIZED && mode != SW_SHOWMINNOACTIVE)
    mode = SW_SHOWNORMAL;
  Check(Link().link->SetShowCmd(mode), L"SetShowCmd");
}

uint16_t cShellLink::HotKey() {
  WORD key = 0;
  Check(Link().link->GetHotkey(&key), L"GetHotkey");
  return key;
}

void cShellLink::SetHotKey(int32_t key) {
  // The range test must precede the cast, which would silently drop the high bits: 0x10041 would
  // become 0x0041.
  if (key < 0 || key > 0xFFFF) errors::Raise(errors::kOverflow);
  Check(Link().link->SetHotkey(static_cast<WORD>(key)), L"SetHotkey");
}

std::unique_ptr<cIconPicture> cShellLink::Icon() {
  const std::wstring file = IconFile();
  const int32_t index = IconIndex();
  if (file.empty()) return nullptr;
  HICON icon = ExtractIconW(GetModuleHandleW(nullptr), file.c_str(), static_cast<UINT>(index));
  // ExtractIcon answers 1 for a file that is not an icon source.
  if (icon == nullptr || icon == reinterpret_cast<HICON>(1)) return nullptr;
  // The picture takes over the handle and destroys it, as ExtractIconW requires of its caller.
  return std::make_unique<cIconPicture>(icon);
}

std::wstring cShellLink::IconFile() {
  wchar_t buf[kTextChars] = {};
  int index = 0;
  Check(Link().link->GetIconLocation(buf, kTextChars, &index), L"GetIconLocation");
  return CutAtNul(buf, kTextChars);
}

void cShellLink::SetIconFile(const std::wstring& path) {
  // Path and index are stored by a single call, so the current index is read back first: with
  // "a.dll", 3 stored, setting "b.dll" gives "b.dll", 3.
  Check(Link().link->SetIconLocation(path.c_str(), IconIndex()), L"SetIconLocation");
}

int32_t cShellLink::IconIndex() {
  wchar_t buf[kTextChars] = {};
  int index = 0;
  Check(Link().link->GetIconLocation(buf, kTextChars, &index), L"GetIconLocation");
  return index;
}

void cShellLink::SetIconIndex(int32_t index) {
  Check(Link().link->SetIconLocation(IconFile().c_str(), index), L"SetIconLocation");
}

std::wstring cShellLink::Save(const std::wstring& link_file) {
  Check(Link().file->Save(link_file.c_str(), TRUE), L"Save");
  return {};
}

bool cShellLink::Resolve(const std::wstring& link_file, uint32_t flags, void* owner_window,
                         uint16_t timeout_ms) {
  try {
    // Inside the try because Link() can raise, and the caller is promised False instead.
    Impl& l = Link();
    if (FAILED(l.file->Load(link_file.c_str(), STGM_READ))) return false;
    // The shell takes the timeout from the high word: flags 0x0001 with 3000 ms (0x0BB8) give
    // 0x0BB80001. The test is for equality, so with any further flag set the timeout is not packed
    // in.
    if (flags == SLR_NO_UI && timeout_ms > 0) flags |= static_cast<uint32_t>(timeout_ms) << 16;
    // Asked not to search, a network target is taken as stored: the shell
    // would only reach out to its server to see whether it is there.
    if ((flags & SLR_NOSEARCH) != 0) {
      wchar_t buf[kTextChars] = {};
      // A local path, or a failing GetPath, falls through to the shell's own Resolve.
      if (SUCCEEDED(l.link->GetPath(buf, kTextChars, nullptr, SLGP_UNCPRIORITY)) &&
          buf[0] == L'\\' && buf[1] == L'\\')
        return true;
    }
    return SUCCEEDED(l.link->Resolve(static_cast<HWND>(owner_window), flags));
  } catch (...) {
    return false;
  }
}
