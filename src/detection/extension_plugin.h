// Scanner extension plug-ins: in-process COM components shipped with the
// database, one per file type, in files named "KorvantaExtension" + the
// decimal FileTypeCode + ".kpi" in the data folder. A plug-in's class
// "cScanner" is created straight from its file (no registration) on first
// need and kept until the engine shuts down. The scanner calls its Scan method
// by name with twelve by-reference arguments.
//
// A plug-in is code run inside the program, so one is loaded only
//  - from the program's own folder: the data folder must lie inside the
//    folder of the program file (not the temporary folder the program falls
//    back to when its own folder is read-only, where anyone may write), and
//  - when the MD5 of the file is on the verified list that ships with the
//    threat database ("KorvantaExtension.kpv" in the data folder, packed like
//    the maker's other lists, one MD5 per line), read by the load pass.
// Otherwise the plug-in is refused: logged once per type, nothing kept.
//
// The lists may be asked from several threads at once; a plug-in object is
// the thread's that made it, so scans that may call one run on one thread.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detection/create_object.h"

// One loaded plug-in.
class cExtension {
 public:
  std::wstring FilePath;                     // full path of the plug-in file
  int32_t FileType = 0;                      // the FileTypeCode it serves
  basCreateObject::DispatchRef Extension;    // its "cScanner" object, empty when none
  basCreateObject::ModuleHandle Handle = 0;  // its module, 0 when none
};

// The twelve arguments of a plug-in's Scan, in call order; the plug-in may
// write back into every one of them.
struct ExtensionScanArgs {
  std::wstring strFile;          // in: path of the file
  int32_t lngFileSize = 0;       // in: its size in bytes
  int32_t udeFileType = 0;       // in: its FileTypeCode
  std::wstring strFullPathInfo;  // in/out: display path of the finding
  std::wstring strThreat;        // out: threat name
  int32_t lngIndex = 0;          // out: threat index
  int32_t lngStreamIndex = -1;   // out: stream index (-1 none)
  int32_t lngStreamType = 0;     // out: ThreatStreamType
  int32_t lngRisks = 0;          // out: risk in percent
  bool blnSkipped = false;       // in/out: the file was skipped
  bool blnResponse = false;      // in: the scan's blnResponse, passed through
  std::wstring strSig;           // in/out: the file's MD5 text
};

namespace basCoreEngine {

// The MD5s (32 hexadecimal digits, case ignored) of the plug-in files the
// database vouches for. Replaces the list; texts that are no MD5 are dropped.
// Plug-ins refused under the old list are looked at again.
void SetVerifiedPluginHashes(const std::vector<std::wstring>& md5_texts);
// The MD5 (case ignored) is on the verified list.
bool IsPluginHashVerified(std::wstring_view md5);
// The verified list names a plug-in: a scan may load and call one.
bool AnyPluginVerified();
// Data folder + "KorvantaExtension.kpv".
std::wstring GetVerifiedPluginListPath();
// Reads the verified list into SetVerifiedPluginHashes. A missing list
// vouches for nothing; a damaged one too, logged "(Scan.Extension.List)".
void LoadVerifiedPluginHashes();
// MD5 of a file as 32 upper-case hexadecimal digits (cMD5X); empty when unreadable.
std::wstring PluginFileMD5(std::wstring_view path);

// Data folder + "KorvantaExtension" + type + ".kpi".
std::wstring GetScanExtensionPath(int32_t file_type);
// True when an entry for the type is held and its FilePath is not empty.
bool HasScanExtension(int32_t file_type);
// Loads the type's plug-in when its file exists and may be loaded (see above).
// A file whose object cannot be created still gets its entry (without object,
// handle 0) and is not tried again. Errors are logged
// "(Scan.Extension.Add)Type=<n>,File=<path>" and nothing is added.
void AddScanExtension(int32_t file_type);
// The entry of a type; nullptr when there is none.
cExtension* GetScanExtension(int32_t file_type);
// Releases every plug-in object, frees its module and drops the collection.
void UnloadScanExtensions();

// Calls Scan on the plug-in by name. True when the call was made; found is its
// result as a Boolean (a threat was found) and args hold what the plug-in
// wrote back. False (error set, not logged: the scanner logs it as an error of
// its scan) when the entry has no object or the call fails.
bool CallScanExtension(const cExtension& extension, ExtensionScanArgs& args, bool& found);

}  // namespace basCoreEngine
