// Built-in data items of the analyser (the packer signature list): the file
// beside the program or the program's own resource, deciphered and inflated.
//
// Stand-in until the program-wide data loader is on main: the same two
// operations, private to the scanner, over the program's cipher key table
// and inflater.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basPEDataItem {

// The bytes of a data item as stored. A file name without a folder is taken in
// the program's folder; when missing, "<folder><resource>.dat", ".dll" and the
// resource name alone are tried. With no file read, the program's resource of
// type "CUSTOM" and that name (Windows only). Empty when nothing was found.
std::vector<uint8_t> LoadDataFileOrResource(std::wstring_view resource_name,
                                            std::wstring_view file_name);

// Deciphers (byte cipher, built-in data key), inflates and reads the bytes as
// ANSI text. False (and text empty) when the bytes are not a valid item.
bool UnpackDataBlobToText(std::vector<uint8_t> bytes, std::wstring& text);

// The program's own resource of type "CUSTOM"; empty when there is none.
std::vector<uint8_t> LoadProgramResource(std::wstring_view name);

// The stored form of a text (for the data tools and tests): its ANSI bytes
// compressed (raw DEFLATE), then the byte cipher.
std::vector<uint8_t> PackDataBlobFromText(std::wstring_view text);

}  // namespace basPEDataItem
