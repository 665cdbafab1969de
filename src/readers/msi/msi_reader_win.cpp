#include "readers/msi/msi_reader.h"

#include <algorithm>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "readers/cfb/compound_file.h"

bool cMSI::Parse(const std::wstring& strFile, bool blnExtract, std::wstring& strFullPathInfo,
                 std::wstring& strThreat, int32_t& lngIndex, int32_t& lngStreamIndex,
                 int32_t& lngStreamType, int32_t& lngRisks, int32_t& lngCurrentPackageDepth,
                 bool& blnSkipped, std::wstring& strSig, int32_t& lngFileSize) {
  bool cancel = false;
  failed_ = false;
  installer_ = false;
  failure_text_.clear();
  try {
    // Our own reader: the file's links and sizes are claims it bounds, and
    // it never opens the file for writing.
    cCompoundFile file;
    const bool opened = file.Open(strFile);
    const auto& elements = file.Elements();
    // The installer's classes {000C1084-...} (package), 1086 (patch) and
    // 1082 (transform); without one, its table streams (names from U+4840 on).
    const auto& root = file.RootClass();
    static constexpr uint8_t kInstallerClass[] = {0x84, 0x10, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    installer_ = (root[0] == 0x84 || root[0] == 0x86 || root[0] == 0x82) &&
                 std::equal(root.begin() + 1, root.end(), kInstallerClass + 1);
    for (size_t k = 0; !installer_ && k < file.TopLevelCount() && k < elements.size(); ++k)
      installer_ = !elements[k].Name.empty() && elements[k].Name[0] == 0x4840;
    // The top level comes first, so its positions are those of the top level
    // alone; the streams of sub-storages follow.
    const int32_t total = static_cast<int32_t>(elements.size());
    std::vector<uint8_t> data;
    for (int32_t i = 1; opened && i <= total; ++i) {
      const size_t at = static_cast<size_t>(i - 1);
      const auto& element = elements[at];
      if (element.Type != cCompoundFile::kStream) continue;
      if (budget_ && (!budget_->TakeEntry() || !budget_->TakeBytes(file.ReadBound(at)))) break;
      file.ReadStream(at, data);
      if (!data.empty()) {
        const int32_t size = static_cast<int32_t>(data.size());
        const std::wstring position = std::to_wstring(i);
        FoundResource.Raise(total, i, strFile, position, element.Name, size, data, blnExtract,
                            cancel, strFullPathInfo, strThreat, lngIndex, lngStreamIndex,
                            lngStreamType, lngRisks, lngCurrentPackageDepth, blnSkipped, strSig,
                            lngFileSize);
      }
      if (cancel) break;
      if (i % 5 == 0) cpu_platform::PumpMessages();
    }
    if (!file.Damage().empty()) {
      // What the file holds past a broken part was not read: not the same as clean.
      failed_ = true;
      failure_text_ = file.Damage();
      errors::ClearError();
      basCoreEngine::WriteErrorLog(L"(MSI.Parse)" + failure_text_ + strFile, false);
    }
  } catch (...) {
    failed_ = true;
    errors::SetErrorFromCurrentException();
    failure_text_ = errors::Current().description;
    if (failure_text_.empty()) failure_text_ = errors::DescribeCode(errors::Current().number);
    basCoreEngine::WriteErrorLog(L"(MSI.Parse)");
  }
  return cancel;
}
