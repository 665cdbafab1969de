#include "readers/msi/msi_reader.h"

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "readers/storage/structured_storage.h"

namespace {

// Read-only and denying other writers, so the walk sees one consistent file;
// when another process holds it open for writing, a transacted read-only open
// still gives a snapshot. Neither mode can write to the file.
std::shared_ptr<mdlStorage::Storage> OpenReadOnly(const std::wstring& path) {
  mdlStorage::OLEStorage ole;
  try {
    return ole.OpenStorageFile(path, STGM_READ | STGM_SHARE_DENY_WRITE);
  } catch (const mdlStorage::StorageError&) {
    return ole.OpenStorageFile(path, STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE);
  }
}

constexpr uint32_t kStreamType = STGTY_STREAM;
constexpr uint64_t kLargestStream = 0x7FFFFFFF;

}  // namespace

bool cMSI::Parse(const std::wstring& strFile, bool blnExtract, std::wstring& strFullPathInfo,
                 std::wstring& strThreat, int32_t& lngIndex, int32_t& lngStreamIndex,
                 int32_t& lngStreamType, int32_t& lngRisks, int32_t& lngCurrentPackageDepth,
                 bool& blnSkipped, std::wstring& strSig, int32_t& lngFileSize) {
  bool cancel = false;
  failed_ = false;
  failure_text_.clear();
  try {
    auto root = OpenReadOnly(strFile);
    auto elements = root->Elements();
    const int32_t total = elements->Count();
    std::vector<uint8_t> data;
    for (int32_t i = 1; i <= total; ++i) {
      const auto& element = elements->Item(i);
      if (element.ElemType() != kStreamType) continue;
      if (element.Size64() > kLargestStream) element.Size();  // raises the overflow
      std::shared_ptr<mdlStorage::stream> strm;
      strm = root->OpenStream(element.Name(), STGM_READ | STGM_SHARE_EXCLUSIVE);
      const int32_t claimed = element.Size();
      // The element record's size is a claim of the file: read no more than the
      // stream really holds.
      strm->ReadBounded(data, static_cast<uint64_t>(claimed));
      strm.reset();
      if (!data.empty()) {
        const int32_t size = static_cast<int32_t>(data.size());
        const std::wstring position = std::to_wstring(i);
        FoundResource.Raise(total, i, strFile, position, element.Name(), size, data, blnExtract,
                            cancel, strFullPathInfo, strThreat, lngIndex, lngStreamIndex,
                            lngStreamType, lngRisks, lngCurrentPackageDepth, blnSkipped, strSig,
                            lngFileSize);
      }
      if (cancel) break;
      if (i % 5 == 0) cpu_platform::PumpMessages();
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
