/*
 * Reads a PE file's resources through the Win32 resource functions, on a module that is mapped as
 * a data file. Load has the portable reader open the file first and gives up when that fails; only
 * then does it map the file and note its size. The enumerations and the data read work on that
 * handle and do nothing useful until Load has succeeded. The caller's callback travels through the
 * platform as an integer parameter and comes back in OnType and OnName.
 */
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "scanner/pe/pe_resource_module.h"

namespace {

PEResourceId IdFromPointer(LPCSTR p) {
  PEResourceId id;
  // Must come before the text branch: an id such as 10 arrives as the pointer value 10, which is
  // no address and cannot be read as a string.
  if (IS_INTRESOURCE(p)) {
    id.number = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
  } else {
    id.is_number = false;
    int len = lstrlenA(p);
    id.name = text::FromAnsi(std::string_view(p, static_cast<size_t>(len)));
  }
  return id;
}

using IdCallback = std::function<bool(const PEResourceId&)>;

// The parameter is the address of the caller's callback, valid because the platform enumerates
// before EnumTypes returns. FALSE ends the enumeration.
BOOL CALLBACK OnType(HMODULE, LPSTR type, LONG_PTR param) {
  return (*reinterpret_cast<const IdCallback*>(param))(IdFromPointer(type)) ? TRUE : FALSE;
}

BOOL CALLBACK OnName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  return (*reinterpret_cast<const IdCallback*>(param))(IdFromPointer(name)) ? TRUE : FALSE;
}

// The resource functions on a module loaded as a data file.
class cDataFileModule : public cPEResourceModule {
 public:
  ~cDataFileModule() override { Free(); }

  bool Load(const std::wstring& path) override {
    // Lets one object load several files in turn without leaking a handle, and leaves no old
    // module behind when this load fails.
    Free();
    // The platform reads the tree without bounds: it gets only trees that were
    // found whole.
    cPortablePEResourceModule check;
    if (!check.Load(path)) return false;
    auto size = os::FileSize(path);
    std::string ansi = text::ToAnsi(path);
    module_ = LoadLibraryExA(ansi.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module_) return false;
    // An unknown size counts as 0, so the bounds check in ReadData then raises for any resource
    // that is not empty.
    file_size_ = size.value_or(0);
    return true;
  }

  void Free() override {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }

  void EnumTypes(const IdCallback& on_type) override {
    if (!module_) return;
    EnumResourceTypesA(module_, OnType, reinterpret_cast<LONG_PTR>(&on_type));
  }

  void EnumNames(const PEResourceId& type, const IdCallback& on_name) override {
    if (!module_) return;
    // Kept in a local because t may point into it until the enumeration returns.
    std::string type_text = text::ToAnsi(type.name);
    LPCSTR t = type.is_number ? MAKEINTRESOURCEA(type.number) : type_text.c_str();
    EnumResourceNamesA(module_, t, OnName, reinterpret_cast<LONG_PTR>(&on_name));
  }

  std::optional<std::vector<uint8_t>> ReadData(const PEResourceId& type,
                                               const std::wstring& name_lookup) override {
    if (!module_) return std::nullopt;
    std::string type_text = text::ToAnsi(type.name);
    std::string name_text = text::ToAnsi(name_lookup);
    LPCSTR t = type.is_number ? MAKEINTRESOURCEA(type.number) : type_text.c_str();
    HRSRC found = FindResourceA(module_, name_text.c_str(), t);
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(module_, found);
    DWORD size = SizeofResource(module_, found);
    const auto* p = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    // Answered before the pointer check, so a size of 0 gives empty bytes instead of an error.
    if (size == 0) return std::vector<uint8_t>{};
    // The data must lie inside the mapped file (the module handle's low bits
    // mark a data file; the view starts at the handle without them).
    auto base = reinterpret_cast<uintptr_t>(module_) & ~static_cast<uintptr_t>(3);
    auto at = reinterpret_cast<uintptr_t>(p);
    // The order keeps the unsigned subtractions from wrapping. In a file of 1000 bytes, data at
    // offset 900 passes with size 100 and raises with size 101.
    if (!p || at < base || at - base > file_size_ || file_size_ - (at - base) < size)
      errors::Raise(errors::kSubscript, L"resource data past the end of the file");
    return std::vector<uint8_t>(p, p + size);
  }

 private:
  HMODULE module_ = nullptr;
  uint64_t file_size_ = 0;
};

}  // namespace

std::unique_ptr<cPEResourceModule> NewPlatformResourceModule() {
  return std::make_unique<cDataFileModule>();
}
