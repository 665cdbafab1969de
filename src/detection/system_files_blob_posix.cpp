#include "detection/system_files_blob.h"

namespace basDetectionDataItem {

// The native build carries no resources.
std::vector<uint8_t> LoadPlatformResource(std::wstring_view) { return {}; }

}  // namespace basDetectionDataItem
