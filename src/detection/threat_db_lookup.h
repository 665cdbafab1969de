// The scanner's two database questions: is an MD5 a known threat, and does a
// file of a given type hold a known byte or text pattern.
#pragma once
#include <cstdint>
#include <string>

namespace basCoreEngine {

// md5: 32 lower-case hexadecimal digits. Searches the update groups, and the
// core groups too when includeCore is set, in registry order. On a hit: true,
// the threat name and the record's index in its cache; otherwise false and
// index -1 (name unchanged). fileType and response are not used.
bool ScanHash(int32_t fileType, const std::wstring& md5, std::wstring& threatName, int32_t& index,
              bool includeCore, bool response);

// hexText: the file's bytes as two lower-case hexadecimal digits each; rawText:
// the file's bytes as ANSI text, lower-cased. The first pattern record (in
// registry and record order) of the file's type that matches gives the name,
// its index and the match position (a byte pattern: the byte position just
// after it; a text pattern: the 1-based character position where it starts).
// fileSize, risk and response are not used.
bool ScanPattern(int32_t fileType, const std::wstring& hexText, const std::wstring& rawText,
                 int32_t fileSize, int32_t& matchPosition, std::wstring& threatName, int32_t& index,
                 int32_t& risk, bool response);

}  // namespace basCoreEngine
