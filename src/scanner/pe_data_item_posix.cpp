#include "scanner/pe_data_item.h"

namespace basPEDataItem {

// A native program carries no Win32 resources.
std::vector<uint8_t> LoadProgramResource(std::wstring_view) { return {}; }

}  // namespace basPEDataItem
