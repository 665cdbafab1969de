// The program's title as its windows, messages, logs and shortcuts show it.
#pragma once

inline constexpr wchar_t kProgramTitle[] = L"澄岚工坊－卫犀(Korvanta)";
