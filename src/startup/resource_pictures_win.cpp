/*
 * Turns the bytes of the program's "P" resources into picture objects. A name goes through
 * ProgramResourceBytes to PictureFromBits, and the two accessors at the end keep their result for
 * the life of the process.
 */
#include "startup/resource_pictures.h"

#include <windows.h>

#include "controls/anigif/ani_gif_control.h"
#include "foundation/error_log.h"

namespace basHelper2 {

controls::PictureRef PictureFromBits(const std::vector<uint8_t>& bytes) {
  controls::PictureRef ref;
  ref.picture = anigif::LoadPictureFromBytes(bytes);
  if (!ref.picture) {
    errors::SetError(errors::kBadFormat,
                     L"not a picture the loader reads (" + std::to_wstring(bytes.size()) + L" bytes)");
    basCoreEngine::WriteErrorLog(L"(PictureFromBits)");
  }
  return ref;
}

}  // namespace basHelper2

namespace basHelper {

std::optional<std::vector<uint8_t>> ProgramResourceBytes(const wchar_t* name, const wchar_t* type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  // The locked bytes belong to the loaded module and need no release; the vector returned below is
  // a copy the caller owns.
  const DWORD size = SizeofResource(module, found);
  if (!bytes) return std::nullopt;
  return std::vector<uint8_t>(bytes, bytes + size);
}

controls::PictureRef ProgramPicture(const wchar_t* name) {
  std::optional<std::vector<uint8_t>> bytes = ProgramResourceBytes(name, L"P");
  // A program built without the picture shows nothing there (test programs).
  if (!bytes) return {};
  return basHelper2::PictureFromBits(*bytes);
}

const controls::PictureRef& HeaderPicture() {
  // The static is set on the first call, so a failed load is kept too and not tried again.
  static const controls::PictureRef picture = ProgramPicture(L"HEADER");
  return picture;
}

const controls::PictureRef& DonatePicture() {
  static const controls::PictureRef picture = ProgramPicture(L"DONATE");
  return picture;
}

}  // namespace basHelper
