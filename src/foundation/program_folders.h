// The program-wide folder texts, each ending with a backslash once set.
#pragma once
#include <string>

const std::wstring& BaseFolder();
const std::wstring& DataFolder();
const std::wstring& ConfigFolder();
// Sets BaseFolder and derives DataFolder ("KorvantaData\") and ConfigFolder
// ("KorvantaConfig\") below it.
void SetBaseFolder(const std::wstring& base);
