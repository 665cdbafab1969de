// File typing of the detection core: the kind of a file from its first bytes
// (a table of content signatures) and from its name's extension, and the short
// upper-case name per kind that extracted items get as their extension.
//
// The signature table is built into the program and kept, enciphered, in
// "KorvantaCore.kft" in the data folder. A file of the same or a newer version
// takes the place of the built-in table; a missing, foreign, older or damaged
// file is replaced by the built-in table. The table is loaded once at start-up
// (basCoreEngine::InitEngineTables) and read by every typing call afterwards.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_view.h"

// The kind of a file. Values not listed have no meaning; a signature file may
// still produce any number.
enum FileTypeCode : int32_t {
  kFileTypeNoMatch = 0,  // signature typing only: no signature matched
  kFileTypeUnknown = 1,  // no known extension; also the result of any typing failure
  kFileTypePE = 2,
  kFileTypeShortcut = 3,
  kFileTypeDOS = 4,
  kFileTypeOtherData = 5,  // MPEG video stream, PostScript
  kFileTypeTarSecond = 6,
  kFileTypeTar = 7,
  kFileTypeGZip = 8,
  kFileTypeZip = 9,
  kFileTypeBZip2 = 10,
  kFileTypeRar = 11,
  kFileTypeSZDD = 12,
  kFileTypeOLE2 = 13,
  kFileTypeCab = 14,
  kFileTypeCHM = 15,
  kFileTypeEncodedScript = 16,
  kFileTypeImage = 17,
  kFileTypeWave = 18,
  kFileTypeBinHex = 19,
  kFileTypeTNEF = 20,
  kFileTypeTarReader = 21,
  kFileTypeWebPage = 22,
  kFileTypeMail = 23,
  kFileTypeMailbox = 24,
  kFileTypeStructuredStorage = 25,  // Windows Installer packages, other compound files
  kFileTypeGIF = 26,
  kFileTypeJPEG = 27,
  kFileTypePNG = 28,
  kFileTypeBMP = 29,
  kFileTypePDF = 30,
  kFileTypeMP3 = 31,
  kFileTypeRealMedia = 32,
  kFileTypeMPEG = 33,
  kFileTypeOgg = 34,
  kFileTypeWindowsMedia = 35,
  kFileTypeBatch = 36,
  kFileTypeASP = 37,
  kFileTypeJavaScript = 38,
  kFileTypeVBScript = 39,
  kFileTypeJavaClass = 40,
  kFileTypeScript = 41,
  kFileTypeMetafile = 42,
  kFileTypeISO = 43,
  kFileTypeAnimatedCursor = 44,
  kFileTypeAutorunINF = 45,
  kFileTypeRegistryFile = 46,
};

struct FileTypeSignature {
  int32_t Offset = 0;            // position of the first compared byte
  std::vector<uint8_t> Pattern;  // plain in memory, enciphered in the file
  int32_t Length = 0;            // bytes compared
  std::wstring Description;
};

struct FileTypeEntry {
  int32_t Count = 0;  // signatures in use
  std::vector<FileTypeSignature> Signatures;
  int32_t Code = 0;  // the FileTypeCode a match gives
};

// The table in memory and the whole content of the signature file.
struct FileTypeSignatureTable {
  std::wstring Title;
  std::wstring Version;
  std::wstring Saved;
  int32_t Count = 0;  // entries in use; every loop runs over Count entries
  std::wstring Reserved;
  std::vector<FileTypeEntry> Entries;
};

namespace basCoreEngine {

inline constexpr std::wstring_view kFileTypeSignaturesTitle = L"Korvanta File Type Signatures";
inline constexpr std::wstring_view kFileTypeSignaturesVersion = L"1.3";

// Data folder + "KorvantaCore.kft".
std::wstring GetFileTypeSignaturesPath();

// Loads the table; rebuilds and saves the file when it is missing, foreign,
// older than the built-in table or damaged (then loads again with the flag
// True). With no_rebuild True an unusable but readable file is used as read;
// a damaged file is never used: the table in memory then stays as it was.
void LoadFileTypeSignatures(bool no_rebuild);
// Writes the table in memory to the signature file (replacing it whole).
// Sets Title, Version and Saved. False (logged "(FileTypes.Save)") on failure.
bool SaveFileTypeSignatures();
// Deciphers every pattern and description of the table in memory, after a read.
void DecipherFileTypeSignatures();
// The built-in table (Count 34, no title, version or date), its signatures
// read from their escaped text; the table in memory is left as it is.
FileTypeSignatureTable BuiltInFileTypeSignatures();
// Replaces the entries of the table in memory by the built-in table (Count 34).
void BuildDefaultFileTypeSignatures();
// Count greater than 10.
bool AreFileTypesLoaded();

// The code of the first entry with a signature matching the head; 0 when none
// matches; 1 when typing fails. available is the number of valid head bytes
// (clamped to the head's size).
FileTypeCode GetFileTypeBySignature(std::span<const uint8_t> head, int32_t available);
// The code of a file name's extension (case ignored); 1 for any other.
FileTypeCode GetFileTypeByExtension(std::wstring_view file_name);
// "EXE", "TAR", "ZIP" ...; empty for codes without a short name.
std::wstring GetFileTypeShortName(FileTypeCode code);

// The table in memory (tests and tools look at it; typing reads it).
FileTypeSignatureTable& FileTypeSignatures();

// --- The file's byte form (the file layout, signatures enciphered) ---

// The file bytes of a plain table (patterns and descriptions enciphered on the
// way out; the table itself is not changed). Empty when a value cannot be
// encoded.
std::vector<uint8_t> EncodeFileTypeSignatures(const FileTypeSignatureTable& table);
// Reads and deciphers a whole file image. False when the bytes are damaged: a
// short or overlong read, an array with another shape than the file writes,
// a Count beyond the entries present, a description that is no hexadecimal
// text, or a signature that matching could not compare in bounds (negative
// offset or length, a pattern shorter than its length).
bool DecodeFileTypeSignatures(ByteView bytes, FileTypeSignatureTable& table);
// Title, Count and Version (numerically, part by part) are those of a table
// the program can use.
bool IsUsableFileTypeTable(const FileTypeSignatureTable& table);
// Dotted version texts compared part by part as numbers ("1.10" > "1.9").
// Answers <0, 0, >0; a text with a part that is not a decimal number sorts
// below every valid version.
int CompareDottedVersions(std::wstring_view a, std::wstring_view b);

}  // namespace basCoreEngine
