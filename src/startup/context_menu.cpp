/*
 * Builds the list of registry type keys and the command text for the Explorer scan verb, without
 * touching the registry itself.
 */
#include "startup/context_menu.h"

#include "inspection/file_association.h"

namespace basDefender {

std::vector<std::wstring> ContextMenuTypeKeys() {
  std::vector<std::wstring> keys;
  for (const auto& record : basFileAssociation::BuildNormalFileAssociations())
    keys.push_back(record->strFileType + L"file");
  // Types fixed here, besides the association records; zip becomes the key "zipfile".
  for (const wchar_t* type :
       {L"cpl", L"dll", L"ocx", L"com", L"cab", L"rar", L"zip", L"gzip", L"jar", L"chm", L"eml"})
    keys.push_back(std::wstring(type) + L"file");
  keys.push_back(L"folder");
  keys.push_back(L"directory");
  return keys;
}

std::wstring ScanCommandLine(std::wstring_view programPath) {
  return L"\"" + std::wstring(programPath) + L"\" /Scan=\"%1\"";
}

}  // namespace basDefender
