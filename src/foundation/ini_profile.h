// A portable reader and writer of INI files that answers like the platform's
// ANSI private-profile functions on the files the program uses (code page 936
// bytes; sections and keys found without regard to case; the first of equal
// sections and keys wins; quotes around a value dropped; comments kept).
//
// cINI works through it in every build (the platform's ANSI calls would take
// the path in the system's code page); a test under Wine compares it with the
// platform's functions on the same files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ini_profile {

using Text = std::optional<std::string_view>;  // nullopt stands for a null pointer

// Like the profile read: fills buffer (its size is the buffer size in bytes) with
// the value of key in section, or with the default; with no key, the key names of
// the section, each followed by NUL. Answers the count of bytes copied (without
// the final NUL). A missing file reads as an empty one.
uint32_t GetString(std::wstring_view file, std::string_view section, Text key, Text def,
                   std::string& buffer);

// Like the profile write: sets key=value in section (creating the file, the
// section and the key as needed); with no value the key is removed; with no key
// the section is removed. Untouched lines keep their bytes. True on success.
bool WriteString(std::wstring_view file, std::string_view section, Text key, Text value);

// While one lives on a thread, the reads of that thread parse each file once
// (a procedure that reads many keys in a row: each read would otherwise read
// the whole file again); a write saves at once and drops the parsed copy.
// Changes made by others while it lives are not seen: keep it short.
class ReadBatch {
 public:
  ReadBatch();
  ~ReadBatch();
  ReadBatch(const ReadBatch&) = delete;
  ReadBatch& operator=(const ReadBatch&) = delete;
};

}  // namespace ini_profile
