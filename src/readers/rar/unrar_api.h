// The records, constants and entry points shared by the RAR reader and our own
// unrar.dll. Both sides are built from this one header, so the record layout is
// ours; the library also exports RARLayoutIdentity so the reader can refuse a
// foreign unrar.dll whose records would not match.
#pragma once
#include <cstdint>

namespace unrar_api {

constexpr unsigned RAR_OM_LIST = 0;
constexpr unsigned RAR_OM_EXTRACT = 1;

constexpr int RAR_SKIP = 0;
constexpr int RAR_TEST = 1;
constexpr int RAR_EXTRACT = 2;

constexpr int ERAR_SUCCESS = 0;
constexpr int ERAR_END_ARCHIVE = 10;
constexpr int ERAR_NO_MEMORY = 11;
constexpr int ERAR_BAD_DATA = 12;
constexpr int ERAR_BAD_ARCHIVE = 13;
constexpr int ERAR_UNKNOWN_FORMAT = 14;
constexpr int ERAR_EOPEN = 15;
constexpr int ERAR_ECREATE = 16;
constexpr int ERAR_ECLOSE = 17;
constexpr int ERAR_EREAD = 18;
constexpr int ERAR_EWRITE = 19;
// The comment did not fit the caller's buffer; what fitted was copied.
constexpr int ERAR_SMALL_BUF = 20;

// CmtState: a comment was copied into CmtBuf.
constexpr unsigned RAR_COMMENT_COPIED = 1;

// Returned by RARLayoutIdentity; changes whenever a record below changes.
constexpr uint32_t kLayoutIdentity = 0x4B525231;  // "KRR1"

constexpr unsigned kNameBytes = 1024;

struct RAROpenArchiveData {
  const char* ArcName;  // archive path in the ANSI code page
  unsigned OpenMode;    // RAR_OM_LIST or RAR_OM_EXTRACT
  unsigned OpenResult;  // 0 or an ERAR_ code
  char* CmtBuf;         // may be null
  unsigned CmtBufSize;
  unsigned CmtSize;     // bytes copied into CmtBuf
  unsigned CmtState;    // 0 none, RAR_COMMENT_COPIED, or an ERAR_ code
};

// Entry flags in RARHeaderDataEx.Flags.
constexpr unsigned RHDF_SPLITBEFORE = 0x01;
constexpr unsigned RHDF_SPLITAFTER = 0x02;
constexpr unsigned RHDF_ENCRYPTED = 0x04;
constexpr unsigned RHDF_SOLID = 0x10;
constexpr unsigned RHDF_DIRECTORY = 0x20;

struct RARHeaderDataEx {
  char ArcName[kNameBytes];
  char FileName[kNameBytes];  // path inside the archive, "\" separators, ANSI, NUL-ended
  unsigned Flags;
  unsigned PackSize;
  unsigned PackSizeHigh;
  unsigned UnpSize;
  unsigned UnpSizeHigh;
  unsigned HostOS;
  unsigned FileCRC;
  unsigned FileTime;  // MS-DOS date (high word) and time (low word)
  unsigned UnpVer;    // 4 for the RAR 1.5-4 formats, 5 for RAR 5
  unsigned Method;    // 0 stored; 1-5 compressed
  unsigned FileAttr;
  unsigned Reserved[16];
};

}  // namespace unrar_api

#if defined(_WIN32)
#define UNRAR_CALL __stdcall
#else
#define UNRAR_CALL
#endif

// Entry point types, as the reader binds them by name.
using RAROpenArchiveFn = void*(UNRAR_CALL*)(unrar_api::RAROpenArchiveData*);
using RARCloseArchiveFn = int(UNRAR_CALL*)(void*);
using RARReadHeaderExFn = int(UNRAR_CALL*)(void*, unrar_api::RARHeaderDataEx*);
using RARProcessFileFn = int(UNRAR_CALL*)(void*, int, const char*, const char*);
using RARSetPasswordFn = void(UNRAR_CALL*)(void*, const char*);
using RARChangeVolProc = int(UNRAR_CALL*)(char*, int);
using RARSetChangeVolProcFn = void(UNRAR_CALL*)(void*, RARChangeVolProc);
using RARLayoutIdentityFn = uint32_t(UNRAR_CALL*)();
// Ours too, optional: the largest RAR 5 dictionary (in MB) the library will
// allocate a window for; an entry that needs more is refused.
using RARSetMaxWindowFn = void(UNRAR_CALL*)(uint32_t);
