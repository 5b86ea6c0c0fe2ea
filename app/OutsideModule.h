// Outside modules (the maker's DLLs) are loaded by full path from the
// program's folder only (base::LoadModuleByPath), and their own
// dependencies from that folder and System32: never the current folder or
// PATH, where a planted DLL could sit.
#pragma once

#include <string>

// The program's folder without a trailing backslash: the tool locator's
// program folder, which tests replace with a scratch folder.
std::wstring OutsideModuleFolder();
