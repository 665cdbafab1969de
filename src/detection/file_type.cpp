/*
 * Tells a file's type from its first bytes or, separately, from the extension of its name. Byte
 * matching walks g_table, which LoadFileTypeSignatures fills from the signature file in the data
 * folder; a file is read, trimmed, deciphered and checked as a local table before it replaces
 * g_table. When that leaves no usable table, the one built from kBuiltIn takes over and is written
 * out as the new file. The Read functions and EncodeFileTypeSignatures handle the same layout and
 * have to change together. g_table carries no lock, so loading has to finish before other threads
 * match.
 */
#include "detection/file_type.h"

#include <array>
#include <limits>
#include <string_view>

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basCoreEngine {
namespace {

// Held in plain form once loaded: patterns and descriptions are enciphered only in the file.
FileTypeSignatureTable g_table;

// --- The built-in table ---

struct BuiltInSignature {
  // Index of the table entry this signature goes to; signatures that share a row share its code.
  int row;
  FileTypeCode code;
  const char* description;
  // Where in the file the bytes stand, counted from 0; "ustar", for one, is looked for at 257.
  int32_t offset;
  // The bytes as escaped text (basHelper2::ParseEscapedBytes): printable
  // characters stand for themselves, "\xHH" for any other byte.
  std::wstring_view escaped;
};

// Rows in matching order; the signatures of a row keep their order too.
constexpr BuiltInSignature kBuiltIn[] = {
    {0, kFileTypePE, "DOS/W32 executable/library/driver", 0, LR"(MZ)"},
    {1, kFileTypeShortcut, "Shortcut File", 0, LR"(L\x00\x00\x00\x01\x14\x02)"},
    {2, kFileTypeDOS, "DOS executable", 0, LR"(\xA1)"},
    {2, kFileTypeDOS, "DOS executable", 0, LR"(\x90)"},
    {2, kFileTypeDOS, "DOS executable", 0, LR"(\xE9)"},
    {2, kFileTypeDOS, "DOS executable", 0, LR"(\xE8)"},
    {2, kFileTypeDOS, "DOS executable", 0, LR"(\xEB)"},
    {2, kFileTypeDOS, "DOS executable", 0, LR"(X5)"},
    {3, kFileTypeOtherData, "MPEG video stream", 0, LR"(\x00\x00\x01)"},
    {3, kFileTypeOtherData, "PostScript", 0, LR"(%!PS-Adobe-)"},
    {4, kFileTypeTar, "Tar", 257, LR"(ustar)"},
    {5, kFileTypeGZip, "GZip", 0, LR"(\x1F\x8B)"},
    {6, kFileTypeZip, "ZIP", 0, LR"(PK\x03\x04)"},
    {6, kFileTypeZip, "ZIP", 0, LR"(PK00PK\x03\x04)"},
    {7, kFileTypeBZip2, "BZip", 0, LR"(BZh)"},
    {8, kFileTypeRar, "RAR", 0, LR"(Rar!\x1A\x07)"},
    {8, kFileTypeRar, "RAR", 0, LR"(R`r!\x1A\x07)"},
    {9, kFileTypeSZDD, "compress.exe'd", 0, LR"(SZDD)"},
    {10, kFileTypeOLE2, "OLE2 container", 0, LR"(\x00\x00\x15\x00\xF1\x00 \x00)"},
    {11, kFileTypeCab, "MS CAB", 0, LR"(MSCF)"},
    {12, kFileTypeCHM, "MS CHM", 0, LR"(ITSF)"},
    {13, kFileTypeEncodedScript, "SCRENC", 0, LR"(#@~^)"},
    {14, kFileTypeWave, "RIFF", 8, LR"(WAVEfmt)"},
    {14, kFileTypeWave, "RIFX", 0, LR"(RIFX)"},
    {15, kFileTypeBinHex, "BinHex", 0, LR"((This file must be converted with BinHex)"},
    {16, kFileTypeTNEF, "TNEF", 0, LR"(\xAA\xEDL*)"},
    {17, kFileTypeMail, "MBox", 0, LR"(From )"},
    {17, kFileTypeMail, "Raw mail", 0, LR"(Received: )"},
    {17, kFileTypeMail, "Maildir", 0, LR"(Return-Path: )"},
    {17, kFileTypeMail, "Maildir", 0, LR"(Return-path: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(Delivered-To: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(X-UIDL: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(X-Apparently-To: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(X-Envelope-From: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(X-Original-To: )"},
    {17, kFileTypeMail, "Symantec", 0, LR"(X-Symantec-)"},
    {17, kFileTypeMail, "EVS mail", 0, LR"(X-EVS)"},
    {17, kFileTypeMail, "Mail", 0, LR"(X-Real-To: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(X-Sieve: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(>From )"},
    {17, kFileTypeMail, "Mail", 0, LR"(Date: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(Message-Id: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(Message-ID: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(Envelope-to: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(Delivery-date: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(To: )"},
    {17, kFileTypeMail, "Mail", 0, LR"(Subject: )"},
    {17, kFileTypeMail, "Eserv mail", 0, LR"(For: )"},
    {17, kFileTypeMail, "Exim mail", 0, LR"(From:)"},
    {17, kFileTypeMail, "VPOP3 Mail (DOS)", 0, LR"(v:\x0F\x0CReceived: )"},
    {17, kFileTypeMail, "VPOP3 Mail (UNIX)", 0, LR"(v:\x0CReceived: )"},
    {17, kFileTypeMail, "Qmail bounce", 0, LR"(Hi. This is the qmail-send)"},
    {18, kFileTypeMailbox, "Foxmail MailBox File", 0,
     LR"(\x10\x10\x10\x10\x10\x10\x10\x11\x11\x11\x11\x11\x11)"},
    {19, kFileTypeStructuredStorage, "MS Structured Storage", 0,
     LR"(\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1)"},
    {20, kFileTypeGIF, "GIF", 0, LR"(GIF)"},
    {21, kFileTypeJPEG, "JPEG", 6, LR"(JFIF)"},
    {21, kFileTypeJPEG, "JPEG", 6, LR"(Exif)"},
    {22, kFileTypePNG, "PNG", 0, LR"(\x89PNG)"},
    {23, kFileTypeBMP, "BMP", 0, LR"(BM)"},
    {24, kFileTypePDF, "PDF document", 0, LR"(%PDF-)"},
    {25, kFileTypeMP3, "MP3", 0, LR"(ID3)"},
    {25, kFileTypeMP3, "MP3", 0, LR"(\xFF\xFB)"},
    {25, kFileTypeMP3, "MP3", 0, LR"(\xFF\xFA)"},
    {25, kFileTypeMP3, "MP3", 0, LR"(\xFF\xFD)"},
    {26, kFileTypeRealMedia, "Real Media File", 0, LR"(.RMF)"},
    {27, kFileTypeOgg, "Ogg Stream", 0, LR"(OggS)"},
    {28, kFileTypeWindowsMedia, "WMA/WMV/ASF", 0, LR"(0&\xB2u\x8Ef\xCF)"},
    {28, kFileTypeWindowsMedia, "Windows Media Audio/Video File", 0,
     LR"(0&\xB2u\x8Ef\xCF\x11\xA6\xD9)"},
    {29, kFileTypeJavaClass, "Java", 0, LR"(\xCA\xFE\xBA\xBE)"},
    {30, kFileTypeMetafile, "Windows Meta File", 0, LR"(\x01\x00\x09)"},
    {31, kFileTypeAnimatedCursor, "ANI", 8, LR"(ACON)"},
    {32, kFileTypeAutorunINF, "Autorun INF", 0, LR"([A)"},
    {32, kFileTypeAutorunINF, "Autorun INF", 0, LR"([a)"},
    {33, kFileTypeRegistryFile, "Registry", 0, LR"(Windows Registry Editor Version)"},
    {33, kFileTypeRegistryFile, "Registry", 0, LR"(REGEDIT)"},
};

// One more than the last row number, 33. A new row needs this raised, or the static_assert below
// stops the build.
constexpr int kBuiltInRows = 34;

// Runs at compile time. A row may repeat or go up by one: after row 1, a row 3 is neither 1 nor 2
// and fails, as does a second code within one row. BuiltInFileTypeSignatures relies on this when
// it uses the row as an index.
constexpr bool BuiltInTableIsWellFormed() {
  int row = 0;
  FileTypeCode code = kBuiltIn[0].code;
  for (const auto& s : kBuiltIn) {
    if (s.escaped.empty()) return false;
    if (s.row == row + 1) {
      row = s.row;
      code = s.code;
    } else if (s.row != row || s.code != code) {
      return false;
    }
  }
  return row + 1 == kBuiltInRows;
}
static_assert(BuiltInTableIsWellFormed(), "built-in rows: consecutive, one code each");

// --- The extension map ---

struct ExtensionLine {
  // Nine slots fit the longest line, the web-page one; shorter lines leave the rest as empty
  // views, which the lookup passes over.
  std::array<std::wstring_view, 9> extensions;
  FileTypeCode code;
};

// First hit decides: asp, js and vbs are caught before the web-page line.
constexpr ExtensionLine kExtensionMap[] = {
    {{L"exe", L"ocx", L"dll", L"scr", L"cpl", L"drv", L"vxd", L"sys"}, kFileTypePE},
    {{L"fne", L"ppl", L"bpl"}, kFileTypePE},
    {{L"bat", L"cmd"}, kFileTypeBatch},
    {{L"js"}, kFileTypeJavaScript},
    {{L"vbs", L"vbe"}, kFileTypeVBScript},
    {{L"asp"}, kFileTypeASP},
    {{L"com"}, kFileTypeDOS},
    {{L"lnk"}, kFileTypeShortcut},
    {{L"rar"}, kFileTypeRar},
    {{L"zip"}, kFileTypeZip},
    {{L"cab"}, kFileTypeCab},
    {{L"gz"}, kFileTypeGZip},
    {{L"tar"}, kFileTypeTar},
    {{L"dbx"}, kFileTypeMailbox},
    {{L"eml"}, kFileTypeMail},
    {{L"html", L"htm", L"asp", L"dhtml", L"js", L"vbs", L"aspx", L"css", L"hta"}, kFileTypeWebPage},
    {{L"chm"}, kFileTypeCHM},
    {{L"iso"}, kFileTypeISO},
    {{L"inf"}, kFileTypeAutorunINF},
    {{L"ani"}, kFileTypeAnimatedCursor},
    {{L"reg"}, kFileTypeRegistryFile},
};

// Of the text after the last "\", the part after its last "."; empty without ".".
std::wstring_view ExtensionOf(std::wstring_view path) {
  // The folder is cut off first, so a dot in "C:\a.b\readme" is not taken for an extension.
  // "x.tar.gz" gives "gz", and "name." gives an empty text.
  size_t slash = path.rfind(L'\\');
  std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(L'.');
  return dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
}

// Writing and reading use the same key; a file saved under another one would not decipher to its
// signatures.
const std::string& RecordKey() { return basKeys::CipherKey(basKeys::KeyId::kCacheRecordKey); }

// --- Reading the file layout ---

constexpr uint64_t kMinEntryBytes = 4 + 2 + 4;          // Count, empty array header, Code
// The least a stored signature can take is 12 bytes, so 120 remaining bytes hold 10 at most. The
// array header is read with this figure, which keeps a damaged count from causing a huge
// allocation.
constexpr uint64_t kMinSignatureBytes = 4 + 2 + 4 + 2;  // Offset, empty array, Length, text

// The one-dimensional, zero-based arrays the file holds; a never-sized array
// (no dimensions) reads as empty.
bool ReadArrayCount(RecordReader& r, uint64_t min_element_size, uint32_t& count) {
  std::vector<ArrayDim> dims = r.ArrayHeader(min_element_size);
  // Has to come before the test for no dimensions, or a failed read could pass as an empty array.
  if (r.failed()) return false;
  if (dims.empty()) {
    count = 0;
    return true;
  }
  if (dims.size() != 1 || dims[0].lower != 0) return r.Fail();
  count = dims[0].count;
  return true;
}

// The fields come in the order EncodeFileTypeSignatures writes them. Length is stored apart from
// the pattern's own array count, so the two can differ; IsComparable checks them against each
// other later.
bool ReadSignature(RecordReader& r, FileTypeSignature& s) {
  s.Offset = r.Int32();
  uint32_t n = 0;
  if (!ReadArrayCount(r, 1, n)) return false;
  s.Pattern = r.Bytes(n);
  s.Length = r.Int32();
  s.Description = r.Text();  // still the enciphered hexadecimal text
  return r.ok();
}

bool ReadEntry(RecordReader& r, FileTypeEntry& e) {
  e.Count = r.Int32();
  uint32_t n = 0;
  if (!ReadArrayCount(r, kMinSignatureBytes, n)) return false;
  e.Signatures.resize(n);  // n is bounded by the bytes that remain
  for (auto& s : e.Signatures)
    if (!ReadSignature(r, s)) return false;
  // The code follows the signatures in the file, so it can be read only after all of them.
  e.Code = r.Int32();
  return r.ok();
}

// Reads the header texts and Count, then as many entries as the array header states, which need
// not equal Count; TrimToCounts settles the difference. Patterns and descriptions are still
// enciphered afterwards.
bool ReadTable(ByteView bytes, FileTypeSignatureTable& t) {
  RecordReader r(bytes);
  t.Title = r.Text();
  t.Version = r.Text();
  t.Saved = r.Text();
  t.Count = r.Int32();
  t.Reserved = r.Text();
  uint32_t n = 0;
  if (!ReadArrayCount(r, kMinEntryBytes, n)) return false;
  t.Entries.resize(n);
  for (auto& e : t.Entries)
    if (!ReadEntry(r, e)) return false;
  return r.ok();
}

// Counts within what was read; only the used part is kept (nothing else reads
// past Count).
bool TrimToCounts(FileTypeSignatureTable& t) {
  // A file with 40 stored entries and Count 34 keeps the first 34; Count 41 or -1 is refused.
  if (t.Count < 0 || static_cast<size_t>(t.Count) > t.Entries.size()) return false;
  t.Entries.resize(static_cast<size_t>(t.Count));
  for (auto& e : t.Entries) {
    if (e.Count < 0 || static_cast<size_t>(e.Count) > e.Signatures.size()) return false;
    e.Signatures.resize(static_cast<size_t>(e.Count));
  }
  return true;
}

// A signature that matching can compare without reading outside the pattern
// or the head.
bool IsComparable(const FileTypeSignature& s) {
  // The pattern may be longer than Length, in which case only its first Length bytes take part in
  // matching.
  return s.Offset >= 0 && s.Length >= 0 && s.Pattern.size() >= static_cast<size_t>(s.Length);
}

// Deciphers the first Count signatures of the first Count entries. Raises for
// a description that is not hexadecimal text of whole bytes.
void DecipherTable(FileTypeSignatureTable& t) {
  cHelp& help = Help();
  const std::string& key = RecordKey();
  // Clamped here as well, because DecipherFileTypeSignatures passes g_table directly, without
  // TrimToCounts before it.
  const size_t entries = std::min<size_t>(t.Count < 0 ? 0 : t.Count, t.Entries.size());
  for (size_t i = 0; i < entries; ++i) {
    FileTypeEntry& e = t.Entries[i];
    const size_t sigs = std::min<size_t>(e.Count < 0 ? 0 : e.Count, e.Signatures.size());
    for (size_t k = 0; k < sigs; ++k) {
      FileTypeSignature& s = e.Signatures[k];
      // The pattern is deciphered in place, the description by way of a returned text. Both use
      // the key they were enciphered with.
      help.DecryptByte(s.Pattern, key);
      s.Description = help.DecryptText(s.Description, key);
    }
  }
}

bool ParseVersionPart(std::wstring_view part, uint64_t& value) {
  // 18 digits at most, so the value stays below 10^18 and cannot overflow 64 bits.
  if (part.empty() || part.size() > 18) return false;
  value = 0;
  for (wchar_t c : part) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
  }
  return true;
}

// The numeric parts of a dotted version; false when a part is not a number.
bool SplitVersion(std::wstring_view v, std::vector<uint64_t>& parts) {
  // "1.10.3" gives 1, 10, 3. An empty part, as in "1..2" or a trailing dot, is no number and fails
  // the whole text, and so does an empty version.
  parts.clear();
  size_t start = 0;
  while (true) {
    size_t dot = v.find(L'.', start);
    std::wstring_view part = v.substr(start, dot == std::wstring_view::npos ? v.npos : dot - start);
    uint64_t value = 0;
    if (!ParseVersionPart(part, value)) return false;
    parts.push_back(value);
    if (dot == std::wstring_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::wstring GetFileTypeSignaturesPath() { return DataFolder() + L"KorvantaCore.kft"; }

FileTypeSignatureTable& FileTypeSignatures() { return g_table; }

// Answers -1, 0 or 1 and compares part by part as numbers, so "1.10" is newer than "1.9", which a
// text comparison would turn round.
int CompareDottedVersions(std::wstring_view a, std::wstring_view b) {
  std::vector<uint64_t> pa, pb;
  bool va = SplitVersion(a, pa), vb = SplitVersion(b, pb);
  // A readable version is newer than an unreadable one, so a table whose version text is garbled
  // counts as outdated; two unreadable ones count as equal.
  if (va != vb) return va ? 1 : -1;
  if (!va) return 0;
  // Missing parts count as 0: "1.3" equals "1.3.0".
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Asks for the right title, at least 20 entries and a version no older than the program's own. A
// table that falls short is replaced by the built-in one unless the caller forbids rebuilding.
bool IsUsableFileTypeTable(const FileTypeSignatureTable& t) {
  return t.Title == kFileTypeSignaturesTitle && t.Count >= 20 &&
         CompareDottedVersions(t.Version, kFileTypeSignaturesVersion) >= 0;
}

// Writes the plain table in the file's layout, enciphering each pattern and description on the
// way. An empty result means the writer failed, and SaveFileTypeSignatures turns that into an
// error.
std::vector<uint8_t> EncodeFileTypeSignatures(const FileTypeSignatureTable& t) {
  cHelp& help = Help();
  const std::string& key = RecordKey();
  RecordWriter w;
  w.Text(t.Title);
  w.Text(t.Version);
  w.Text(t.Saved);
  w.Int32(t.Count);
  w.Text(t.Reserved);
  w.ArrayHeader(static_cast<uint32_t>(t.Entries.size()));
  for (const FileTypeEntry& e : t.Entries) {
    w.Int32(e.Count);
    w.ArrayHeader(static_cast<uint32_t>(e.Signatures.size()));
    for (const FileTypeSignature& s : e.Signatures) {
      w.Int32(s.Offset);
      // EncryptByte changes its argument, so it gets a copy; the table passed in has to stay
      // usable for matching.
      std::vector<uint8_t> pattern = s.Pattern;
      help.EncryptByte(pattern, key);
      // Taken after enciphering, so the count describes the bytes that follow it.
      w.ArrayHeader(static_cast<uint32_t>(pattern.size()));
      w.Bytes(pattern);
      w.Int32(s.Length);
      w.Text(help.EncryptText(s.Description, key));
    }
    w.Int32(e.Code);
  }
  if (!w.ok()) return {};
  return w.Take();
}

// Reads, trims, deciphers and checks in that order, all on a local table. On any failure the
// caller's table is left as it was.
bool DecodeFileTypeSignatures(ByteView bytes, FileTypeSignatureTable& table) {
  try {
    FileTypeSignatureTable t;
    if (!ReadTable(bytes, t)) return false;
    if (!TrimToCounts(t)) return false;
    // Comes after TrimToCounts, so surplus signatures are gone and cannot fail the file through an
    // unreadable description.
    DecipherTable(t);
    // One signature that cannot be compared rejects the whole file, as GetFileTypeBySignature
    // would otherwise give up on reaching it.
    for (const auto& e : t.Entries)
      for (const auto& s : e.Signatures)
        if (!IsComparable(s)) return false;
    table = std::move(t);
    return true;
  } catch (...) {
    return false;  // a description that is no hexadecimal text
  }
}

void DecipherFileTypeSignatures() {
  try {
    DecipherTable(g_table);
  } catch (...) {
    LogCaught(L"(FileTypes.Decipher)");
  }
}

// Groups the flat kBuiltIn list into entries by row. Title and version are not set here;
// SaveFileTypeSignatures stamps them on g_table.
FileTypeSignatureTable BuiltInFileTypeSignatures() {
  FileTypeSignatureTable t;
  t.Count = kBuiltInRows;
  // All entries exist up front, so each row number can serve directly as an index.
  t.Entries.assign(kBuiltInRows, FileTypeEntry());
  for (const BuiltInSignature& b : kBuiltIn) {
    FileTypeEntry& e = t.Entries[static_cast<size_t>(b.row)];
    FileTypeSignature s;
    s.Offset = b.offset;
    s.Pattern = basHelper2::ParseEscapedBytes(b.escaped);
    // Counts the parsed bytes, not the escaped characters: the GZip text "\x1F\x8B" has 8
    // characters but gives Length 2.
    s.Length = static_cast<int32_t>(s.Pattern.size());
    s.Description = text::FromAnsi(b.description);
    e.Signatures.push_back(std::move(s));
    // Kept in step with each signature added; the DOS row, number 2, ends at 6.
    e.Count = static_cast<int32_t>(e.Signatures.size());
    e.Code = b.code;
  }
  return t;
}

void BuildDefaultFileTypeSignatures() {
  try {
    FileTypeSignatureTable t = BuiltInFileTypeSignatures();
    // Only the count and entries are replaced. They are taken from a finished local table, so an
    // error while building leaves g_table untouched.
    g_table.Count = t.Count;
    g_table.Entries = std::move(t.Entries);
  } catch (...) {
    LogCaught(L"(Init.FileMagics)", true);
  }
}

bool SaveFileTypeSignatures() {
  try {
    // Stamped on the table in memory before encoding, so it carries the current title and version
    // even when the write then fails.
    g_table.Title = kFileTypeSignaturesTitle;
    g_table.Version = kFileTypeSignaturesVersion;
    g_table.Saved = os::GeneralDateText(os::Now());
    std::vector<uint8_t> bytes = EncodeFileTypeSignatures(g_table);
    if (bytes.empty()) errors::Raise(errors::kOverflow, L"file-type signatures too large");
    const std::wstring path = GetFileTypeSignaturesPath();
    // Replaced whole through a temporary file: a failed save keeps the old file.
    if (!os::WriteFileReplacing(path, bytes.data(), bytes.size()))
      errors::Raise(errors::kPathAccess, L"cannot write " + path);
    return true;
  } catch (...) {
    LogCaught(L"(FileTypes.Save)");
    return false;
  }
}

// Reads the file, and rebuilds and saves the table when that does not leave a usable one. With
// no_rebuild set it only reads: a readable file is taken over whatever its version, and a failure
// leaves g_table as it was.
void LoadFileTypeSignatures(bool no_rebuild) {
  bool damaged = false;
  const std::wstring path = GetFileTypeSignaturesPath();
  if (os::FileExists(path)) {
    auto bytes = os::ReadFile(path);
    FileTypeSignatureTable read;
    // Decoded into a local table first, so a damaged file cannot leave g_table half filled.
    if (bytes && DecodeFileTypeSignatures(*bytes, read)) {
      g_table = std::move(read);
    } else {
      // Never used and never a start-up failure: the built-in table replaces it.
      damaged = true;
      errors::SetError(errors::kBadFormat, L"unreadable or damaged file-type signature file");
      WriteErrorLog(L"(FileTypes.Load)File=" + path);
    }
  }
  // A damaged file forces a rebuild even if g_table is still usable from an earlier load, so that
  // the bad file is replaced. A missing file does so only when the table in memory is not usable.
  if ((!damaged && IsUsableFileTypeTable(g_table)) || no_rebuild) return;
  BuildDefaultFileTypeSignatures();
  // When the file cannot be written the built-in table in memory serves the run.
  if (!SaveFileTypeSignatures()) return;
  // Reads the new file back. Passing true ends the recursion after this one round, even if the
  // file just written cannot be read.
  LoadFileTypeSignatures(true);
}

// Looser than IsUsableFileTypeTable, which wants 20 entries and a matching title and version; here
// 11 entries are enough.
bool AreFileTypesLoaded() { return g_table.Count > 10; }

// Compares the head with each signature in table order and answers with the first match, so
// earlier rows win: a head starting with "MZ" is settled in row 0. No match at all gives
// kFileTypeNoMatch, which is distinct from kFileTypeUnknown.
FileTypeCode GetFileTypeBySignature(std::span<const uint8_t> head, int32_t available) {
  // The head buffer may be larger than what was read into it; only the first available bytes
  // count, and zero or a negative number means none.
  const uint64_t valid = available <= 0 ? 0 : std::min<uint64_t>(available, head.size());
  const size_t entries =
      std::min<size_t>(g_table.Count < 0 ? 0 : g_table.Count, g_table.Entries.size());
  for (size_t i = 0; i < entries; ++i) {
    const FileTypeEntry& e = g_table.Entries[i];
    const size_t sigs = std::min<size_t>(e.Count < 0 ? 0 : e.Count, e.Signatures.size());
    for (size_t k = 0; k < sigs; ++k) {
      const FileTypeSignature& s = e.Signatures[k];
      if (!IsComparable(s))
        return kFileTypeUnknown;  // a typing failure, never a read out of bounds
      // Added in 64 bits, as two large 32-bit values could overflow.
      const uint64_t end = static_cast<uint64_t>(s.Offset) + static_cast<uint64_t>(s.Length);
      // Too short a head skips the signature rather than ending the search: "ustar" needs 257 + 5
      // = 262 bytes, so with 256 read the Tar row cannot match but later rows still can.
      if (end > valid) continue;
      bool equal = true;
      for (int32_t j = 0; j < s.Length && equal; ++j)
        equal = head[static_cast<size_t>(s.Offset) + j] == s.Pattern[static_cast<size_t>(j)];
      if (equal) return static_cast<FileTypeCode>(e.Code);
    }
  }
  return kFileTypeNoMatch;
}

// Goes by the name alone and never opens the file. "C:\Tools\SETUP.EXE" is cut to "exe" in lower
// case and found in the first line of the map; a name without an extension, or with an unlisted
// one, gives kFileTypeUnknown.
FileTypeCode GetFileTypeByExtension(std::wstring_view file_name) {
  const std::wstring ext = text::Lower(ExtensionOf(file_name));
  if (ext.empty()) return kFileTypeUnknown;
  for (const ExtensionLine& line : kExtensionMap)
    for (std::wstring_view e : line.extensions)
      if (!e.empty() && e == ext) return line.code;
  return kFileTypeUnknown;
}

// The three tar codes share one name. A code without a case here gives an empty text, which
// callers have to expect.
std::wstring GetFileTypeShortName(FileTypeCode code) {
  switch (code) {
    case kFileTypePE:
      return L"EXE";
    case kFileTypeDOS:
      return L"COM";
    case kFileTypeTarSecond:
    case kFileTypeTar:
    case kFileTypeTarReader:
      return L"TAR";
    case kFileTypeGZip:
      return L"GZIP";
    case kFileTypeZip:
      return L"ZIP";
    case kFileTypeRar:
      return L"RAR";
    case kFileTypeCab:
      return L"CAB";
    case kFileTypeWave:
      return L"WAV";
    case kFileTypeStructuredStorage:
      return L"MSI";
    case kFileTypeGIF:
      return L"GIF";
    case kFileTypeJPEG:
      return L"JPG";
    case kFileTypePNG:
      return L"PNG";
    case kFileTypePDF:
      return L"PDF";
    case kFileTypeMPEG:
      return L"MPEG";
    case kFileTypeOgg:
      return L"OGG";
    case kFileTypeWindowsMedia:
      return L"WMV";
    case kFileTypeISO:
      return L"ISO";
    case kFileTypeAnimatedCursor:
      return L"ANI";
    case kFileTypeAutorunINF:
      return L"INF";
    case kFileTypeRegistryFile:
      return L"REG";
    default:
      return {};
  }
}

}  // namespace basCoreEngine
