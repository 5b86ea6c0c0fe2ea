// Outside modules (the maker's DLLs) are loaded by full path from the program's
// folder only, and their own dependencies from that folder and System32:
// never the current folder or PATH, where a planted DLL could sit.
#pragma once

#include <windows.h>

#include <string>

// Null when the file does not load.
HMODULE LoadOutsideModule(const std::wstring& fullPath);

// The program's folder without a trailing backslash: the tool locator's
// program folder, which tests replace with a scratch folder.
std::wstring OutsideModuleFolder();
