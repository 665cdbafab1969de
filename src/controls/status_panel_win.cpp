/*
 * Decodes a picture embedded in the program's resources and lays out a status panel over it. Build
 * puts the shared picture behind a title, a small child control and a status label; SetStatus then
 * changes only that label's text.
 */
#include "controls/status_panel.h"

#include <objidl.h>
#include <olectl.h>

#include <cstring>

#include "foundation/error_log.h"

namespace basHelper {

// Runs the loader once, on first call. A failure at any step yields an empty ref, which is kept
// too, so loading is not retried.
const controls::PictureRef& SplashLogoPicture() {
  static const controls::PictureRef picture = [] {
    controls::PictureRef ref;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, L"SPLASHLOGO", L"P");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (!bytes || !size) return ref;
    // CreateStreamOnHGlobal needs a movable global block, which locked resource data is not, hence
    // the copy.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return ref;
    std::memcpy(GlobalLock(copy), bytes, size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, whose last Release frees it; only a failed call leaves
    // it to be freed here.
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
      GlobalFree(copy);
      return ref;
    }
    IPicture* raw = nullptr;
    if (SUCCEEDED(OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                 reinterpret_cast<void**>(&raw))) && raw) {
      ref.picture = std::make_shared<controls::Picture>(raw);
      raw->Release();
    }
    stream->Release();
    return ref;
  }();
  return picture;
}

}  // namespace basHelper

namespace controls {

void ucStatus::Build() {
  SetPicture(basHelper::SplashLogoPicture());
  SetPictureFillsSurface(true);
  SetMousePointer(kPointerHourglass);

  lblTitle.Create(*this, L"lblTitle", 240, 240, 4000, 400);
  lblTitle.SetBackStyle(0);
  lblTitle.SetAutoSize(true);
  lblTitle.SetForeColor(0);
  FontDescription title = Font().Description();
  title.Name = L"Tahoma";
  title.Size = 12;
  title.Bold = true;
  lblTitle.SetFont(title);
  lblTitle.SetCaption(L"卫犀(Korvanta)");

  fwStart.Create(*Host(), L"fwStart", 360, 1320, 240, 240, nullptr, this);
  fwStart.SetBackColor(0xFFFFFF);

  lblStatus.Create(*this, L"lblStatus", 720, 1320, 4000, 300);
  lblStatus.SetBackStyle(0);
  lblStatus.SetAutoSize(true);
  // Starts again from Font(), so the title's bold does not carry over.
  FontDescription status = Font().Description();
  status.Name = L"Tahoma";
  status.Size = 9;
  lblStatus.SetFont(status);
  lblStatus.SetCaption(L"＃");
}

// Call after Build, which sets this caption itself and would overwrite earlier text.
void ucStatus::SetStatus(const std::wstring& text) { lblStatus.SetCaption(text); }

}  // namespace controls
