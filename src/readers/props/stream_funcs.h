// Tagged values (the platform's VARIANT) and self-saving objects written to a
// platform stream and read back (Windows builds only). Failures reach the
// caller as mdlStorage::StorageError. Reading treats the stream as outside
// input: counts and sizes are checked against the bytes left in the stream
// before anything is allocated, and objects are created only for classes on
// the allow list of in-process classes.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "foundation/win_handles.h"
#include "readers/storage/structured_storage.h"

namespace mdlStreamFuncs {

VARTYPE ValueTypeOf(const VARIANT& value);

// One value record of the given type (the type word itself is not written).
void WriteValue(IStream* stm, const VARIANT& value, VARTYPE type);
// Reads one value record of type into out (cleared first).
void ReadValue(IStream* stm, VARTYPE type, VARIANT* out);

void WriteSimpleValue(IStream* stm, const VARIANT& value, VARTYPE type);
void ReadSimpleValue(IStream* stm, VARTYPE type, VARIANT* out);
void WriteString(IStream* stm, const wchar_t* text, size_t length);
std::wstring ReadString(IStream* stm);

// Object record: class identifier, then the object's own data; 16 zero bytes
// for no object.
void SaveObject(IStream* stm, IUnknown* object);
// The object of the record, or none. Only classes of AllowedClasses() are
// created (in process); any other class fails with error 429.
win::ComPtr<IUnknown> LoadObject(IStream* stm);
// The classes LoadObject creates: the platform's standard font and picture.
const std::vector<CLSID>& AllowedClasses();

// Array record of an array value (null for an array without storage).
void WriteArray(IStream* stm, SAFEARRAY* array, VARTYPE element_type);
// A new array (caller owns it), or null for an array without storage.
SAFEARRAY* ReadArray(IStream* stm, VARTYPE element_type);

// The stream wrapper's four members.
void WriteData(mdlStorage::stream& strm, const VARIANT& buf);
// An empty value on any failure.
void ReadData(mdlStorage::stream& strm, VARTYPE vType, VARIANT* out);
void WriteObject(mdlStorage::stream& strm, IUnknown* obj);
win::ComPtr<IUnknown> ReadObject(mdlStorage::stream& strm);

}  // namespace mdlStreamFuncs
