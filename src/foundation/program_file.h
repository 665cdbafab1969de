// The running program file's name and folder, taken from its path in one
// place: the error log's name, message titles, error sources and every path
// below the program folder read them from here.
#pragma once
#include <string>

namespace os {

// The program file's name without folder and extension ("Korvanta").
std::wstring ProgramFileTitle();
// The program file's folder with backslashes only and without its trailing
// backslash ("C:" for a program in a drive root); empty when the path names
// no folder.
std::wstring ProgramFolder();

}  // namespace os
