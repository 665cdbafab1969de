// Built-in data items of the detection data: the system-file list carried as
// the program's resource of type "CUSTOM", and the harmful-site list file,
// both ANSI text, raw-deflated, then enciphered whole with the built-in data
// key.
//
// Stand-in: the program-wide data loader (basHelper.LoadDataFileOrResource,
// basHelper2.UnpackDataBlobToText) is not in the tree yet; these are the same
// operations, private to the detection data, to be replaced by it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace basDetectionDataItem {

// The program's resource of that name and type "CUSTOM"; empty when there is
// none (always empty where the program carries no resources, unless a source
// was set below).
std::vector<uint8_t> LoadProgramResource(std::wstring_view name);
// Replaces where resources come from (tests; a build without resources).
// An empty function restores the platform's.
void SetResourceSource(std::function<std::vector<uint8_t>(std::wstring_view)> source);

// Deciphers and inflates the stored bytes and reads them as ANSI text.
// Raises errors::KorvantaError for bytes that are no valid item (nothing,
// wrong key, damaged); the reader's handler logs it under its tag.
std::wstring UnpackDataBlobToText(std::vector<uint8_t> bytes);

// The stored form of a text (the maker's tool and tests): ANSI bytes,
// deflated, enciphered.
std::vector<uint8_t> PackDataBlobFromText(std::wstring_view text);

}  // namespace basDetectionDataItem
