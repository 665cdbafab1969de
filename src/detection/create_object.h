// COM objects made straight from a library file, without any registration in
// the system: the class identifier comes from the file's own type library, the
// object from the file's exported class factory. Windows only does COM; on
// POSIX the calls answer nothing.
//
// Failures are answered with nothing (an empty reference, false); this module
// writes no log entries of its own. The error being handled says why.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IUnknown;
struct IDispatch;

namespace basCreateObject {

// A loaded library module (the platform's module handle as a number); 0 when none.
using ModuleHandle = uintptr_t;

// A COM object reference; the object is released when the last copy goes.
using ObjectRef = std::shared_ptr<IUnknown>;
using DispatchRef = std::shared_ptr<IDispatch>;

struct CoClassEntry {
  std::wstring Name;
  std::array<uint8_t, 16> ClassId{};  // the class identifier as the platform lays it out
};

// Loads the file's type library without registering it and lists its
// coclasses in index order. True when the type library could be loaded (the
// list may be empty).
bool GetTypeLibCoClasses(std::wstring_view library_file, std::vector<CoClassEntry>& classes);

// The object of the first coclass named class_name (case ignored) of the
// file's type library, made by the file's class factory for IUnknown with no
// outer object. On success module holds the library, which the caller frees
// with FreeObjectLibrary after releasing the object; on failure the answer is
// empty, module is 0 and the library is not left loaded by this call.
ObjectRef CreateObjectFromFile(std::wstring_view library_file, std::wstring_view class_name,
                               ModuleHandle& module);

// The object's automation interface (IDispatch), empty when it has none.
DispatchRef QueryDispatch(const ObjectRef& object);

// Frees a module from CreateObjectFromFile and sets it to 0.
void FreeObjectLibrary(ModuleHandle& module);

}  // namespace basCreateObject
