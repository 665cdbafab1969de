// The report's trusted-file test. The signer check asks the platform to
// verify the signature first (wintrust and crypt32 are loaded when asked,
// the build links neither): certificate bytes nobody verified trust nothing.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "foundation/text_codec.h"
#include "foundation/version_info.h"
#include "startup/app_init.h"
#include "windows/report_threat/report_rules.h"
#include "windows/report_threat/report_threat_page.h"

namespace {

// The signer of a signature the platform verified; empty otherwise.
std::wstring VerifiedSigner(const std::wstring& path) {
  // Both libraries are loaded for this one call and released at the end, after the last use of the
  // function pointers taken from them.
  HMODULE trust = LoadLibraryW(L"wintrust.dll");
  HMODULE crypt = LoadLibraryW(L"crypt32.dll");
  std::wstring signer;
  if (trust && crypt) {
    using VerifyFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
    using ProvDataFn = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
    using SignerFn = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
    using NameFn = DWORD(WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD);
    auto verify = reinterpret_cast<VerifyFn>(
        reinterpret_cast<void*>(GetProcAddress(trust, "WinVerifyTrust")));
    auto prov = reinterpret_cast<ProvDataFn>(
        reinterpret_cast<void*>(GetProcAddress(trust, "WTHelperProvDataFromStateData")));
    auto sgnr = reinterpret_cast<SignerFn>(
        reinterpret_cast<void*>(GetProcAddress(trust, "WTHelperGetProvSignerFromChain")));
    auto name = reinterpret_cast<NameFn>(
        reinterpret_cast<void*>(GetProcAddress(crypt, "CertGetNameStringW")));
    // All four entry points have to be found; with one missing the signer stays empty, the same
    // answer as for a file whose signature fails.
    if (verify && prov && sgnr && name) {
      WINTRUST_FILE_INFO file{};
      file.cbStruct = sizeof(file);
      file.pcwszFilePath = path.c_str();
      WINTRUST_DATA data{};
      data.cbStruct = sizeof(data);
      data.dwUIChoice = WTD_UI_NONE;
      data.fdwRevocationChecks = WTD_REVOKE_NONE;
      data.dwUnionChoice = WTD_CHOICE_FILE;
      data.pFile = &file;
      // VERIFY keeps its state open behind hWVTStateData, which is what lets the signer chain be
      // read below. That state lasts until the CLOSE call.
      data.dwStateAction = WTD_STATEACTION_VERIFY;
      GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
      if (verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data) == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* pd = prov(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* s = pd ? sgnr(pd, 0, FALSE, 0) : nullptr;
        // Element 0 of the chain is the signing certificate itself; its issuers come after it.
        if (s && s->pasCertChain && s->csCertChain > 0 && s->pasCertChain[0].pCert) {
          wchar_t buffer[256] = {};
          // The buffer holds 255 characters and the terminator, so a longer name is cut. pCert
          // belongs to the open state and must not be kept past the close.
          name(s->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, 256);
          signer = buffer;
        }
      }
      // Runs after a failed verification too, since the state has to be closed either way. The
      // signer is a copy by now and outlives it.
      data.dwStateAction = WTD_STATEACTION_CLOSE;
      verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    }
  }
  if (crypt) FreeLibrary(crypt);
  if (trust) FreeLibrary(trust);
  return signer;
}

}  // namespace

namespace basHelper {

// The company argument is written only once a signer or a version record has been found. A missing
// file, a directory and the program's own path return earlier and leave the caller's value as it
// was.
bool IsTrustedFile(const std::wstring& path, bool check_signature, std::wstring& company) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  if (text::EqualsNoCase(path, GetOwnExePath())) return true;
  if (check_signature) {
    const std::wstring signer = VerifiedSigner(path);
    if (!signer.empty()) {
      company = signer;
      if (signer.find(L"Microsoft") != std::wstring::npos) return true;
    }
  }
  FileVersionInfoRecord info;
  if (!basFileVerInfo::GetFileInfo(path, info)) return false;
  company = info.CompanyName;
  return IsTrustedCompany(info.CompanyName);
}

}  // namespace basHelper
