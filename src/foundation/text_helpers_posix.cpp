#include "foundation/text_helpers.h"

namespace basHelper2 {

// The portable build formats numbers as the zh-CN system does.
void SystemNumberSeparators(std::wstring& decimal, std::wstring& group) {
  decimal = L".";
  group = L",";
}

}  // namespace basHelper2
