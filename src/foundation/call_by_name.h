// basCallAPIByName: calls a library export named only at run time, so code can
// use a system function that older systems lack without binding to it. The
// export takes 32-bit integer arguments in the platform's standard calling
// convention and answers a 32-bit integer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basCallAPIByName {

constexpr size_t kMaxArguments = 16;

// The export's answer; 0 when the library does not load ("DLL not found"), the
// export is missing ("Function entry not found"), or there are more than
// kMaxArguments arguments (logged). The first two are said in a stop-icon
// message box titled with the program's name.
int32_t CallAPIByName(std::wstring_view library, std::wstring_view export_name,
                      const std::vector<int32_t>& arguments = {});

}  // namespace basCallAPIByName
