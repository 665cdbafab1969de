// What the system-change alert shows of a change, apart from its window:
// the program file's details (autostart values, Startup-folder files), the
// changed browser setting with its new value, or nothing more.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basSystemChangeAlert {

enum class ShownPart { kNothing, kFileInfo, kNewValue };

// The part the alert puts in front for a change kind.
ShownPart PartOfKind(int32_t kind);
// The caption above a browser setting's new value: its display name and
// "被修改为：".
std::wstring NewValueCaption(int32_t kind, std::wstring_view name);

}  // namespace basSystemChangeAlert
