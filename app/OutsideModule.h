// Outside modules (the maker's DLLs) are loaded by full path from the
// program's folder only, and their own dependencies from that folder and
// System32: never the current folder or PATH, where a planted DLL could sit.
#pragma once

#include <windows.h>

#include <string>

// Null when the file does not load.
HMODULE LoadOutsideModule(const std::wstring& fullPath);

// The program's folder without a trailing backslash (the folder of the
// running executable), or an override for tests when one is set.
std::wstring OutsideModuleFolder();
// Tests point the modules at a scratch folder; empty restores the default.
void SetOutsideModuleFolder(const std::wstring& folder);
