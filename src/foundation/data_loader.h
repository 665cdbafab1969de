// The built-in data items: lists that ship inside the program file (resources
// of type "CUSTOM"), each the list's code page 936 text, raw-deflated, then
// enciphered as a whole with the byte cipher under the built-in data key. A
// loose copy beside the program file takes precedence over the resource.
//
// Readers call LoadDataFileOrResource, then UnpackDataBlobToText, then split
// the text at CR LF. Failures do not log: they leave the error being handled
// (errors::Current) and the neutral result, and the reader logs it under its
// own tag and leaves its list empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basHelper {

using Bytes = std::vector<uint8_t>;

// The stored (still enciphered) bytes of an item. With a file name, the first
// existing of: the file (taken in the program folder unless it holds a ":"),
// then the program folder's resource name + ".dat", + ".dll", or bare; when
// none can be read (missing, empty, unreadable), or the file name is empty,
// the program's resource of that name and type "CUSTOM". Empty when nothing
// was found.
Bytes LoadDataFileOrResource(std::wstring_view resource_name, std::wstring_view file_name);

// The program's own resource of that name and type, as stored; empty when the
// program has none. Windows reads the program file's resources; the native
// build reads the items registered with RegisterResource.
Bytes ReadProgramResource(std::wstring_view name, std::wstring_view type);

#ifndef _WIN32
// The native build's resource store: generated sources register their items
// at start-up (names and types compared without regard to case, as the
// platform's resource look-up does).
void RegisterResource(std::wstring_view name, std::wstring_view type, const uint8_t* data,
                      size_t size);
#endif

}  // namespace basHelper

namespace basHelper2 {

// Deciphers with the built-in data key, then inflates (raw DEFLATE), in place.
// False (bytes then unspecified) when the bytes are not a sound item.
bool UnpackDataBlob(basHelper::Bytes& bytes);
// UnpackDataBlob, then the bytes read as code page 936 text.
bool UnpackDataBlobToText(basHelper::Bytes& bytes, std::wstring& text);

}  // namespace basHelper2
